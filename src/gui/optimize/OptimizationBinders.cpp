/*
 * Moves data both ways between the widgets of the optimization dialogs and the request or
 * constraint lists behind them. An Add or Modify press reads the number fields, hands them to the
 * list object and, when that reports a change, calls the dialog's stored callback before the lines
 * are redrawn. Selecting a line goes the other way: the list object returns a view, which fills
 * the fields. Redrawing moves the current row too, so both list binders share a flag between the
 * redraw and their selection handler. Widgets, lists and the message object are borrowed and must
 * stay alive while a binder uses them.
 */
#include "optimize/OptimizationBinders.h"

#include "optimize/ModeFields.h"
#include "widgets/NumberField.h"
#include "widgets/QtUserInterface.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

namespace kalvera {

namespace {

// Refills a list with its lines and selects the current one; `showing` keeps the selection handler out
// of the refill.
void ShowListLines(QListWidget* list, const std::vector<std::string>& lines, std::optional<int> selected,
                   bool& showing) {
    // clear() can emit currentRowChanged with -1, which would otherwise reach ClearSelection() and
    // lose the selection in the middle of the refill.
    showing = true;
    list->clear();
    for (const std::string& line : lines)
        list->addItem(QString::fromStdString(line));
    // With nothing selected, -1 leaves no line current.
    list->setCurrentRow(selected.value_or(-1));
    showing = false;
}

} // namespace

ModeElementBinder::ModeElementBinder(Widgets widgets, int modeCount,
                                     const std::vector<std::string>& elementLabels, QObject* parent)
    : QObject(parent), w_(widgets) {
    // Every position below modeCount must map to a mode, since the optional is dereferenced
    // without a test.
    for (int position = 0; position < modeCount; ++position)
        w_.modeList->addItem(QString::fromStdString(std::string(ModeLabel(*ModeFromListPosition(position)))));
    for (const std::string& label : elementLabels)
        w_.elementList->addItem(QString::fromStdString(label));
    // Connected after the filling, so the index change caused by the first item does not run
    // UpdateFields(); Show() sets the enabled state.
    connect(w_.modeList, &QComboBox::currentIndexChanged, this, [this] { UpdateFields(); });
    // activated comes from user choices only, so the setCurrentIndex() in Show() does not call
    // onElementChosen.
    connect(w_.elementList, &QComboBox::activated, this, [this] {
        if (onElementChosen)
            onElementChosen(Element());
    });
}

void ModeElementBinder::Show(std::optional<OptimizationMode> mode, std::optional<int> element, double target,
                             double tonnage) {
    const int position = ListPositionOf(mode.value_or(OptimizationMode::Maximize));
    // With three modes listed, a stored mode at position 3 is not below count(), so row 1 is
    // selected instead.
    w_.modeList->setCurrentIndex(position < w_.modeList->count() ? position : 1);
    w_.elementList->setCurrentIndex(element.value_or(0));
    w_.targetEdit->setText(FormatDouble(target));
    w_.tonnageEdit->setText(FormatDouble(tonnage));
    // Called directly because currentIndexChanged stays silent when the mode shown is already the
    // current one.
    UpdateFields();
}

void ModeElementBinder::ShowTonnage(double tonnage) {
    w_.tonnageEdit->setText(FormatDouble(tonnage));
}

OptimizationMode ModeElementBinder::Mode() const {
    // A position that maps to no mode reads as Maximize, the same default Show() uses.
    return ModeFromListPosition(w_.modeList->currentIndex()).value_or(OptimizationMode::Maximize);
}

std::optional<int> ModeElementBinder::Element() const {
    const int position = w_.elementList->currentIndex();
    // The combo box reports -1 when it is empty or nothing is chosen.
    return position >= 0 ? std::optional<int>(position) : std::nullopt;
}

std::string ModeElementBinder::ElementText() const {
    return w_.elementList->currentText().toStdString();
}

ConstraintList::OptimizeSelection ModeElementBinder::Selection() const {
    ConstraintList::OptimizeSelection selection;
    selection.mode = Mode();
    selection.element = Element();
    return selection;
}

std::optional<double> ModeElementBinder::ReadTarget(QtUserInterface& messages) const {
    return ReadDoubleField(messages, w_.targetEdit);
}

std::optional<double> ModeElementBinder::ReadTonnage(QtUserInterface& messages) const {
    return ReadDoubleField(messages, w_.tonnageEdit);
}

std::optional<ModeElementBinder::Numbers> ModeElementBinder::ReadNumbers(QtUserInterface& messages) const {
    const std::optional<double> target = ReadTarget(messages);
    const std::optional<double> tonnage = target ? ReadTonnage(messages) : std::nullopt;
    // The tonnage is also empty when the target was refused, so this one test covers both
    // dereferences below.
    if (!tonnage)
        return std::nullopt;
    return Numbers{*target, *tonnage};
}

void ModeElementBinder::UpdateFields() {
    // Disabling only blocks input: the text stays, and ReadNumbers() reads both number fields
    // whatever the mode.
    const ModeFields enabled = EnabledFieldsFor(w_.modeList->currentIndex());
    w_.targetEdit->setEnabled(enabled.target);
    w_.tonnageEdit->setEnabled(enabled.tonnage);
    w_.elementList->setEnabled(enabled.element);
}

ConstraintListBinder::ConstraintListBinder(ConstraintList& list, Widgets widgets, QtUserInterface& messages,
                                           std::function<ConstraintList::OptimizeSelection()> optimize,
                                           std::function<void()> stored, QObject* parent)
    : QObject(parent), list_(list), w_(std::move(widgets)), messages_(messages),
      optimize_(std::move(optimize)), stored_(std::move(stored)) {
    for (const std::string& label : list_.ElementList())
        w_.elementList->addItem(QString::fromStdString(label));
    connect(w_.addButton, &QPushButton::clicked, this, [this] { Edit(&ConstraintList::Add); });
    connect(w_.modifyButton, &QPushButton::clicked, this, [this] { Edit(&ConstraintList::Modify); });
    connect(w_.removeButton, &QPushButton::clicked, this, [this] { OnRemove(); });
    connect(w_.lines, &QListWidget::currentRowChanged, this, [this](int row) { OnSelected(row); });
}

void ConstraintListBinder::ShowLoaded(const ConstraintList::View& view) {
    // The lines are drawn with the selection handler muted, so drawing them does not fill the
    // fields; the view is shown separately.
    ShowView(view);
    ShowLines();
}

int ConstraintListBinder::ChosenGroup() const {
    // The button's index is the group number: with the third of three checked the result is 2. No
    // buttons, or none checked, gives group 0.
    for (size_t g = 0; g < w_.groupButtons.size(); ++g)
        if (w_.groupButtons[g]->isChecked())
            return static_cast<int>(g);
    return 0;
}

// Add and Modify read the same fields and show their outcome the same way.
void ConstraintListBinder::Edit(EditOperation operation) {
    const std::optional<double> min = ReadDoubleField(messages_, w_.minEdit);
    // The maximum is read only after a valid minimum, so one press reports at most one bad field.
    const std::optional<double> max = min ? ReadDoubleField(messages_, w_.maxEdit) : std::nullopt;
    if (!max)
        return;
    const int element = w_.elementList->currentIndex();
    // optimize_() is called at each press, so the list object gets the mode and element chosen at
    // that moment.
    const ConstraintList::Edit outcome = (list_.*operation)(
        element >= 0 ? std::optional<int>(element) : std::nullopt, *min, *max, optimize_(), ChosenGroup());
    // Message and change are tested separately, as an outcome may carry either, both or neither.
    if (outcome.message)
        messages_.Warn(outcome.message->id, outcome.message->args);
    if (outcome.changed) {
        stored_();
        ShowLines();
    }
}

void ConstraintListBinder::OnRemove() {
    if (list_.Remove().changed) {
        stored_();
        ShowLines();
    }
}

void ConstraintListBinder::OnSelected(int row) {
    if (showingLines_)
        return;
    // Row -1 means that no line is current any more, so the list object has to forget its
    // selection as well.
    if (row < 0) {
        list_.ClearSelection();
        return;
    }
    if (const std::optional<ConstraintList::View> view = list_.Select(row))
        ShowView(*view);
}

void ConstraintListBinder::ShowLines() {
    ShowListLines(w_.lines, list_.Lines(), list_.SelectedLine(), showingLines_);
}

void ConstraintListBinder::ShowView(const ConstraintList::View& view) {
    w_.elementList->setCurrentIndex(view.element);
    w_.minEdit->setText(FormatDouble(view.min));
    w_.maxEdit->setText(FormatDouble(view.max));
    // A group without a button, such as group 0 when the list has no buttons, leaves the choice
    // untouched.
    if (view.group >= 0 && view.group < static_cast<int>(w_.groupButtons.size()))
        w_.groupButtons[static_cast<size_t>(view.group)]->setChecked(true);
}

TonnageListBinder::TonnageListBinder(TonnageConstraintList& list, Widgets widgets, QtUserInterface& messages,
                                     std::function<void()> stored, QObject* parent)
    : QObject(parent), list_(list), w_(widgets), messages_(messages), stored_(std::move(stored)) {
    connect(w_.addButton, &QPushButton::clicked, this, [this] { Edit(false); });
    connect(w_.modifyButton, &QPushButton::clicked, this, [this] { Edit(true); });
    connect(w_.removeButton, &QPushButton::clicked, this, [this] {
        if (list_.Remove()) {
            stored_();
            ShowLines();
        }
    });
    // Follows the same rules as ConstraintListBinder::OnSelected(): muted during a redraw, -1
    // clears the selection, and an empty view leaves the fields alone.
    connect(w_.lines, &QListWidget::currentRowChanged, this, [this](int row) {
        if (showingLines_)
            return;
        if (row < 0) {
            list_.ClearSelection();
            return;
        }
        if (const std::optional<TonnageConstraintList::View> view = list_.Select(row))
            ShowView(*view);
    });
}

void TonnageListBinder::ShowLoaded(const TonnageConstraintList::View& view) {
    // The names are refilled before ShowView(), which skips a position not below count(): with the
    // list still empty, stockpile 2 would not be selected.
    w_.stockpileList->clear();
    for (const std::string& name : list_.StockpileNames())
        w_.stockpileList->addItem(QString::fromStdString(name));
    ShowView(view);
    ShowLines();
}

void TonnageListBinder::Edit(bool modify) {
    const std::optional<double> min = ReadDoubleField(messages_, w_.minEdit);
    const std::optional<double> max = min ? ReadDoubleField(messages_, w_.maxEdit) : std::nullopt;
    if (!max)
        return;
    const int position = w_.stockpileList->currentIndex();
    const std::optional<int> stockpile = position >= 0 ? std::optional<int>(position) : std::nullopt;
    // Both operations return whether the list changed; on false nothing is stored and the lines
    // stay as drawn.
    if (modify ? list_.Modify(stockpile, *min, *max) : list_.Add(stockpile, *min, *max)) {
        stored_();
        ShowLines();
    }
}

void TonnageListBinder::ShowLines() {
    ShowListLines(w_.lines, list_.Lines(), list_.SelectedLine(), showingLines_);
}

void TonnageListBinder::ShowView(const TonnageConstraintList::View& view) {
    w_.minEdit->setText(FormatDouble(view.min));
    w_.maxEdit->setText(FormatDouble(view.max));
    // A position past the last name keeps the current choice, while -1 passes the test and clears
    // it.
    if (view.stockpile < w_.stockpileList->count())
        w_.stockpileList->setCurrentIndex(view.stockpile);
}

} // namespace kalvera
