#pragma once

#include "optimize/ConstraintList.h"
#include "optimize/OptimizationMode.h"
#include "optimize/TonnageConstraintList.h"

#include <QObject>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace kalvera {

class QtUserInterface;

// The "Optimize:" mode list, element list, target and requested-tonnage fields of an optimization
// dialog: filled, shown from the stored request and read back, the fields enabled by mode.
class ModeElementBinder : public QObject {
public:
    struct Widgets {
        QComboBox* modeList = nullptr;
        QComboBox* elementList = nullptr;
        QLineEdit* targetEdit = nullptr;
        QLineEdit* tonnageEdit = nullptr;
    };

    // The widgets of a dialog form, which names them alike in every optimization dialog.
    template <class Form> static Widgets WidgetsOf(Form& form) {
        return {form.modeList, form.elementList, form.targetEdit, form.tonnageEdit};
    }

    // modeCount: 4 with "Maximize Tonnage", 3 without.
    ModeElementBinder(Widgets widgets, int modeCount, const std::vector<std::string>& elementLabels,
                      QObject* parent);

    // The stored mode, element list position, target and tonnage; no mode, or one the list has not, shows
    // Maximize.
    void Show(std::optional<OptimizationMode> mode, std::optional<int> element, double target,
              double tonnage);
    // The requested tonnage alone, e.g. after a relaxation changed it.
    void ShowTonnage(double tonnage);
    OptimizationMode Mode() const;
    std::optional<int> Element() const;
    std::string ElementText() const;
    ConstraintList::OptimizeSelection Selection() const;
    // The two number fields, refused (and focused) when they do not hold a number.
    std::optional<double> ReadTarget(QtUserInterface& messages) const;
    std::optional<double> ReadTonnage(QtUserInterface& messages) const;
    struct Numbers {
        double target = 0.0;
        double tonnage = 0.0;
    };
    // Both fields, the target first; nullopt after the first one refused.
    std::optional<Numbers> ReadNumbers(QtUserInterface& messages) const;
    // The numbers read and the lists as they stand into the request's target, tonnage, element and
    // mode. keepElementWhenNone: with no element chosen the stored label stays as it was.
    template <class Parameters>
    void Store(const Numbers& numbers, Parameters& parameters, bool keepElementWhenNone = false) const {
        parameters.target = numbers.target;
        parameters.tonnage = numbers.tonnage;
        if (!keepElementWhenNone || Element())
            parameters.element = ElementText();
        parameters.mode = CodeOf(Mode());
    }
    // ReadNumbers, then Store; false, with nothing stored, when a number is refused.
    template <class Parameters>
    bool StoreRequest(QtUserInterface& messages, Parameters& parameters,
                      bool keepElementWhenNone = false) const {
        const std::optional<Numbers> numbers = ReadNumbers(messages);
        if (numbers)
            Store(*numbers, parameters, keepElementWhenNone);
        return numbers.has_value();
    }

    // Called when the user chooses another element to optimize.
    std::function<void(std::optional<int>)> onElementChosen;

private:
    void UpdateFields();
    Widgets w_;
};

// The constraint editing widgets of an optimization dialog bound to a ConstraintList: Add, Modify,
// Remove, selecting a line, and the group choice ("Apply on") when the list has groups.
class ConstraintListBinder : public QObject {
public:
    struct Widgets {
        QComboBox* elementList = nullptr;
        QLineEdit* minEdit = nullptr;
        QLineEdit* maxEdit = nullptr;
        QListWidget* lines = nullptr;
        QPushButton* addButton = nullptr;
        QPushButton* modifyButton = nullptr;
        QPushButton* removeButton = nullptr;
        std::vector<QRadioButton*> groupButtons; // one per group of the list; empty for one group
    };
    // The widgets of a dialog form, which names them alike in every optimization dialog.
    template <class Form> static Widgets WidgetsOf(Form& form, std::vector<QRadioButton*> groupButtons = {}) {
        return {form.constraintElementList, form.minEdit,           form.maxEdit,
                form.constraintList,        form.addButton,         form.modifyButton,
                form.removeButton,          std::move(groupButtons)};
    }

    // optimize gives what the "Optimize:" lists show; stored is called after every change of the
    // constraints, so that the dialog writes them into its parameters.
    ConstraintListBinder(ConstraintList& list, Widgets widgets, QtUserInterface& messages,
                         std::function<ConstraintList::OptimizeSelection()> optimize,
                         std::function<void()> stored, QObject* parent);

    // After ConstraintList::Load: the lines and what the fields show.
    void ShowLoaded(const ConstraintList::View& view);
    int ChosenGroup() const;

private:
    using EditOperation = ConstraintList::Edit (ConstraintList::*)(std::optional<int>, double, double,
                                                                   const ConstraintList::OptimizeSelection&,
                                                                   int);
    void Edit(EditOperation operation);
    void OnRemove();
    void OnSelected(int row);
    void ShowLines();
    void ShowView(const ConstraintList::View& view);

    ConstraintList& list_;
    Widgets w_;
    QtUserInterface& messages_;
    std::function<ConstraintList::OptimizeSelection()> optimize_;
    std::function<void()> stored_;
    bool showingLines_ = false;
};

// The stockpile tonnage widgets bound to a TonnageConstraintList: the stockpile choice, the two tonnage
// fields, the list and its Add, Modify and Remove.
class TonnageListBinder : public QObject {
public:
    struct Widgets {
        QComboBox* stockpileList = nullptr;
        QLineEdit* minEdit = nullptr;
        QLineEdit* maxEdit = nullptr;
        QListWidget* lines = nullptr;
        QPushButton* addButton = nullptr;
        QPushButton* modifyButton = nullptr;
        QPushButton* removeButton = nullptr;
    };
    // The widgets of a dialog form, which names them alike in every optimization dialog.
    template <class Form> static Widgets WidgetsOf(Form& form) {
        return {form.tonnageStockpileList, form.tonnageMinEdit,   form.tonnageMaxEdit,
                form.tonnageList,          form.tonnageAddButton, form.tonnageModifyButton,
                form.tonnageRemoveButton};
    }

    // stored is called after every change, so that the dialog writes the stored lines into its
    // parameters.
    TonnageListBinder(TonnageConstraintList& list, Widgets widgets, QtUserInterface& messages,
                      std::function<void()> stored, QObject* parent);

    // After TonnageConstraintList::Load: the stockpile names, the lines and what the fields show.
    void ShowLoaded(const TonnageConstraintList::View& view);

private:
    void Edit(bool modify);
    void ShowLines();
    void ShowView(const TonnageConstraintList::View& view);

    TonnageConstraintList& list_;
    Widgets w_;
    QtUserInterface& messages_;
    std::function<void()> stored_;
    bool showingLines_ = false;
};

} // namespace kalvera
