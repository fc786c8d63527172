/*
 * Optimizes a blend of stockpiles and additives, working on the copy held in parameters_.
 * Chemistry constraints come in two groups, product and left, and tonnage constraints sit in a
 * list built for the stockpile names; callbacks given to the binders copy both into parameters_.
 * OnOptimize reads the numbers, stores the request and passes the read, solve, result and after
 * steps to PressOptimize. Construction order matters: the source lists are filled before the
 * tonnage constraints are loaded, because filling replaces the tonnage list.
 */
#include "optimize/stockpile/COptimizeStockpiles.h"
#include "optimize/ExplainResults.h"
#include "optimize/chart/BlendChart.h"
#include "widgets/HelpDialog.h"

#include "database/RefreshActualCommand.h"

#include "ui_COptimizeStockpiles.h"

#include "database/CSPRecords.h"
#include "database/Database.h"
#include "optimize/ElementConstraints.h"
#include "optimize/OptimizationBinders.h"
#include "optimize/OptimizePress.h"
#include "optimize/SelectionRestore.h"
#include "optimize/stockpile/CSTKOptResults.h"
#include "optimize/stockpile/StockpileOptimization.h"
#include "project/CKalveraDoc.h"
#include "project/ParameterRequests.h"
#include "widgets/EnterKey.h"
#include "widgets/HandlerGuard.h"
#include "widgets/QtUserInterface.h"
#include "widgets/TonnageColumns.h"

#include <QDialogButtonBox>

namespace kalvera {

namespace {

// Entries go into the widgets as UTF-8 and Selected reads them back the same way, so they can be
// matched with the stored selection later.
QString ToQt(const std::string& text) {
    return QString::fromStdString(text);
}

// The widgets show entries rather than bare names, so NameOfListEntry takes the name out of each
// one. The second field is left unset for each source.
std::vector<SourceSelector> Selectors(const std::vector<std::string>& entries) {
    std::vector<SourceSelector> selectors;
    for (const std::string& entry : entries)
        selectors.push_back({NameOfListEntry(entry), std::nullopt});
    return selectors;
}

} // namespace

COptimizeStockpiles::COptimizeStockpiles(Database& db, QtUserInterface& ui,
                                         const CSTKOptParameters& parameters, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::COptimizeStockpiles>()), db_(db), messages_(ui),
      parameters_(parameters), constraints_(StockpileConstraintList()) {
    ui_->setupUi(this);
    InstallDialogHelp(this, QStringLiteral("stockpile-optimization.html"));
    // Enter after the last bound of a constraint adds it.
    SetEnterAction(ui_->maxEdit, ui_->addButton);
    SetEnterAction(ui_->tonnageMaxEdit, ui_->tonnageAddButton);
    AlignTonnageColumns(ui_->tonnageColumnsLabel, ui_->tonnageList);

    // The loop runs from 0 to kOptimizeElementCount - 1, so a label's position is its element
    // number. FindFirstByPrefix relies on this below when it turns the stored element text into
    // the number the binder shows.
    std::vector<std::string> optimizeLabels;
    for (int e = 0; e < kOptimizeElementCount; ++e)
        optimizeLabels.emplace_back(ElementLabel(e));
    // No "Maximize Tonnage" here.
    mode_ = new ModeElementBinder(ModeElementBinder::WidgetsOf(*ui_), 3, optimizeLabels, this);
    mode_->onElementChosen = [this](std::optional<int> element) { OnElementChosen(element); };
    // The radio buttons are given product first, left second, and the constraints are loaded below
    // in that same order. Swapping one without the other would show each group's constraints under
    // the wrong button.
    constraintBinder_ = new ConstraintListBinder(
        constraints_, ConstraintListBinder::WidgetsOf(*ui_, {ui_->productRadio, ui_->leftRadio}), messages_,
        [this] {
            return StockpileOptimizeSelection(mode_->Mode(), mode_->Element(), parameters_.optimizeOn);
        },
        [this] { StoreStockpileConstraints(constraints_, parameters_); }, this);

    Guarded(messages_, [this] { FillSourceLists(); });

    constraintBinder_->ShowLoaded(constraints_.Load({ConstraintsOf(parameters_, StockpileGroup::Product),
                                                     ConstraintsOf(parameters_, StockpileGroup::Left)}));
    tonnageBinder_ = new TonnageListBinder(
        tonnage_, TonnageListBinder::WidgetsOf(*ui_), messages_,
        [this] { parameters_.tonnageConstraints = tonnage_.StoredLines(); }, this);
    tonnageBinder_->ShowLoaded(tonnage_.Load(parameters_.tonnageConstraints));

    mode_->Show(StoredModeOf(parameters_), FindFirstByPrefix(optimizeLabels, parameters_.element),
                parameters_.target, parameters_.tonnage);
    // The optimize-on code has no visible control: it is carried along as it was loaded.
    (parameters_.optimizeOn == 0 ? ui_->onProductRadio : ui_->onStockpilesRadio)->setChecked(true);

    // Connected for the stockpile list alone, because additives do not enter the running total.
    connect(ui_->stockpileList, &QListWidget::itemSelectionChanged, this,
            [this] { Guarded(messages_, [this] { UpdateRunningTotal(); }); });
    connect(ui_->viewSourceButton, &QPushButton::clicked, this, &COptimizeStockpiles::OnViewSource);
    connect(ui_->optimizeButton, &QPushButton::clicked, this, &COptimizeStockpiles::OnOptimize);
    // The lists are not read again: the refresh changes values, not which stockpiles there are.
    connect(ui_->refreshActualButton, &QPushButton::clicked, this,
            [this] { RefreshActualCommand(db_, messages_); });
    connect(ui_->buttonBox, &QDialogButtonBox::accepted, this, &COptimizeStockpiles::accept);
    connect(ui_->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Needs the complete generated Ui class, which the header only declares, for unique_ptr to delete
// it.
COptimizeStockpiles::~COptimizeStockpiles() = default;

void COptimizeStockpiles::FillSourceLists() {
    const StockpileSourceLists lists = ListStockpileSources(db_);
    // Assigning a new list discards the tonnage constraints held so far, so a caller that refills
    // the sources later has to load them again from parameters_.
    tonnage_ = TonnageConstraintList(lists.stockpileNames);
    // fills and stored run in parallel: index 0 is the stockpiles, index 1 the additives. They
    // hold pointers into lists and parameters_, so another kind of source needs an entry in both
    // arrays and a higher loop bound.
    const std::pair<QListWidget*, const std::vector<std::string>*> fills[] = {
        {ui_->stockpileList, &lists.stockpileEntries}, {ui_->additiveList, &lists.additiveEntries}};
    const std::vector<std::string>* stored[] = {&parameters_.selectedStockpiles,
                                                &parameters_.selectedAdditives};
    for (size_t i = 0; i < 2; ++i) {
        QListWidget* list = fills[i].first;
        // Keeps clear and setSelected from reporting selection changes while the list is half
        // filled; the total is updated once after both lists are done.
        const QSignalBlocker blocker(list);
        list->clear();
        for (const std::string& entry : *fills[i].second)
            list->addItem(ToQt(entry));
        // RestoreSelection answers with positions in the entries, which match the widget rows
        // because the items were just added in that order.
        for (int row : RestoreSelection(*fills[i].second, *stored[i]))
            list->item(row)->setSelected(true);
    }
    UpdateRunningTotal();
}

// Goes by row, so the entries come in list order, not click order. The full entry text is
// returned; where bare names are needed, Selectors extracts them.
std::vector<std::string> COptimizeStockpiles::Selected(const QListWidget* list) {
    std::vector<std::string> entries;
    for (int row = 0; row < list->count(); ++row)
        if (list->item(row)->isSelected())
            entries.push_back(list->item(row)->text().toStdString());
    return entries;
}

void COptimizeStockpiles::UpdateRunningTotal() {
    const QString total = ToQt(StockpileRunningTotalText(db_, Selected(ui_->stockpileList)));
    ui_->runningTotal->setText(total);
    // The tonnage leads the line: show its start, and the whole line where it is longer than the field.
    ui_->runningTotal->setCursorPosition(0);
    ui_->runningTotal->setToolTip(total);
}

// The element is checked against the constraints of the group chosen in the binder, so the outcome
// can differ between product and left.
void COptimizeStockpiles::OnElementChosen(std::optional<int> element) {
    // A warning only: the choice stands.
    if (const std::optional<ModelMessage> warning =
            constraints_.CheckOptimizedElement(element, constraintBinder_->ChosenGroup()))
        messages_.Warn(warning->id, warning->args);
}

void COptimizeStockpiles::OnViewSource() {
    CSPRecords::Options options;
    options.stockpiles = Selectors(Selected(ui_->stockpileList));
    options.additives = Selectors(Selected(ui_->additiveList));
    // One kind of source is enough to open the records; with nothing selected in either list the
    // button does nothing.
    if (!options.stockpiles.empty() || !options.additives.empty())
        ViewSourceRecords<CSPRecords>(this, db_, messages_, messages_, options);
}

void COptimizeStockpiles::OnOptimize() {
    // The numbers are read before anything is stored, so a refused field ends the press with
    // parameters_ untouched.
    const std::optional<ModeElementBinder::Numbers> numbers = mode_->ReadNumbers(messages_);
    if (!numbers)
        return;
    StockpileOptimizeFields fields;
    fields.modeListPosition = ListPositionOf(mode_->Mode());
    fields.element = mode_->ElementText();
    fields.target = numbers->target;
    fields.tonnage = numbers->tonnage;
    fields.stockpiles = Selected(ui_->stockpileList);
    fields.additives = Selected(ui_->additiveList);
    // Taken just before StoreOptimizeFields writes, so it still holds the request as it was before
    // this press.
    const CSTKOptParameters beforePress = parameters_;
    // Stored before anything is checked: the last request is kept whatever its outcome.
    StoreOptimizeFields(fields, parameters_);

    // The solve step refers to this local, so the steps must not be run after this function has
    // returned.
    const std::vector<std::string> lines = constraints_.Lines();
    OptimizePressSteps<std::vector<STK>, StockpileOptimizationRun> steps;
    // The two lists are counted together: one stockpile and one additive make 2 and are read,
    // while one stockpile alone makes 1 and gives an empty vector without a database read.
    steps.read = [this] {
        if (parameters_.selectedStockpiles.size() + parameters_.selectedAdditives.size() < 2)
            return std::vector<STK>{};
        // Tonnage constraints go in here, together with the sources; the chemistry constraints
        // reach the solver as lines in the solve step.
        return ReadStockpileSources(db_, parameters_.selectedStockpiles, parameters_.selectedAdditives,
                                    TonnageLinesOf(parameters_.tonnageConstraints));
    };
    steps.label = [](const std::vector<STK>&) { return tr("Optimizing the stockpiles..."); };
    // The sources are moved into the solver, so the vector is spent after the call and another
    // solve needs a fresh read.
    steps.solve = [this, &lines](std::vector<STK>& sources, const std::atomic<bool>& cancel) {
        return OptimizeStockpiles(RequestOf(parameters_), std::move(sources), lines, &cancel);
    };
    // The selections are passed beside run.result.tonnes, so parameters_ must still hold the
    // sources the run was solved for, in the same order.
    steps.showResults = [this](const StockpileOptimizationRun& run) {
        CSTKOptResults results(db_, run.report,
                               {parameters_.selectedStockpiles, parameters_.selectedAdditives,
                                run.result.tonnes, run.result.blend.values},
                               this);
        results.SetChart(StockpileChart(RequestOf(parameters_), run));
        results.SetExplanation(ExplainResults(run.Outcome()));
        results.exec();
    };
    // A change of tonnes in the database emits no selection change, so the total would otherwise
    // keep showing the old figure.
    steps.after = [this](const StockpileOptimizationRun&, const RunOutcome& outcome) {
        // The results dialog may have taken tonnes out of the stockpiles.
        if (outcome.Solved())
            UpdateRunningTotal();
    };
    // The planner presses "Optimize" again after applying a relaxation.
    OfferRelaxations(steps, parameters_, [this] {
        // A relaxation changes parameters_, but the next press reads the constraint lines from
        // constraints_ and the tonnage from its field. Both lists and the field are therefore
        // reloaded, or the old values would be used again.
        constraintBinder_->ShowLoaded(constraints_.Load({ConstraintsOf(parameters_, StockpileGroup::Product),
                                                         ConstraintsOf(parameters_, StockpileGroup::Left)}));
        tonnageBinder_->ShowLoaded(tonnage_.Load(parameters_.tonnageConstraints));
        mode_->ShowTonnage(parameters_.tonnage);
    });
    PressOptimize(this, messages_, messages_, parameters_, beforePress, steps);
}

// Stores the mode, element and number fields; the selected sources are stored by OnOptimize. A
// refused number leaves the dialog open.
void COptimizeStockpiles::accept() {
    if (mode_->StoreRequest(messages_, parameters_))
        QDialog::accept();
}

// The member pointer tells the shared runner which of the document's parameter sets this dialog
// works on.
void RunOptimizeStockpilesCommand(CKalveraDoc& doc, QtUserInterface& ui, QWidget* parent) {
    RunParametersDialog<COptimizeStockpiles>(doc, &CKalveraDoc::stockpileParameters, ui, parent);
}

} // namespace kalvera
