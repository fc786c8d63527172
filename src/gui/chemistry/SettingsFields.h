#pragma once

#include "project/ParameterFields.h"
#include "widgets/NumberField.h"

#include <QCheckBox>
#include <QLatin1String>
#include <QLineEdit>
#include <QWidget>

#include <algorithm>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace kalvera {

// The settings dialogs edit each field of a settings object in the widget named after it: a number in
// "<field>Edit", a switch in "<field>Check". The field table names the fields, so the dialogs list none.
namespace settings_fields {

template <class W> W* Widget(QWidget& dialog, const char* field, const char* suffix) {
    auto* widget = dialog.findChild<W*>(QLatin1String(field) + QLatin1String(suffix));
    if (!widget)
        qFatal("the settings form has no widget for the field %s", field);
    return widget;
}

struct Shower {
    QWidget& dialog;
    void Field(const char* name, const float& value) {
        Widget<QLineEdit>(dialog, name, "Edit")->setText(FormatFloat(value));
    }
    void Field(const char* name, const bool& value) {
        Widget<QCheckBox>(dialog, name, "Check")->setChecked(value);
    }
};

struct Reader {
    QWidget& dialog;
    std::vector<std::pair<QLineEdit*, float*>> numbers;
    void Field(const char* name, float& value) {
        numbers.emplace_back(Widget<QLineEdit>(dialog, name, "Edit"), &value);
    }
    void Field(const char* name, bool& value) {
        value = Widget<QCheckBox>(dialog, name, "Check")->isChecked();
    }
};

// Each widget's place in the dialog's tab order.
inline std::map<const QWidget*, int> TabOrder(QWidget& dialog) {
    std::map<const QWidget*, int> order;
    int place = 0;
    for (QWidget* w = dialog.nextInFocusChain(); w && w != &dialog; w = w->nextInFocusChain())
        order.emplace(w, place++);
    return order;
}

} // namespace settings_fields

template <class S> void ShowSettingsFields(QWidget& dialog, const S& values) {
    settings_fields::Shower shower{dialog};
    VisitFields(values, shower);
}

// The values the widgets hold, or nullopt after refusing the first number field, in tab order, that
// holds no number: the one the user meets first is the one focused.
template <class S>
std::optional<S> ReadSettingsFields(QWidget& dialog, const S& base, QtUserInterface& messages) {
    S values = base;
    settings_fields::Reader reader{dialog, {}};
    VisitFields(values, reader);
    const std::map<const QWidget*, int> order = settings_fields::TabOrder(dialog);
    std::stable_sort(reader.numbers.begin(), reader.numbers.end(),
                     [&](const auto& a, const auto& b) { return order.at(a.first) < order.at(b.first); });
    for (auto [edit, value] : reader.numbers) {
        const std::optional<float> number = ParseFloat(edit->text());
        if (!number) {
            RefuseField(messages, edit, kEnterNumber);
            return std::nullopt;
        }
        *value = *number;
    }
    return values;
}

} // namespace kalvera
