/*
 * Runs the clinker optimization dialog, which works on crude with coal or on stockpiles with
 * additives and coal. The source lists are filled once from the database, and the radio buttons
 * only change which of them are visible. Optimize records the numbers, the source mode and all
 * selections in parameters_, then gives the read, solve and result steps to PressOptimize, which
 * puts the earlier parameters back after a cancel. OK goes through the same StoreRequest before it
 * closes the dialog.
 */
#include "optimize/clinker/COptimizeAdditives.h"
#include "optimize/ExplainResults.h"
#include "optimize/chart/BlendChart.h"
#include "widgets/HelpDialog.h"

#include "ui_COptimizeAdditives.h"

#include "chemistry/ChemistryCoefficients.h"
#include "database/CAdditivesRecords.h"
#include "optimize/ElementConstraints.h"
#include "optimize/OptimizationBinders.h"
#include "optimize/OptimizePress.h"
#include "optimize/SelectionRestore.h"
#include "optimize/clinker/CClinkerOptResults.h"
#include "optimize/clinker/ClinkerOptimization.h"
#include "project/CKalveraDoc.h"
#include "project/ParameterRequests.h"
#include "widgets/DebugFilePath.h"
#include "widgets/EnterKey.h"
#include "widgets/HandlerGuard.h"
#include "widgets/QtUserInterface.h"
#include "widgets/TonnageColumns.h"

#include <QDialogButtonBox>

namespace kalvera {

namespace {

// Refills a list and selects the rows that RestoreSelection finds for the stored entries. Those
// rows index entries, so the items must be added in the same order, and before any of them is
// selected.
void Fill(QListWidget* list, const std::vector<std::string>& entries,
          const std::vector<std::string>& stored) {
    const QSignalBlocker blocker(list);
    list->clear();
    for (const std::string& entry : entries)
        list->addItem(QString::fromStdString(entry));
    for (int row : RestoreSelection(entries, stored))
        list->item(row)->setSelected(true);
}

// Entries that do not parse are left out, so the result can be shorter than the input or empty;
// OnViewSource tests the result rather than the selection for that reason.
std::vector<SourceSelector> Selectors(const std::vector<std::string>& entries) {
    std::vector<SourceSelector> selectors;
    for (const std::string& entry : entries)
        if (std::optional<SourceSelector> selector = ParseSourceEntry(entry))
            selectors.push_back(std::move(*selector));
    return selectors;
}

// The constructor looks the stored element up in these labels by prefix, so they must stay in the
// order of the element numbers.
std::vector<std::string> OptimizeLabels() {
    std::vector<std::string> labels;
    for (int e = 0; e < kClinkerOptimizeElementCount; ++e)
        labels.emplace_back(ClinkerOptimizeLabel(e));
    return labels;
}

} // namespace

std::string COptimizeAdditives::DefaultDebugFilePath() {
    return DebugFilePath(QStringLiteral("kalvera-clinker-optimization.txt"));
}

COptimizeAdditives::COptimizeAdditives(Database& db, QtUserInterface& ui,
                                       const CClinkerOptParameters& parameters,
                                       const ClinkerProcessParameters& process, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::COptimizeAdditives>()), db_(db), messages_(ui),
      parameters_(parameters), process_(process), constraints_([] {
          // Built in a lambda so that an option can be set inside the initializer list.
          ConstraintList::Options options;
          options.refuseModifyOnTargetElement = true;
          return options;
      }()),
      debugFilePath_(DefaultDebugFilePath()) {
    ui_->setupUi(this);
    InstallDialogHelp(this, QStringLiteral("clinker-optimization.html"));
    // Enter after the last bound of a constraint adds it.
    SetEnterAction(ui_->maxEdit, ui_->addButton);
    SetEnterAction(ui_->tonnageMaxEdit, ui_->tonnageAddButton);
    AlignTonnageColumns(ui_->tonnageHeading, ui_->tonnageList);

    const std::vector<std::string> optimizeLabels = OptimizeLabels();
    mode_ = new ModeElementBinder(ModeElementBinder::WidgetsOf(*ui_), 3, optimizeLabels, this);
    constraintBinder_ = new ConstraintListBinder(
        constraints_, ConstraintListBinder::WidgetsOf(*ui_), messages_, [this] { return mode_->Selection(); },
        [this] { StoreConstraints(constraints_.Constraints(), parameters_); }, this);

    // Must come before the tonnage lines are loaded: FillSourceLists replaces tonnage_ with a list
    // built on the stockpile names just read, and lines loaded earlier would be lost with the old
    // one.
    Guarded(this, [this] { FillSourceLists(); });
    tonnageBinder_ = new TonnageListBinder(
        tonnage_, TonnageListBinder::WidgetsOf(*ui_), messages_,
        [this] { parameters_.tonnageConstraints = tonnage_.StoredLines(); }, this);
    tonnageBinder_->ShowLoaded(tonnage_.Load(parameters_.tonnageConstraints));
    constraintBinder_->ShowLoaded(constraints_.Load(ConstraintsOf(parameters_)));
    mode_->Show(StoredModeOf(parameters_), FindFirstByPrefix(optimizeLabels, parameters_.element),
                parameters_.target, parameters_.tonnage);

    (parameters_.sourceMode == 1 ? ui_->stockpileAdditivesCoalRadio : ui_->crudeCoalRadio)->setChecked(true);
    // Called directly because the radio button's signal is not connected yet.
    ShowSelectionMode();

    // One connection is enough, since toggled fires both when the button is checked and when it is
    // unchecked.
    connect(ui_->crudeCoalRadio, &QRadioButton::toggled, this, [this] { ShowSelectionMode(); });
    connect(ui_->viewSourceButton, &QPushButton::clicked, this, &COptimizeAdditives::OnViewSource);
    connect(ui_->optimizeButton, &QPushButton::clicked, this, &COptimizeAdditives::OnOptimize);
    connect(ui_->buttonBox, &QDialogButtonBox::accepted, this, &COptimizeAdditives::accept);
    connect(ui_->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Defined here because deleting ui_ needs the complete form class, which this source includes.
COptimizeAdditives::~COptimizeAdditives() = default;

void COptimizeAdditives::FillSourceLists() {
    // A failed read throws before any list is touched.
    const ClinkerSourceLists lists = ReadClinkerSourceLists(db_);
    Fill(ui_->crudeList, lists.crude, parameters_.selectedCrude);
    Fill(ui_->stockpileList, lists.stockpiles, parameters_.selectedStockpiles);
    Fill(ui_->additivesList, lists.additives, parameters_.selectedAdditives);
    Fill(ui_->coalList, lists.coal, parameters_.selectedCoal);
    tonnage_ = TonnageConstraintList(lists.stockpileNames);
}

// 1 stands for stockpiles with additives and coal, 0 for crude with coal. The number is stored as
// sourceMode, and the constructor reads it back the same way, with any value other than 1 shown as
// crude.
int COptimizeAdditives::SelectionMode() const {
    return ui_->stockpileAdditivesCoalRadio->isChecked() ? 1 : 0;
}

// The crude list and the stockpile list share one place; a hidden list keeps its selection.
void COptimizeAdditives::ShowSelectionMode() {
    // The coal list serves both modes, so its visibility is not touched.
    const bool raw = SelectionMode() == 1;
    ui_->firstListLabel->setText(raw ? tr("Stockpiles") : tr("Crude"));
    ui_->firstListLabel->setBuddy(raw ? ui_->stockpileList : ui_->crudeList);
    ui_->crudeList->setVisible(!raw);
    ui_->stockpileList->setVisible(raw);
    ui_->additivesList->setVisible(raw);
    ui_->additivesLabel->setVisible(raw);
}

// Walks the rows, so the entries come in list order however they were picked. It does not look at
// visibility: a hidden list yields its selection too.
std::vector<std::string> COptimizeAdditives::SelectedEntries(const QListWidget* list) {
    std::vector<std::string> entries;
    for (int row = 0; row < list->count(); ++row)
        if (list->item(row)->isSelected())
            entries.push_back(list->item(row)->text().toStdString());
    return entries;
}

// The source mode is written only after mode_ has accepted its fields. On false Optimize does not
// start and OK leaves the dialog open.
bool COptimizeAdditives::StoreRequest() {
    if (!mode_->StoreRequest(messages_, parameters_))
        return false;
    parameters_.sourceMode = SelectionMode();
    return true;
}

void COptimizeAdditives::OnViewSource() {
    CAdditivesRecords::Options options;
    options.readOnly = true;
    // Only the lists of the chosen mode are handed over, so a selection kept in a hidden list is
    // not opened.
    if (SelectionMode() == 0) {
        options.crude = Selectors(SelectedEntries(ui_->crudeList));
    } else {
        options.additives = Selectors(SelectedEntries(ui_->additivesList));
        options.stockpiles = Selectors(SelectedEntries(ui_->stockpileList));
    }
    // With nothing handed over the browser would show every additive, which is not what was asked.
    if (options.crude.empty() && options.additives.empty() && options.stockpiles.empty())
        return;
    QtUserInterface errors(this);
    ViewSourceRecords<CAdditivesRecords>(this, db_, messages_, errors, options);
}

void COptimizeAdditives::OnOptimize() {
    // Recorded before anything is checked: the last request is kept whatever its outcome, unless the
    // user cancels the run, which leaves everything as before the press.
    const CClinkerOptParameters beforePress = parameters_;
    if (!StoreRequest())
        return;
    // All four selections are stored, those of hidden lists included, so each is restored when the
    // dialog is next opened on these parameters; sourceMode records which mode was chosen.
    parameters_.selectedCrude = SelectedEntries(ui_->crudeList);
    parameters_.selectedAdditives = SelectedEntries(ui_->additivesList);
    parameters_.selectedCoal = SelectedEntries(ui_->coalList);
    parameters_.selectedStockpiles = SelectedEntries(ui_->stockpileList);

    // Must outlive the solve, which holds it by reference.
    const std::vector<std::string> lines = constraints_.Lines();
    OptimizePressSteps<ClinkerColumnsRead, ClinkerOptimizationRun> steps;
    steps.read = [this] { return ReadClinkerColumns(db_, RequestOf(parameters_)); };
    steps.label = [](const ClinkerColumnsRead& read) {
        return tr("Optimizing the clinker of %n sources...", nullptr, static_cast<int>(read.sources.size()));
    };
    // The columns are moved into the solve and are not usable afterwards; PressOptimize has taken
    // the label from them by then. parameters_ and process_ are read off the user-interface thread
    // and must not change meanwhile.
    steps.solve = [this, &lines](ClinkerColumnsRead& read, const std::atomic<bool>& cancel) {
        return OptimizeClinkerColumns(RequestOf(parameters_), process_, std::move(read), lines,
                                      debugFilePath_, &cancel);
    };
    steps.showResults = [this](const ClinkerOptimizationRun& run) {
        CClinkerOptResults results(db_, run.report, run.save, this);
        results.SetChart(ClinkerChart(RequestOf(parameters_), run));
        // Numbers below kClinkerOptimizeElementCount take the clinker's own labels and higher ones
        // the shared element labels. steps.elementLabel follows the same rule, so the results and
        // "Why?" name an element alike.
        results.SetExplanation(ExplainResults(run.Outcome(), [](int e) {
            return std::string(e < kClinkerOptimizeElementCount ? ClinkerOptimizeLabel(e) : ElementLabel(e));
        }));
        results.exec();
    };
    steps.elementLabel = [](int e) {
        return std::string(e < kClinkerOptimizeElementCount ? ClinkerOptimizeLabel(e) : ElementLabel(e));
    };
    // The planner presses "Optimize" again after applying a relaxation.
    OfferRelaxations(steps, parameters_, [this] {
        // The relaxed limits are already in parameters_. The next press reads the constraint lines
        // and the tonnage from the dialog again, so both lists and the field must show the new
        // values first.
        constraintBinder_->ShowLoaded(constraints_.Load(ConstraintsOf(parameters_)));
        tonnageBinder_->ShowLoaded(tonnage_.Load(parameters_.tonnageConstraints));
        mode_->ShowTonnage(parameters_.tonnage);
    });
    QtUserInterface errors(this);
    PressOptimize(this, messages_, errors, parameters_, beforePress, steps);
}

void COptimizeAdditives::accept() {
    if (StoreRequest())
        QDialog::accept();
}

void RunOptimizeClinkerCommand(CKalveraDoc& doc, QtUserInterface& ui, QWidget* parent) {
    // A copy, so that the free lime set here does not reach the document.
    ClinkerProcessParameters process = doc.process;
    // The free lime of the current chemistry is the one the clinker's C3S and C2S are computed with.
    process.freeLime = CurrentFreeLime();
    // process is passed on between the parameters and the parent, which is the order the dialog's
    // constructor takes them in.
    RunParametersDialog<COptimizeAdditives>(doc, &CKalveraDoc::clinkerParameters, ui, parent, process);
}

} // namespace kalvera
