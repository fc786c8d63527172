/*
 * Converts numbers to and from field text in the user's locale, and refuses text that does not
 * parse. Reading tries the locale first and the C form second.
 */
#include "widgets/NumberField.h"

#include "widgets/QtUserInterface.h"

#include <QLocale>

#include <cmath>

namespace kalvera {

QString FormatFloat(float value) {
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(static_cast<double>(value), 'g', 6);
}

// The locale's reading wins when both are possible: under a German format "1.234" is 1234, not
// 1.234.
std::optional<float> ParseFloat(const QString& text) {
    const QString t = text.trimmed();
    bool ok = false;
    double v = QLocale().toDouble(t, &ok);
    if (!ok)
        v = QLocale::c().toDouble(t, &ok);
    // Checked while still a double, because narrowing a value outside float's range is undefined.
    if (!ok || !std::isfinite(v) || std::fabs(v) > 3.4e38)
        return std::nullopt;
    return static_cast<float>(v);
}

std::optional<double> ParseDouble(const QString& text) {
    const QString t = text.trimmed();
    bool ok = false;
    double value = QLocale().toDouble(t, &ok);
    if (!ok)
        value = QLocale::c().toDouble(t, &ok);
    if (!ok)
        return std::nullopt;
    return value;
}

QString FormatDouble(double value) {
    // The shortest text that reads back as the same number, so a box taken from the extents still holds
    // the blasts on its edges.
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    const double size = std::abs(value);
    // Zero is named apart because it lies below the 1e-5 limit. So 0.00001 and 1234567.5 come out
    // as plain decimals, while 1e15 goes to 'g'.
    const char format = value == 0.0 || (size >= 1e-5 && size < 1e15) ? 'f' : 'g';
    return locale.toString(value, format, QLocale::FloatingPointShortest);
}

std::optional<double> ReadDoubleField(QtUserInterface& messages, QLineEdit* field) {
    const std::optional<double> value = ParseDouble(field->text());
    if (!value)
        RefuseField(messages, field, kEnterNumber);
    return value;
}

void RefuseField(QtUserInterface& messages, QLineEdit* field, const QString& text) {
    messages.WarnPlain(text);
    field->setFocus();
    field->selectAll();
}

} // namespace kalvera
