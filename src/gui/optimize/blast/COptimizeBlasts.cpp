/*
 * Runs the blast optimization dialog: a list of blasts filtered by a coordinate box, a constraint
 * list, an objective and an optional map, working on the dialog's own parameters_. FillSourceList
 * refills the list, listed_ and the map together, and selected rows are turned back into names
 * through listed_. Optimize stores the request, hands the read, solve and show steps to
 * PressOptimize, and keeps the tonnes taken in lastTaken_ for the map. The first program goes to a
 * debug file on a thread that is joined before another starts and when the dialog is destroyed.
 */
#include "optimize/blast/COptimizeBlasts.h"
#include "database/Transaction.h"
#include "optimize/ExplainResults.h"
#include "optimize/blast/BlastSigmas.h"
#include "optimize/chart/BlendChart.h"

#include "ui_COptimizeBlasts.h"
#include "widgets/CoordinateFields.h"
#include "widgets/HandlerGuard.h"
#include "widgets/HelpDialog.h"
#include "widgets/ListSelection.h"
#include "widgets/NumberField.h"

#include "combine/WorkingCopy.h"
#include "database/CBlastrecords.h"
#include "database/Database.h"
#include "database/DatabaseError.h"
#include "map/CQuarryMap.h"
#include "map/QuarryMapView.h"
#include "optimize/OptimizationBinders.h"
#include "optimize/OptimizationMode.h"
#include "optimize/OptimizePress.h"
#include "optimize/blast/BlastOptimizationDialogRules.h"
#include "optimize/blast/CBlastOptResults.h"
#include "project/CKalveraDoc.h"
#include "project/ParameterRequests.h"
#include "widgets/DebugFilePath.h"
#include "widgets/EnterKey.h"
#include "widgets/QtUserInterface.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLocale>
#include <QPainter>
#include <QPixmap>
#include <QPolygon>

#include <cmath>
#include <map>
#include <unordered_set>
#include <utility>

namespace kalvera {

namespace {

QString ToQt(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

QIcon ExtentsIcon() {
    QPixmap pixmap(21, 21);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    // Without antialiasing the one-pixel shafts stay sharp; pixel 10 is the centre of the 21 x 21
    // grid.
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
    return DebugFilePath(QStringLiteral("kalvera-blast-optimization.txt"));
}

COptimizeBlasts::COptimizeBlasts(Database& db, QtUserInterface& ui, const COptimizationParameters& parameters,
                                 QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::COptimizeBlasts>()), db_(db), messages_(ui),
      parameters_(parameters), debugFilePath_(DefaultDebugFilePath()) {
    ui_->setupUi(this);
    InstallDialogHelp(this, QStringLiteral("blast-optimization.html"));
    // Enter after the last bound of a constraint adds it.
    SetEnterAction(ui_->maxEdit, ui_->addButton);
    ui_->extentsButton->setIcon(ExtentsIcon());

    std::vector<std::string> optimizeLabels;
    for (int e = 0; e < kOptimizeElementCount; ++e)
        optimizeLabels.emplace_back(ElementLabel(e));
    mode_ = new ModeElementBinder(ModeElementBinder::WidgetsOf(*ui_), kModeListSize, optimizeLabels, this);
    // mode_ is created first because the selection callback dereferences it. The other callback
    // copies the constraints into parameters_, which keeps the stored request in step with the
    // list.
    constraintBinder_ = new ConstraintListBinder(
        constraints_, ConstraintListBinder::WidgetsOf(*ui_), messages_, [this] { return mode_->Selection(); },
        [this] { StoreConstraints(constraints_.Constraints(), parameters_); }, this);

    // The stored box and filter; the coordinate fields follow the check box.
    box_ = std::make_unique<CoordinateFields>(
        ui_->filterCheck, std::array<QLineEdit*, 6>{ui_->eastMinEdit, ui_->eastMaxEdit, ui_->northMinEdit,
                                                    ui_->northMaxEdit, ui_->elevMinEdit, ui_->elevMaxEdit});
    box_->Show(BoxOf(parameters_));
    box_->ShowFilter(parameters_.filter != 0);

    Guarded(this, [this] { FillSourceList(); });

    constraintBinder_->ShowLoaded(constraints_.Load(ConstraintsOf(parameters_)));
    mode_->Show(StoredModeOf(parameters_), StoredElementOf(parameters_), parameters_.target,
                parameters_.tonnage);

    connect(ui_->filterCheck, &QCheckBox::toggled, this, [this] { box_->UpdateEnabled(); });
    // Each selection change reads the selected blasts again for the total, hence the guard, and
    // passes the names to an open map. Code that changes many rows at once blocks this signal and
    // updates the total itself.
    connect(ui_->sourceList, &QListWidget::itemSelectionChanged, this, [this] {
        Guarded(this, [this] { UpdateRunningTotal(); });
        if (map_)
            map_->Map().SetSelectedNames(SelectedNames());
    });
    connect(ui_->mapButton, &QPushButton::clicked, this, &COptimizeBlasts::OnMap);
    connect(ui_->refreshButton, &QPushButton::clicked, this, &COptimizeBlasts::OnRefresh);
    connect(ui_->extentsButton, &QToolButton::clicked, this, &COptimizeBlasts::OnExtents);
    connect(ui_->viewSourceButton, &QPushButton::clicked, this, &COptimizeBlasts::OnViewSource);
    connect(ui_->optimizeButton, &QPushButton::clicked, this, &COptimizeBlasts::OnOptimize);
    connect(ui_->buttonBox, &QDialogButtonBox::accepted, this, &COptimizeBlasts::accept);
    connect(ui_->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

COptimizeBlasts::~COptimizeBlasts() {
    // Destroying a std::thread that is still joinable ends the program, so closing the dialog
    // waits for the writer.
    FinishDebugFile();
}

void COptimizeBlasts::FinishDebugFile() {
    // False before the first run and after a join, so the call may be repeated.
    if (debugWriter_.joinable())
        debugWriter_.join();
}

// Writes the program in the background. The previous writer is joined first, because assigning to
// a joinable std::thread ends the program and two writers would share one path. An empty path or a
// program without columns writes nothing.
void COptimizeBlasts::StartDebugFile(const LinearProgram& program) {
    FinishDebugFile();
    if (debugFilePath_.empty() || program.columns == 0)
        return;
    // A debug file is an aid only: one that cannot be written is left out, as before.
    debugWriter_ = std::thread([program, path = debugFilePath_] {
        // The thread works on its own copies of the program and the path, so the run may be gone
        // before it finishes. An exception leaving a thread function would end the program, which
        // is why everything is caught.
        try {
            WriteProgramDebugFile(program, path);
        } catch (...) {
        }
    });
}

// Reads the names for the stored filter and box, not for the text in the fields, so a caller that
// wants the typed bounds calls ReadBox first. The selection it restores is parameters_.selected; a
// caller that wants to keep the rows selected now must save and reselect them, as OnMapBoxDrawn
// does.
void COptimizeBlasts::FillSourceList() {
    const std::vector<std::string> names = ListBlastNames(db_, parameters_.filter != 0, BoxOf(parameters_));
    {
        // The selection slot looks rows up in listed_, so it must not run while the widget and
        // listed_ are out of step. The blocker ends with this scope, and the total and the map are
        // updated once after it.
        const QSignalBlocker blocker(ui_->sourceList);
        ui_->sourceList->clear();
        QStringList texts;
        texts.reserve(static_cast<qsizetype>(names.size()));
        for (const std::string& name : names)
            texts.append(ToQt(name));
        ui_->sourceList->addItems(texts);
        FitUniformItems(*ui_->sourceList);
        listed_ = names;
        SetSelectedRows(*ui_->sourceList, RestoreSelection(names, parameters_.selected));
    }
    ui_->blastsLabel->setText(ToQt(BlastListLabel(names.size(), CountBlasts(db_))));
    UpdateRunningTotal();
    UpdateMap();
}

// Row n of the widget must be listed_[n], which FillSourceList ensures by replacing both under one
// blocker; the index is not checked here.
std::vector<std::string> COptimizeBlasts::SelectedNames() const {
    std::vector<std::string> names;
    for (int row : SelectedRows(*ui_->sourceList))
        names.push_back(listed_[static_cast<size_t>(row)]);
    return names;
}

// Reads the selected blasts from the database on every call, so the total also follows tonnes
// changed by a save. It is called inside a guard, which shows a failed read.
void COptimizeBlasts::UpdateRunningTotal() {
    const QString total = ToQt(RunningTotalText(ReadSelectedBlasts(db_, SelectedNames())));
    ui_->runningTotal->setText(total);
    // The tonnage leads the line: show its start, and the whole line where it is longer than the field.
    ui_->runningTotal->setCursorPosition(0);
    ui_->runningTotal->setToolTip(total);
}

// Moves the typed box into parameters_, where FillSourceList and UpdateMap look for it. On false
// the callers stop, so the list is not refilled and OK does not close the dialog.
bool COptimizeBlasts::ReadBox() {
    return box_->ReadInto(messages_, parameters_);
}

void COptimizeBlasts::OnRefresh() {
    if (ReadBox())
        Guarded(this, [this] { FillSourceList(); });
}

// Puts the extents read from the database into parameters_ and the fields alike. The list is not
// refilled here; that takes Refresh.
void COptimizeBlasts::OnExtents() {
    if (!ReadBox())
        return;
    Guarded(this, [this] {
        const CoordinateBox box = BlastExtents(db_);
        StoreBox(box, parameters_);
        box_->Show(box);
    });
}

void COptimizeBlasts::OnViewSource() {
    CBlastrecords::Options options;
    options.readOnly = true;
    options.names = SelectedNames();
    if (options.names.empty())
        return;
    QtUserInterface errors(this);
    ViewSourceRecords<CBlastrecords>(this, db_, messages_, errors, options);
}

void COptimizeBlasts::OnMap() {
    // Closing the map deletes it and the QPointer turns null, so the next press builds a new one;
    // a map that is still open is only brought to the front.
    if (!map_) {
        map_ = new CQuarryMap(db_, messages_, this);
        map_->setAttribute(Qt::WA_DeleteOnClose);
        map_->EnableBoxDrawing(true);
        connect(map_, &CQuarryMap::picked, this, &COptimizeBlasts::OnMapPicked);
        connect(map_, &CQuarryMap::boxDrawn, this, &COptimizeBlasts::OnMapBoxDrawn);
        // List, selection, box and the last run's tonnes go in before Fit, which sets the view
        // from what the map then shows.
        UpdateMap();
        map_->Map().SetTaken(lastTaken_);
        map_->Map().Fit();
    }
    map_->show();
    map_->raise();
    map_->activateWindow();
}

void COptimizeBlasts::UpdateMap() {
    if (!map_)
        return;
    QuarryMapView& map = map_->Map();
    map.SetListNames(listed_);
    map.SetSelectedNames(SelectedNames());
    // Whether the box is drawn follows the check box, but its bounds come from parameters_, so
    // newly typed numbers count only after ReadBox.
    const CoordinateBox box = BoxOf(parameters_);
    map.SetBox(box_->FilterOn()
                   ? std::optional<MapRect>({box.eastMin, box.eastMax, box.northMin, box.northMax})
                   : std::nullopt);
}

// Selects exactly the listed blasts of those names in one change of the list's selection.
void COptimizeBlasts::SelectListedNames(const std::vector<std::string>& names) {
    // Names that are not listed are dropped, so fewer rows than names may end up selected. The set
    // makes each row a single lookup, which matters for a large pick in a long list.
    const std::unordered_set<std::string> picked(names.begin(), names.end());
    std::vector<int> rows;
    for (size_t row = 0; row < listed_.size(); ++row)
        if (picked.contains(listed_[row]))
            rows.push_back(static_cast<int>(row));
    // With the signal blocked, the running total is left to the caller.
    const QSignalBlocker blocker(ui_->sourceList);
    SetSelectedRows(*ui_->sourceList, rows);
}

void COptimizeBlasts::OnMapPicked(const std::vector<std::string>& names) {
    SelectListedNames(names);
    // One repaint of the list and one running total for the whole pick.
    ui_->sourceList->viewport()->update();
    Guarded(this, [this] { UpdateRunningTotal(); });
}

// Turns a box drawn on the map into typed bounds with the filter on, then refills the list from
// them as Refresh does.
void COptimizeBlasts::OnMapBoxDrawn(const MapRect& box) {
    if (!map_)
        return;
    // Widened to the decimetre so that a blast on the drawn edge stays inside the typed box.
    auto down = [](double v) { return std::floor(v * 10.0) / 10.0; };
    // Both round outwards, for negative values too: down(1234.56) is 1234.5 and up(1234.51) is
    // 1234.6, while -3.14 becomes -3.2 and -3.1.
    auto up = [](double v) { return std::ceil(v * 10.0) / 10.0; };
    // The elevation bounds follow the blasts inside the drawn box: bounds left from before (or never set
    // while the filter was off) would otherwise empty the list.
    std::optional<ElevationRange> before;
    const std::optional<double> typedMin = ParseDouble(ui_->elevMinEdit->text()),
                                typedMax = ParseDouble(ui_->elevMaxEdit->text());
    // With the filter off, or with a bound that is not a number, no earlier range is passed on.
    if (box_->FilterOn() && typedMin && typedMax)
        before = ElevationRange{*typedMin, *typedMax};
    // Saved before the fill, which restores the stored request's selection instead.
    const std::vector<std::string> kept = SelectedNames();
    const std::optional<ElevationRange> elevations =
        ElevationsInBox(map_->Map().Blasts(), box, map_->Map().Elevation(), before);
    ui_->eastMinEdit->setText(FormatDouble(down(box.eastMin)));
    ui_->eastMaxEdit->setText(FormatDouble(up(box.eastMax)));
    ui_->northMinEdit->setText(FormatDouble(down(box.northMin)));
    ui_->northMaxEdit->setText(FormatDouble(up(box.northMax)));
    // Without a range the elevation fields keep their text, and ReadBox decides whether it will
    // do.
    if (elevations) {
        ui_->elevMinEdit->setText(FormatDouble(down(elevations->min)));
        ui_->elevMaxEdit->setText(FormatDouble(up(elevations->max)));
    }
    // Must precede the fill, because UpdateMap draws the box only while the filter is on.
    box_->ShowFilter(true);
    if (!ReadBox())
        return;
    Guarded(this, [this, &kept] {
        FillSourceList();
        // The blasts picked before that lie inside stay picked.
        SelectListedNames(kept);
        // FillSourceList computed these for the stored selection, and the reselection ran with its
        // signal blocked, so both are brought up to date again.
        UpdateRunningTotal();
        UpdateMap();
    });
    // The view moves to what the box now shows.
    map_->Map().Fit();
}

// Stores the request and builds the steps that PressOptimize calls. Several lambdas refer to
// locals such as lines and debugFileStarted; this holds because PressOptimize returns only after
// the run and its dialogs have ended.
void COptimizeBlasts::OnOptimize() {
    // Read before anything is stored, so a refused number leaves parameters_ as it was.
    const std::optional<ModeElementBinder::Numbers> numbers = mode_->ReadNumbers(messages_);
    if (!numbers)
        return;
    BlastOptimizeFields fields;
    fields.modeListPosition = ListPositionOf(mode_->Mode());
    fields.element = mode_->ElementText();
    fields.target = numbers->target;
    fields.tonnage = numbers->tonnage;
    fields.selected = SelectedNames();
    // Stored before anything is checked: the last request is kept whatever its outcome, unless the
    // user cancels the run, which leaves everything as before the press.
    const COptimizationParameters beforePress = parameters_;
    StoreOptimizeFields(fields, parameters_);

    const std::vector<std::string> lines = constraints_.Lines();
    OptimizePressSteps<BlastOptimizeOutcome, BlastOptimizationRun> steps;
    steps.read = [this] { return ReadBlastsToOptimize(db_, parameters_.selected); };
    // Fewer than two blasts end the press before the solve.
    steps.settled = [](BlastOptimizeOutcome& read) -> std::optional<BlastOptimizationRun> {
        // A message from the read is already the outcome: the run is moved out, since read is not
        // used again, and goes through the same outcome handling as a solved one.
        if (read.run.result.message)
            return std::move(read.run);
        return std::nullopt;
    };
    steps.label = [](const BlastOptimizeOutcome& read) {
        return tr("Optimizing %n blasts...", nullptr, static_cast<int>(read.blasts.size()));
    };
    // The debug file is written once the run has ended, beside the results dialog, not before the solve.
    steps.solve = [this, &lines](BlastOptimizeOutcome& read, const std::atomic<bool>& cancel) {
        // Reads parameters_ off the user-interface thread, so nothing may change them until the
        // solve has returned.
        return OptimizeBlasts(RequestOf(parameters_), read.blasts, lines, {}, &cancel);
    };
    bool debugFileStarted = false;
    // Called from both showResults and after; std::exchange lets only the first call of a press
    // through, so the file is started once with or without a results dialog.
    const auto startDebugFile = [this, &debugFileStarted](const BlastOptimizationRun& run) {
        if (!std::exchange(debugFileStarted, true))
            StartDebugFile(run.result.programs.p1);
    };
    steps.showResults = [this, startDebugFile](const BlastOptimizationRun& run) {
        startDebugFile(run);
        CBlastOptResults results(db_, run.report,
                                 {parameters_.selected, run.result.tonnes, run.result.blend.values}, this);
        // tonnes[i] belongs to selected[i], and the shorter of the two ends the loop. Blasts A, B
        // and C with 500, 0 and 120 tonnes leave A at 500 and C at 120; B gets no entry.
        lastTaken_.clear();
        for (size_t i = 0; i < parameters_.selected.size() && i < run.result.tonnes.size(); ++i)
            if (run.result.tonnes[i] > 0.0)
                lastTaken_[parameters_.selected[i]] = run.result.tonnes[i];
        if (map_)
            map_->Map().SetTaken(lastTaken_);
        results.SetChart(BlastChart(RequestOf(parameters_), run.result));
        results.SetExplanation(ExplainResults(run.Outcome(), DefaultElementLabel, [this] {
            const ReadTransaction read(db_);
            return ReadBlastSigmas(db_, parameters_.selected);
        }));
        results.exec();
    };
    steps.after = [this, startDebugFile](const BlastOptimizationRun& run, const RunOutcome& outcome) {
        startDebugFile(run); // a run without results dialog
        // A run that ended in a message has no tonnes to draw, so those of an earlier run go as
        // well. A cancelled run does not get here and keeps them.
        if (outcome.message) {
            lastTaken_.clear();
            if (map_)
                map_->Map().SetTaken({});
        }
        // The results dialog may have taken tonnes out of the blasts.
        UpdateRunningTotal();
        if (map_)
            map_->Refresh();
    };
    // The planner presses "Optimize" again after applying a relaxation.
    OfferRelaxations(steps, parameters_, [this] {
        // The relaxed limits are already in parameters_. Without reloading, the next press would
        // take the old lines from constraints_ and the old tonnage from its field.
        constraintBinder_->ShowLoaded(constraints_.Load(ConstraintsOf(parameters_)));
        mode_->ShowTonnage(parameters_.tonnage);
    });
    QtUserInterface errors(this);
    PressOptimize(this, messages_, errors, parameters_, beforePress, steps);
}

// Closes only when the numbers and the box are accepted and the temporary blast has been emptied;
// otherwise the dialog stays open. A refused number skips ReadBox, so the box is not examined as
// well.
void COptimizeBlasts::accept() {
    const std::optional<ModeElementBinder::Numbers> numbers = mode_->ReadNumbers(messages_);
    if (!numbers || !ReadBox())
        return;
    mode_->Store(*numbers, parameters_);
    if (Guarded(this, [this] { EmptyTempBlast(db_); }))
        QDialog::accept();
}

void RunOptimizeBlastsCommand(CKalveraDoc& doc, QtUserInterface& ui, QWidget* parent) {
    // The member pointer selects which of the document's parameters are copied in and, on OK,
    // written back.
    RunParametersDialog<COptimizeBlasts>(doc, &CKalveraDoc::blastParameters, ui, parent);
}

} // namespace kalvera
