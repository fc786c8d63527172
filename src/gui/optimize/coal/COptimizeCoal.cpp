/*
 * Drives a coal optimization from the dialog's fields to its results, with parameters_ as the hub.
 * The constraint binder's callback copies the constraint list into it; the mode, element and
 * number fields are stored on Optimize and on OK, the selected coals by OnOptimize. Pressing
 * Optimize builds a set of steps (read the coals, solve, show the results) and hands them to
 * PressOptimize, so the dialog supplies just what is special to coal. When a relaxation has
 * changed parameters_, the widgets are loaded again from it.
 */
#include "optimize/coal/COptimizeCoal.h"
#include "optimize/ExplainResults.h"
#include "optimize/chart/BlendChart.h"

#include "ui_COptimizeCoal.h"

#include "database/CCoalRecords.h"
#include "database/Database.h"
#include "optimize/ElementConstraints.h"
#include "optimize/OptimizationBinders.h"
#include "optimize/OptimizationMode.h"
#include "optimize/OptimizePress.h"
#include "optimize/SelectionRestore.h"
#include "optimize/coal/CCoalOptResults.h"
#include "optimize/coal/CoalOptimization.h"
#include "project/CKalveraDoc.h"
#include "project/ParameterRequests.h"
#include "widgets/EnterKey.h"
#include "widgets/HandlerGuard.h"
#include "widgets/HelpDialog.h"
#include "widgets/QtUserInterface.h"

#include <QDialogButtonBox>
#include <QScrollBar>

namespace kalvera {

namespace {

// fromStdString reads UTF-8 and toStdString in SelectedCoals writes it, so a valid UTF-8 name
// comes back from the list unchanged.
QString ToQt(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

COptimizeCoal::COptimizeCoal(Database& db, QtUserInterface& ui, const CCoalOptParameters& parameters,
                             QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::COptimizeCoal>()), db_(db), messages_(ui),
      parameters_(parameters), constraints_(CoalConstraintList()) {
    ui_->setupUi(this);
    InstallDialogHelp(this, QStringLiteral("coal-optimization.html"));
    // Enter after the last bound of a constraint adds it.
    SetEnterAction(ui_->maxEdit, ui_->addButton);

    // A label's position doubles as its element number: the stored element is text,
    // FindFirstByPrefix turns it into a position in this list, and the binder shows that position.
    // Both must therefore use the same labels in the same order.
    const std::vector<std::string> labels = CoalElementLabels();
    mode_ = new ModeElementBinder(ModeElementBinder::WidgetsOf(*ui_), 4, labels, this);
    mode_->onElementChosen = [this](std::optional<int> element) { OnElementChosen(element); };
    constraintBinder_ = new ConstraintListBinder(
        constraints_, ConstraintListBinder::WidgetsOf(*ui_), messages_, [this] { return mode_->Selection(); },
        [this] { StoreConstraints(constraints_.Constraints(), parameters_); }, this);

    // The running total and the names show whole: their fields are as wide as a usual line.
    ui_->runningTotal->setMinimumWidth(
        ui_->runningTotal->fontMetrics().horizontalAdvance(
            QStringLiteral("Quantity 999999.99   KCal/Kg 9999.99   Ash 99.99   Cost Factor 99.99")) +
        16);
    Guarded(messages_, [this] { FillCoalList(); });
    // Widest entry, plus the frame on both sides, plus a scroll bar, so no name is cut when the
    // bar appears. The width is measured from the items, so this has to follow FillCoalList.
    ui_->coalList->setMinimumWidth(ui_->coalList->sizeHintForColumn(0) + 2 * ui_->coalList->frameWidth() +
                                   ui_->coalList->verticalScrollBar()->sizeHint().width());
    constraintBinder_->ShowLoaded(constraints_.Load(ConstraintsOf(parameters_)));
    // The stored element is no coal element by default ("Titration"): the list then starts unchosen.
    const std::optional<int> element = FindFirstByPrefix(labels, parameters_.element);
    mode_->Show(StoredModeOf(parameters_), element, parameters_.target, parameters_.tonnage);
    if (!element)
        ui_->elementList->setCurrentIndex(-1);

    connect(ui_->coalList, &QListWidget::itemSelectionChanged, this,
            [this] { Guarded(messages_, [this] { UpdateRunningTotal(); }); });
    connect(ui_->viewSourceButton, &QPushButton::clicked, this, &COptimizeCoal::OnViewSource);
    connect(ui_->optimizeButton, &QPushButton::clicked, this, &COptimizeCoal::OnOptimize);
    connect(ui_->buttonBox, &QDialogButtonBox::accepted, this, &COptimizeCoal::accept);
    connect(ui_->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Defined here, where the generated Ui class is complete: the header only declares it, and
// unique_ptr cannot delete an incomplete type.
COptimizeCoal::~COptimizeCoal() = default;

void COptimizeCoal::FillCoalList() {
    const std::vector<std::string> names = ListCoalNames(db_);
    // Clearing and reselecting would otherwise emit itemSelectionChanged along the way; the total
    // is worked out once, at the end.
    const QSignalBlocker blocker(ui_->coalList);
    ui_->coalList->clear();
    for (const std::string& name : names)
        ui_->coalList->addItem(ToQt(name));
    // The rows are positions in names and are used directly as widget rows, which holds only while
    // the items stand in the order they were added.
    for (int row : RestoreSelection(names, parameters_.selected))
        ui_->coalList->item(row)->setSelected(true);
    // The whole table is counted to see whether ListCoalNames left records out: 12 names against
    // 15 records give "Coal (filtered)", 15 against 15 give "Coal".
    const double records = db_.QueryValue("SELECT count(*) FROM [Coal]").ToDouble();
    ui_->coalLabel->setText(static_cast<double>(names.size()) == records ? tr("Coal")
                                                                         : tr("Coal (filtered)"));
    UpdateRunningTotal();
}

// Walks the rows, so the names come in list order whatever order they were clicked in.
std::vector<std::string> COptimizeCoal::SelectedCoals() const {
    std::vector<std::string> names;
    for (int row = 0; row < ui_->coalList->count(); ++row)
        if (ui_->coalList->item(row)->isSelected())
            names.push_back(ui_->coalList->item(row)->text().toStdString());
    return names;
}

void COptimizeCoal::UpdateRunningTotal() {
    ui_->runningTotal->setText(ToQt(CoalRunningTotalText(db_, SelectedCoals())));
    // setText leaves the cursor at the end, which would scroll a long line to its tail.
    ui_->runningTotal->setCursorPosition(0);
}

void COptimizeCoal::OnElementChosen(std::optional<int> element) {
    // A warning only: the choice stands.
    if (const std::optional<ModelMessage> warning = constraints_.CheckOptimizedElement(element))
        messages_.Warn(warning->id, warning->args);
}

void COptimizeCoal::OnViewSource() {
    CCoalRecords::Options options;
    options.readOnly = true;
    options.names = SelectedCoals();
    if (!options.names.empty())
        ViewSourceRecords<CCoalRecords>(this, db_, messages_, messages_, options);
}

bool COptimizeCoal::StoreRequestFields() {
    // With no figure chosen the stored label stays as it was.
    return mode_->StoreRequest(messages_, parameters_, true);
}

void COptimizeCoal::OnOptimize() {
    // Copied before StoreRequestFields overwrites the parameters, because PressOptimize also takes
    // the state from before the press.
    const CCoalOptParameters beforePress = parameters_;
    if (!StoreRequestFields())
        return;
    // Stored before anything is checked: the last request is kept whatever its outcome.
    parameters_.selected = SelectedCoals();
    // With fewer than two coals this check is skipped and the press goes on, the read step then
    // returning an empty vector without touching the database. The early return leaves the fields
    // and selection just stored in place.
    if (parameters_.selected.size() >= 2 && mode_->Mode() != OptimizationMode::MaximizeTonnage &&
        !mode_->Element()) {
        messages_.WarnPlain(tr("Please choose the element to optimize."));
        ui_->elementList->setFocus();
        return;
    }

    // The solve step holds a reference to this local, so PressOptimize must be done with the steps
    // before this function returns.
    const std::vector<std::string> lines = constraints_.Lines();
    OptimizePressSteps<std::vector<COAL>, CoalOptimizationRun> steps;
    steps.read = [this] {
        return parameters_.selected.size() >= 2 ? ReadCoalSources(db_, parameters_.selected)
                                                : std::vector<COAL>{};
    };
    steps.label = [](const std::vector<COAL>&) { return tr("Optimizing the coal mix..."); };
    // The request is built from parameters_ at the time of the call. The coals are moved into the
    // solver, so treat the vector as spent afterwards.
    steps.solve = [this, &lines](std::vector<COAL>& coals, const std::atomic<bool>& cancel) {
        return OptimizeCoal(RequestOf(parameters_), std::move(coals), lines, &cancel);
    };
    // The selected names are passed beside run.result.tonnes for saving, so parameters_.selected
    // must still be the list, in the same order, that the run was solved for.
    steps.showResults = [this](const CoalOptimizationRun& run) {
        CCoalOptResults results(db_, run.report, {parameters_.selected, run.result.tonnes, run.composition},
                                this);
        // The report's header names the stored element even where the mode takes none: the title says
        // what was optimized.
        if (ModeFromCode(parameters_.mode) == OptimizationMode::MaximizeTonnage)
            results.setWindowTitle(
                results.windowTitle() + QStringLiteral(" - ") +
                QString::fromUtf8(
                    ModeLabel(OptimizationMode::MaximizeTonnage).data(),
                    static_cast<qsizetype>(ModeLabel(OptimizationMode::MaximizeTonnage).size())));
        results.SetChart(CoalChart(RequestOf(parameters_), run));
        results.SetExplanation(
            ExplainResults(run.Outcome(), [](int e) { return std::string(CoalElementLabel(e)); }));
        results.exec();
    };
    steps.elementLabel = [](int e) { return std::string(CoalElementLabel(e)); };
    // The planner presses "Optimize" again after applying a relaxation.
    OfferRelaxations(steps, parameters_, [this] {
        // The next press takes its lines from constraints_ and its tonnage from the field. Without
        // this reload it would run with the old constraints and write the old tonnage back over
        // the relaxed one.
        constraintBinder_->ShowLoaded(constraints_.Load(ConstraintsOf(parameters_)));
        mode_->ShowTonnage(parameters_.tonnage);
    });
    PressOptimize(this, messages_, messages_, parameters_, beforePress, steps);
}

// A refused number keeps the dialog open, so the caller does not get an OK with a half-stored
// request.
void COptimizeCoal::accept() {
    if (!StoreRequestFields())
        return;
    QDialog::accept();
}

void RunOptimizeCoalCommand(CKalveraDoc& doc, QtUserInterface& ui, QWidget* parent) {
    RunParametersDialog<COptimizeCoal>(doc, &CKalveraDoc::coalParameters, ui, parent);
}

} // namespace kalvera
