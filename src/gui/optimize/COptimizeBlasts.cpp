/*
 * Runs the dialog that sets up and starts a blast optimization: source blasts, coordinate filter,
 * constraints, mode, target and tonnage. It edits its own copy of the parameters, parameters_,
 * which RunOptimizeBlastsCommand writes back to the document only after OK. Field text reaches
 * that copy through ReadBox, OnOptimize and accept, while constraint edits go through constraints_
 * and are stored after each change. Database work runs inside Guarded, so a DatabaseError becomes
 * a message and the dialog stays open. Filling the lists from code raises the same signals as the
 * user does, so those handlers are blocked, flagged off or not yet connected meanwhile.
 */
#include "optimize/COptimizeBlasts.h"

#include "app/NumberField.h"
#include "ui_COptimizeBlasts.h"

#include "app/QtUserInterface.h"
#include "combine/WorkingCopy.h"
#include "database/CBlastrecords.h"
#include "database/Database.h"
#include "database/DatabaseError.h"
#include "optimize/BlastOptimizationDialogRules.h"
#include "optimize/CBlastOptResults.h"
#include "optimize/OptimizationMode.h"
#include "project/CKalveraDoc.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QLocale>
#include <QPainter>
#include <QPixmap>
#include <QPolygon>

#include <cmath>

namespace kalvera {

namespace {

// Uses the default locale's decimal sign but no group separators, so 1234567.5 is not broken up by
// thousands.
QString FormatNumber(double value) {
    // The shortest text that reads back as the same number, so a box taken from the extents still holds
    // the blasts on its edges.
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    const double size = std::abs(value);
    // Plain digits suit ordinary sizes, but 1e20 would need 21 of them, so very large and very
    // small numbers switch to the exponent form. Zero is tested by itself because it lies below
    // 1e-5 and would otherwise take that form too.
    const char format = value == 0.0 || (size >= 1e-5 && size < 1e15) ? 'f' : 'g';
    return locale.toString(value, format, QLocale::FloatingPointShortest);
}

QString ToQt(const std::string& text) {
    return QString::fromStdString(text);
}

// Runs a handler that reads or writes the database; an engine failure ends it and is shown with the
// engine's text, and the dialog stays open.
template <class Handler> void Guarded(QWidget* parent, Handler handler) {
    try {
        handler();
    } catch (const DatabaseError& e) {
        // OnOptimize can throw while its wait cursor is set, which would then stay up behind the
        // message. For handlers that set no cursor the call has nothing to undo.
        QApplication::restoreOverrideCursor();
        QtUserInterface(parent).ShowError(ToQt(e.what()));
    }
}

} // namespace

QIcon ExtentsIcon() {
    // An odd side gives a true middle pixel, 10, so the cross and its four heads come out
    // symmetric.
    QPixmap pixmap(21, 21);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(QColor(0, 0, 128), 1));
    p.setBrush(QColor(0, 0, 128));
    // A cross of shafts, each ending in a filled head at the edge.
    p.drawLine(10, 4, 10, 16);
    p.drawLine(4, 10, 16, 10);
    p.drawPolygon(QPolygon({QPoint(10, 0), QPoint(6, 4), QPoint(14, 4)}));
    p.drawPolygon(QPolygon({QPoint(10, 20), QPoint(6, 16), QPoint(14, 16)}));
    p.drawPolygon(QPolygon({QPoint(0, 10), QPoint(4, 6), QPoint(4, 14)}));
    p.drawPolygon(QPolygon({QPoint(20, 10), QPoint(16, 6), QPoint(16, 14)}));
    return QIcon(pixmap);
}

std::string COptimizeBlasts::DefaultDebugFilePath() {
    return QDir(QDir::tempPath()).filePath(QStringLiteral("kalvera-blast-optimization.txt")).toStdString();
}

COptimizeBlasts::COptimizeBlasts(Database& db, QtUserInterface& ui, const COptimizationParameters& parameters,
                                 QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::COptimizeBlasts>()), db_(db), messages_(ui),
      parameters_(parameters), debugFilePath_(DefaultDebugFilePath()) {
    ui_->setupUi(this);
    ui_->extentsButton->setIcon(ExtentsIcon());

    // List rows and mode positions are the same numbers: the current index is later handed
    // straight to ModeFromListPosition. The dereference needs a mode for every position below
    // kModeListSize.
    for (int position = 0; position < kModeListSize; ++position)
        ui_->modeList->addItem(ToQt(std::string(ModeLabel(*ModeFromListPosition(position)))));
    for (int e = 0; e < kOptimizeElementCount; ++e)
        ui_->elementList->addItem(ToQt(std::string(ElementLabel(e))));
    // The row in this list is the element index that EditConstraint passes on and
    // ShowConstraintView sets, so it must keep the order of ElementList().
    for (const std::string& label : constraints_.ElementList())
        ui_->constraintElementList->addItem(ToQt(label));

    // The stored box and filter; the coordinate fields follow the check box.
    ui_->filterCheck->setChecked(parameters_.filter != 0);
    const std::pair<QLineEdit*, double> box[] = {
        {ui_->eastMinEdit, parameters_.eastMin},   {ui_->eastMaxEdit, parameters_.eastMax},
        {ui_->northMinEdit, parameters_.northMin}, {ui_->northMaxEdit, parameters_.northMax},
        {ui_->elevMinEdit, parameters_.elevMin},   {ui_->elevMaxEdit, parameters_.elevMax}};
    for (const auto& [field, value] : box)
        field->setText(FormatNumber(value));
    UpdateFilterFields();

    // A database failure here is shown and the constructor carries on, so the dialog still opens.
    Guarded(this, [this] { FillSourceList(); });

    // Load comes first: it gives constraints_ the stored constraints, which ShowConstraintLines
    // then lists, and returns what the edit fields are to show.
    ShowConstraintView(constraints_.Load(ConstraintsOf(parameters_)));
    ShowConstraintLines();

    // A stored mode code or element label that isn't recognised doesn't stop the dialog; it falls
    // back to Maximize and to the first element.
    const OptimizationMode mode = ModeFromCode(parameters_.mode).value_or(OptimizationMode::Maximize);
    ui_->modeList->setCurrentIndex(ListPositionOf(mode));
    ui_->elementList->setCurrentIndex(
        FindElementByLabel(parameters_.element, kOptimizeElementCount).value_or(0));
    ui_->targetEdit->setText(FormatNumber(parameters_.target));
    ui_->tonnageEdit->setText(FormatNumber(parameters_.tonnage));
    UpdateModeFields();

    // Connected only now, after the fields and lists have their first contents, so that filling
    // them above doesn't set off the handlers.
    connect(ui_->modeList, &QComboBox::currentIndexChanged, this, [this] { UpdateModeFields(); });
    connect(ui_->filterCheck, &QCheckBox::toggled, this, [this] { UpdateFilterFields(); });
    connect(ui_->sourceList, &QListWidget::itemSelectionChanged, this,
            [this] { Guarded(this, [this] { UpdateRunningTotal(); }); });
    connect(ui_->refreshButton, &QPushButton::clicked, this, &COptimizeBlasts::OnRefresh);
    connect(ui_->extentsButton, &QToolButton::clicked, this, &COptimizeBlasts::OnExtents);
    connect(ui_->viewSourceButton, &QPushButton::clicked, this, &COptimizeBlasts::OnViewSource);
    connect(ui_->addButton, &QPushButton::clicked, this, &COptimizeBlasts::OnAdd);
    connect(ui_->modifyButton, &QPushButton::clicked, this, &COptimizeBlasts::OnModify);
    connect(ui_->removeButton, &QPushButton::clicked, this, &COptimizeBlasts::OnRemove);
    connect(ui_->constraintList, &QListWidget::currentRowChanged, this,
            &COptimizeBlasts::OnConstraintSelected);
    connect(ui_->optimizeButton, &QPushButton::clicked, this, &COptimizeBlasts::OnOptimize);
    // OK goes through this class's accept, which may refuse to close; Cancel goes straight to
    // QDialog and checks or stores nothing.
    connect(ui_->buttonBox, &QDialogButtonBox::accepted, this, &COptimizeBlasts::accept);
    connect(ui_->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

COptimizeBlasts::~COptimizeBlasts() = default;

void COptimizeBlasts::FillSourceList() {
    // The filter and box come from parameters_, not from the fields, so a caller that wants the
    // typed box used has to run ReadBox first, as OnRefresh does. The names are read before the
    // list is cleared, so a failure here leaves the old list standing.
    const std::vector<std::string> names = ListBlastNames(db_, parameters_.filter != 0, BoxOf(parameters_));
    {
        // Clearing the list and selecting rows each signal a selection change, and each signal
        // would read the blasts from the database again. The block ends with this scope, and the
        // total is then worked out once below.
        const QSignalBlocker blocker(ui_->sourceList);
        ui_->sourceList->clear();
        for (const std::string& name : names)
            ui_->sourceList->addItem(ToQt(name));
        for (int row : RestoreSelection(names, parameters_.selected))
            ui_->sourceList->item(row)->setSelected(true);
    }
    ui_->blastsLabel->setText(ToQt(BlastListLabel(names.size(), CountBlasts(db_))));
    UpdateRunningTotal();
}

void COptimizeBlasts::ShowConstraintLines() {
    // Refilling the list moves its current row, which calls OnConstraintSelected. Without the flag
    // a row of -1 would clear the selection in constraints_ before SelectedLine is asked for it,
    // and a restored row would overwrite the edit fields.
    showingLines_ = true;
    ui_->constraintList->clear();
    for (const std::string& line : constraints_.Lines())
        ui_->constraintList->addItem(ToQt(line));
    // Row -1 means no current line.
    ui_->constraintList->setCurrentRow(constraints_.SelectedLine().value_or(-1));
    showingLines_ = false;
}

void COptimizeBlasts::ShowConstraintView(const ConstraintList::View& view) {
    ui_->constraintElementList->setCurrentIndex(view.element);
    ui_->minEdit->setText(FormatNumber(view.min));
    ui_->maxEdit->setText(FormatNumber(view.max));
}

void COptimizeBlasts::UpdateModeFields() {
    // Disabling a field only stops typing. OnOptimize and accept still read the target and
    // tonnage, so text left there must be a number even when the mode doesn't offer the field.
    const ModeFields enabled = EnabledFieldsFor(ui_->modeList->currentIndex());
    ui_->targetEdit->setEnabled(enabled.target);
    ui_->tonnageEdit->setEnabled(enabled.tonnage);
    ui_->elementList->setEnabled(enabled.element);
}

void COptimizeBlasts::UpdateFilterFields() {
    // Ticking the box doesn't refill the source list; the filter takes effect there with the next
    // Refresh.
    const bool on = ui_->filterCheck->isChecked();
    for (QLineEdit* field : {ui_->eastMinEdit, ui_->eastMaxEdit, ui_->northMinEdit, ui_->northMaxEdit,
                             ui_->elevMinEdit, ui_->elevMaxEdit})
        field->setEnabled(on);
}

std::vector<std::string> COptimizeBlasts::SelectedNames() const {
    std::vector<std::string> names;
    // Walking the rows gives the names in list order, whatever order the user picked them in.
    for (int row = 0; row < ui_->sourceList->count(); ++row)
        if (ui_->sourceList->item(row)->isSelected())
            names.push_back(ui_->sourceList->item(row)->text().toStdString());
    return names;
}

void COptimizeBlasts::UpdateRunningTotal() {
    ui_->runningTotal->setText(ToQt(RunningTotalText(ReadSelectedBlasts(db_, SelectedNames()))));
}

ConstraintList::OptimizeSelection COptimizeBlasts::CurrentOptimizeSelection() const {
    ConstraintList::OptimizeSelection selection;
    selection.mode = ModeFromListPosition(ui_->modeList->currentIndex()).value_or(OptimizationMode::Maximize);
    // With no current element the selection keeps its default instead of taking -1 as an index.
    if (ui_->elementList->currentIndex() >= 0)
        selection.element = ui_->elementList->currentIndex();
    return selection;
}

// Returns nothing after telling the user which field is wrong. Callers stop at the first empty
// result, so one bad entry gives one message even if several fields are bad.
std::optional<double> COptimizeBlasts::ReadNumber(QLineEdit* field) {
    const std::optional<double> value = ParseDouble(field->text());
    if (!value)
        RefuseField(messages_, field, kEnterNumber);
    return value;
}

// All or nothing: the numbers gather in a local box and reach parameters_ only when all six have
// parsed. If only the last one is bad, the stored box and filter flag stay as they were. The
// fields are read even with the filter off.
bool COptimizeBlasts::ReadBox() {
    CoordinateBox box;
    const std::pair<QLineEdit*, double*> fields[] = {
        {ui_->eastMinEdit, &box.eastMin},   {ui_->eastMaxEdit, &box.eastMax},
        {ui_->northMinEdit, &box.northMin}, {ui_->northMaxEdit, &box.northMax},
        {ui_->elevMinEdit, &box.elevMin},   {ui_->elevMaxEdit, &box.elevMax}};
    for (const auto& [field, value] : fields) {
        const std::optional<double> number = ReadNumber(field);
        if (!number)
            return false;
        *value = *number;
    }
    StoreBox(box, parameters_);
    parameters_.filter = ui_->filterCheck->isChecked() ? 1 : 0;
    return true;
}

void COptimizeBlasts::OnRefresh() {
    if (ReadBox())
        Guarded(this, [this] { FillSourceList(); });
}

void COptimizeBlasts::OnExtents() {
    if (!ReadBox())
        return;
    // ReadBox has already stored the typed box and the filter flag, so if reading the extents
    // fails those remain in parameters_. On success the extents replace the box both there and in
    // the fields.
    Guarded(this, [this] {
        const CoordinateBox box = BlastExtents(db_);
        StoreBox(box, parameters_);
        ui_->eastMinEdit->setText(FormatNumber(box.eastMin));
        ui_->eastMaxEdit->setText(FormatNumber(box.eastMax));
        ui_->northMinEdit->setText(FormatNumber(box.northMin));
        ui_->northMaxEdit->setText(FormatNumber(box.northMax));
        ui_->elevMinEdit->setText(FormatNumber(box.elevMin));
        ui_->elevMaxEdit->setText(FormatNumber(box.elevMax));
    });
}

void COptimizeBlasts::OnViewSource() {
    CBlastrecords::Options options;
    options.readOnly = true;
    options.names = SelectedNames();
    // With no blast selected there is nothing to view, so no window opens.
    if (options.names.empty())
        return;
    Guarded(this, [&] {
        CBlastrecords view(db_, messages_, options, this);
        view.exec();
    });
}

void COptimizeBlasts::OnAdd() {
    EditConstraint(&ConstraintList::Add);
}

void COptimizeBlasts::OnModify() {
    EditConstraint(&ConstraintList::Modify);
}

// Add and Modify read the same fields and show their outcome the same way.
void COptimizeBlasts::EditConstraint(ConstraintEdit edit) {
    const std::optional<double> min = ReadNumber(ui_->minEdit);
    // The maximum is read only if the minimum was good, and an empty max below therefore stands
    // for either one failing.
    const std::optional<double> max = min ? ReadNumber(ui_->maxEdit) : std::nullopt;
    if (!max)
        return;
    const int element = ui_->constraintElementList->currentIndex();
    // edit points to ConstraintList::Add or ConstraintList::Modify. The current optimize selection
    // goes along with the limits, and a missing element is passed as empty, not as -1.
    const ConstraintList::Edit outcome = (constraints_.*edit)(
        element >= 0 ? std::optional<int>(element) : std::nullopt, *min, *max, CurrentOptimizeSelection());
    // The message and the change are looked at separately, so an edit can warn and still alter the
    // list.
    if (outcome.message)
        messages_.Warn(outcome.message->id, outcome.message->args);
    if (outcome.changed) {
        // Stored at once because accept doesn't copy the constraints; any new way of changing them
        // has to do the same or the change is lost on OK.
        StoreConstraints(constraints_.Constraints(), parameters_);
        ShowConstraintLines();
    }
}

void COptimizeBlasts::OnRemove() {
    // Remove is given no row: constraints_ knows the selected line from OnConstraintSelected. When
    // nothing changed, the stored constraints and the list are left alone.
    if (constraints_.Remove().changed) {
        StoreConstraints(constraints_.Constraints(), parameters_);
        ShowConstraintLines();
    }
}

void COptimizeBlasts::OnConstraintSelected(int row) {
    if (showingLines_)
        return;
    if (row < 0) {
        constraints_.ClearSelection();
        return;
    }
    // Select also records the line in constraints_. If it returns no view, the edit fields keep
    // their text.
    if (const std::optional<ConstraintList::View> view = constraints_.Select(row))
        ShowConstraintView(*view);
}

void COptimizeBlasts::OnOptimize() {
    const std::optional<double> target = ReadNumber(ui_->targetEdit);
    const std::optional<double> tonnage = target ? ReadNumber(ui_->tonnageEdit) : std::nullopt;
    if (!tonnage)
        return;
    BlastOptimizeFields fields;
    fields.modeListPosition = ui_->modeList->currentIndex();
    fields.element = ui_->elementList->currentText().toStdString();
    fields.target = *target;
    fields.tonnage = *tonnage;
    fields.selected = SelectedNames();
    // Stored before anything is checked: the last request is kept whatever its outcome.
    StoreOptimizeFields(fields, parameters_);

    Guarded(this, [this] {
        // Covers the run only. It is taken down before a message or the results dialog opens, and
        // by Guarded if the run throws.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const BlastOptimizeOutcome outcome =
            RunBlastOptimization(db_, parameters_, constraints_.Lines(), debugFilePath_);
        QApplication::restoreOverrideCursor();
        // A message means there is no result to show, so it takes the place of the results dialog.
        if (const std::optional<ModelMessage>& message = outcome.run.result.message) {
            messages_.Warn(message->id, message->args);
        } else {
            // The braces build the stockpile input from the blasts used, the tonnes and the
            // blend's values, which the results dialog needs should the user save the blend.
            CBlastOptResults results(
                db_, outcome.run.report,
                {parameters_.selected, outcome.run.result.tonnes, outcome.run.result.blend.values}, this);
            results.exec();
        }
        // The results dialog may have taken tonnes out of the blasts.
        UpdateRunningTotal();
    });
}

void COptimizeBlasts::accept() {
    const std::optional<double> target = ReadNumber(ui_->targetEdit);
    const std::optional<double> tonnage = target ? ReadNumber(ui_->tonnageEdit) : std::nullopt;
    // Every field has to parse before the dialog can close. ReadBox stands last because it stores
    // what it reads: with a bad target or tonnage it isn't reached and parameters_ stays
    // untouched.
    if (!tonnage || !ReadBox())
        return;
    parameters_.target = *target;
    parameters_.tonnage = *tonnage;
    parameters_.element = ui_->elementList->currentText().toStdString();
    parameters_.mode =
        CodeOf(ModeFromListPosition(ui_->modeList->currentIndex()).value_or(OptimizationMode::Maximize));
    // Guarded swallows the failure after showing it, so this flag is how accept learns that the
    // work was done. If it wasn't, the dialog stays open with the new values already in
    // parameters_.
    bool emptied = false;
    Guarded(this, [&] {
        EmptyTempBlast(db_);
        emptied = true;
    });
    if (emptied)
        QDialog::accept();
}

void RunOptimizeBlastsCommand(CKalveraDoc& doc, QtUserInterface& ui, QWidget* parent) {
    COptimizeBlasts dialog(*doc.database.db, ui, doc.blastParameters, parent);
    // Until here the document's parameters are unchanged, so Cancel simply drops the dialog's
    // copy. OK marks the document modified without comparing old and new.
    if (dialog.exec() != QDialog::Accepted)
        return;
    doc.blastParameters = dialog.Parameters();
    doc.SetModifiedFlag();
}

} // namespace kalvera
