/*
 * Searches for pairs of blasts that fit a target and restrictions, and takes chosen pairs out of a
 * working copy of the blasts. OnCombine reads the fields, runs the analysis off the window's
 * thread into a report file, shows the results and takes the chosen pair from copy_, advancing
 * period_. The working copy is written back only by OnUpdateBlastTable. The settings live in
 * parameters_, a copy that the target buttons, Refresh and OK change and that reaches the document
 * only when the dialog is accepted.
 */
#include "combine/CCombineBlasts.h"
#include "ui_CCombineBlasts.h"
#include "widgets/HelpDialog.h"

#include "combine/CCombineResults.h"
#include "combine/CombineBlasts.h"
#include "database/CBlastrecords.h"
#include "database/Database.h"
#include "optimize/OptimizationRunner.h"
#include "project/CKalveraDoc.h"
#include "widgets/CoordinateFields.h"
#include "widgets/HandlerGuard.h"
#include "widgets/ListSelection.h"
#include "widgets/NumberField.h"
#include "widgets/QtUserInterface.h"
#include "widgets/ReportFile.h"
#include "widgets/WaitCursor.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

namespace kalvera {

namespace {

QString ToQt(const std::string& text) {
    return QString::fromStdString(text);
}

// LineElement takes the label back out of this text, so the single space before the equals sign is
// part of the format. Text beyond 127 characters is cut off.
std::string TargetLine(const std::string& label, double value) {
    char line[128];
    std::snprintf(line, sizeof line, "%s = %.2lf", label.c_str(), value);
    return line;
}

// The element of a target line: the text before its first "=", without the last character.
QString LineElement(const QString& line) {
    // For "SiO2 = 21.50" the text before the sign is "SiO2 " and dropping its last character gives
    // "SiO2". A line without the sign just loses its last character.
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    const QString before = equals < 0 ? line : line.left(equals);
    return before.left(before.size() - 1);
}

// Entry number and element number are the same, and ChosenElement and the target methods rely on
// it: these lists must not be sorted or given extra entries in front.
void FillElementList(QComboBox* list, int count) {
    for (int e = 0; e < count; ++e)
        list->addItem(ToQt(std::string(ElementLabel(e))));
}

// Without an element the list shows neither an entry nor a text, so a stored name that matches
// nothing does not pass for the first element.
void ChooseElement(QComboBox* list, std::optional<int> element) {
    list->setCurrentIndex(element.value_or(-1));
    if (!element)
        list->setEditText(QString());
}

// The widgets exist before the members that hold them are made.
std::unique_ptr<Ui::CCombineBlasts> SetUpUi(QDialog* dialog) {
    auto ui = std::make_unique<Ui::CCombineBlasts>();
    ui->setupUi(dialog);
    InstallDialogHelp(dialog, QStringLiteral("combination.html"));
    return ui;
}

std::string LabelOf(const QComboBox* list) {
    return list->currentText().toStdString();
}

} // namespace

std::optional<int> ChosenElement(const QComboBox* list) {
    // The search goes by the shown text rather than the current index, because the user can type
    // into the list. Case counts: "sio2" does not find "SiO2" and gives nullopt.
    const int found = list->findText(list->currentText(), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (found < 0)
        return std::nullopt;
    return found;
}

CCombineBlasts::CCombineBlasts(Database& db, QtUserInterface& ui, const CCombinationParameters& parameters,
                               QWidget* parent)
    : QDialog(parent), ui_(SetUpUi(this)), db_(db), messages_(ui), parameters_(parameters),
      box_(ui_->filterCheck, {ui_->eastMinEdit, ui_->eastMaxEdit, ui_->northMinEdit, ui_->northMaxEdit,
                              ui_->elevMinEdit, ui_->elevMaxEdit}) {
    for (QComboBox* list : {ui_->chemistryList, ui_->combinedElementList, ui_->inventoryElementList,
                            ui_->combinedClosestList, ui_->inventoryClosestList})
        FillElementList(list, kOptimizeElementCount);
    FillElementList(ui_->stdList, kStdElementCount);
    auto* classification = new QButtonGroup(this);
    // The button ids are the stored ranking values, the same numbers that Ranking() returns.
    classification->addButton(ui_->combinedClosestRadio, 0);
    classification->addButton(ui_->inventoryClosestRadio, 1);
    classification->addButton(ui_->stdRadio, 2);

    // The stored box and filter; the coordinate fields follow the check box.
    box_.Show(BoxOf(parameters_));
    box_.ShowFilter(parameters_.filter != 0);

    // If making the working copy throws, copy_ stays empty. OnCombine and OnUpdateBlastTable then
    // do nothing, and MayClose has nothing to ask about.
    Guarded(this, [this] {
        WaitCursor wait;
        copy_.emplace(db_);
        FillSourceList(true);
    });

    FillTargetList();
    ui_->tonnageEdit->setText(FormatDouble(parameters_.tonnage));

    ui_->quantityCheck->setChecked(parameters_.quantityOn != 0);
    ui_->quantityEdit->setText(FormatDouble(parameters_.quantityPercent));
    ui_->costCheck->setChecked(parameters_.costOn != 0);
    ui_->costEdit->setText(FormatDouble(parameters_.costPercent));
    ui_->combinedCheck->setChecked(parameters_.combinedOn != 0);
    ui_->combinedMinEdit->setText(FormatFloat(parameters_.combinedMin));
    ui_->combinedMaxEdit->setText(FormatFloat(parameters_.combinedMax));
    ChooseElement(ui_->combinedElementList,
                  FindElementByPrefix(parameters_.combinedElement, kOptimizeElementCount));
    ui_->inventoryCheck->setChecked(parameters_.inventoryOn != 0);
    ui_->inventoryMinEdit->setText(FormatFloat(parameters_.inventoryMin));
    ui_->inventoryMaxEdit->setText(FormatFloat(parameters_.inventoryMax));
    ChooseElement(ui_->inventoryElementList,
                  FindElementByPrefix(parameters_.inventoryElement, kOptimizeElementCount));

    // A stored ranking outside 0 to 2 becomes 0, because button() returns null for an id the group
    // does not have.
    const int ranking = parameters_.ranking >= 0 && parameters_.ranking <= 2 ? parameters_.ranking : 0;
    classification->button(ranking)->setChecked(true);
    ui_->combinedClosestEdit->setText(FormatFloat(parameters_.combinedClosestValue));
    ui_->inventoryClosestEdit->setText(FormatFloat(parameters_.inventoryClosestValue));
    ChooseElement(ui_->stdList, FindElementByLabel(parameters_.stdElement, kStdElementCount));
    ChooseElement(ui_->combinedClosestList,
                  FindElementByLabel(parameters_.combinedClosestElement, kOptimizeElementCount));
    ChooseElement(ui_->inventoryClosestList,
                  FindElementByLabel(parameters_.inventoryClosestElement, kOptimizeElementCount));
    // Setting a check box or radio button from code does not emit clicked, so the enabled states
    // are set here once by hand.
    UpdateRestrictionFields();
    UpdateClassificationFields();

    connect(ui_->filterCheck, &QCheckBox::clicked, this, [this] { box_.UpdateEnabled(); });
    for (QCheckBox* check : {ui_->quantityCheck, ui_->costCheck, ui_->combinedCheck, ui_->inventoryCheck})
        connect(check, &QCheckBox::clicked, this, [this] { UpdateRestrictionFields(); });
    connect(classification, &QButtonGroup::idClicked, this, [this] { UpdateClassificationFields(); });
    connect(ui_->refreshButton, &QPushButton::clicked, this, &CCombineBlasts::OnRefresh);
    connect(ui_->viewSourceButton, &QPushButton::clicked, this, &CCombineBlasts::OnViewSource);
    connect(ui_->setButton, &QPushButton::clicked, this, &CCombineBlasts::OnSet);
    connect(ui_->modifyButton, &QPushButton::clicked, this, &CCombineBlasts::OnModify);
    connect(ui_->removeButton, &QPushButton::clicked, this, &CCombineBlasts::OnRemove);
    connect(ui_->targetList, &QListWidget::itemClicked, this, [this] { OnTargetSelected(); });
    connect(ui_->combineButton, &QPushButton::clicked, this, &CCombineBlasts::OnCombine);
    connect(ui_->updateTableButton, &QPushButton::clicked, this, &CCombineBlasts::OnUpdateBlastTable);
    connect(ui_->buttonBox, &QDialogButtonBox::accepted, this, &CCombineBlasts::accept);
    connect(ui_->buttonBox, &QDialogButtonBox::rejected, this, &CCombineBlasts::reject);
}

CCombineBlasts::~CCombineBlasts() = default;

// Lists the names that fit the box and filter held in parameters_ and selects again those of the
// last analysis. The positiveOnly flag is passed on to the name query: true when the dialog opens,
// false on Refresh.
void CCombineBlasts::FillSourceList(bool positiveOnly) {
    const std::vector<std::string> names =
        ListWorkingCopyNames(db_, parameters_.filter != 0, BoxOf(parameters_), positiveOnly);
    ui_->sourceList->clear();
    // A name can stand in several rows, and all of them are selected. For the rows A, B, A and the
    // stored names A, A, C, the map gives A rows 0 and 2; the collected 0, 2, 0, 2 shrink to 0, 2
    // after sorting and unique, and C is passed over.
    std::unordered_map<std::string, std::vector<int>> rowsOf;
    for (const std::string& name : names) {
        rowsOf[name].push_back(ui_->sourceList->count());
        ui_->sourceList->addItem(ToQt(name));
    }
    // The selection of the last analysis, by exact text, set in one change: item by item a whole
    // quarry's selection takes most of a second.
    std::vector<int> rows;
    for (const std::string& name : parameters_.selected)
        if (const auto found = rowsOf.find(name); found != rowsOf.end())
            rows.insert(rows.end(), found->second.begin(), found->second.end());
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    SetSelectedRows(*ui_->sourceList, rows);
}

// Shows the first element whose flag is 1 as the single target line and sets the fields to match.
// With no target the value field shows zero and the element list its first entry.
void CCombineBlasts::FillTargetList() {
    ui_->targetList->clear();
    std::optional<int> target;
    for (int e = 0; e < kElementCount; ++e) {
        // A reference, so that clearing an odd flag changes parameters_ itself. With the flags 0,
        // 2, 1 the second becomes 0 and the third element is shown.
        int& set = parameters_.targetSet[static_cast<size_t>(e)];
        if (set == 0)
            continue;
        if (set != 1) {
            set = 0;
            continue;
        }
        if (!target) {
            target = e;
            ui_->targetList->addItem(ToQt(TargetLine(parameters_.targetLabel[static_cast<size_t>(e)],
                                                     parameters_.targetValue[static_cast<size_t>(e)])));
        }
    }
    const double value = target ? parameters_.targetValue[static_cast<size_t>(*target)] : 0.0;
    ui_->targetEdit->setText(FormatFloat(static_cast<float>(value)));
    if (target) {
        ui_->targetList->setCurrentRow(0);
        const int found = ui_->chemistryList->findText(LineElement(ui_->targetList->item(0)->text()),
                                                       Qt::MatchExactly | Qt::MatchCaseSensitive);
        // A stored label that the element list does not hold falls back to the first entry.
        ui_->chemistryList->setCurrentIndex(found >= 0 ? found : 0);
    } else {
        ui_->targetList->setCurrentRow(-1);
        ui_->chemistryList->setCurrentIndex(0);
    }
}

// Disabled fields keep their text, and ReadSetup still reads them, so the figures of a restriction
// that is switched off are stored on OK and come back the next time.
void CCombineBlasts::UpdateRestrictionFields() {
    ui_->quantityEdit->setEnabled(ui_->quantityCheck->isChecked());
    ui_->costEdit->setEnabled(ui_->costCheck->isChecked());
    const bool combined = ui_->combinedCheck->isChecked();
    for (QWidget* field :
         {static_cast<QWidget*>(ui_->combinedMinEdit), static_cast<QWidget*>(ui_->combinedMaxEdit),
          static_cast<QWidget*>(ui_->combinedElementList)})
        field->setEnabled(combined);
    const bool inventory = ui_->inventoryCheck->isChecked();
    for (QWidget* field :
         {static_cast<QWidget*>(ui_->inventoryMinEdit), static_cast<QWidget*>(ui_->inventoryMaxEdit),
          static_cast<QWidget*>(ui_->inventoryElementList)})
        field->setEnabled(inventory);
}

int CCombineBlasts::Ranking() const {
    if (ui_->inventoryClosestRadio->isChecked())
        return 1;
    if (ui_->stdRadio->isChecked())
        return 2;
    // The combined ranking is also the answer when no radio button is checked.
    return 0;
}

void CCombineBlasts::UpdateClassificationFields() {
    const int ranking = Ranking();
    ui_->combinedClosestList->setEnabled(ranking == 0);
    ui_->combinedClosestEdit->setEnabled(ranking == 0);
    ui_->inventoryClosestList->setEnabled(ranking == 1);
    ui_->inventoryClosestEdit->setEnabled(ranking == 1);
    ui_->stdList->setEnabled(ranking == 2);
}

// Walks the rows so that the names come in list order; a name selected in two rows is given twice.
std::vector<std::string> CCombineBlasts::SelectedNames() const {
    std::vector<std::string> names;
    for (int row = 0; row < ui_->sourceList->count(); ++row)
        if (ui_->sourceList->item(row)->isSelected())
            names.push_back(ui_->sourceList->item(row)->text().toStdString());
    return names;
}

// Collects the dialog's state into a setup of its own and changes no member, so a refusal leaves
// nothing half stored. The fields are checked in the order of the two tables below, and the first
// one that holds no number ends the reading.
std::optional<CombinationSetup> CCombineBlasts::ReadSetup() {
    CombinationSetup s;
    const std::pair<QLineEdit*, double*> doubles[] = {{ui_->tonnageEdit, &s.tonnage},
                                                      {ui_->quantityEdit, &s.quantityPercent},
                                                      {ui_->costEdit, &s.costPercent}};
    for (const auto& [field, value] : doubles) {
        const std::optional<double> number = ReadDoubleField(messages_, field);
        if (!number)
            return std::nullopt;
        *value = *number;
    }
    const std::pair<QLineEdit*, float*> floats[] = {{ui_->combinedMinEdit, &s.combinedMin},
                                                    {ui_->combinedMaxEdit, &s.combinedMax},
                                                    {ui_->inventoryMinEdit, &s.inventoryMin},
                                                    {ui_->inventoryMaxEdit, &s.inventoryMax},
                                                    {ui_->combinedClosestEdit, &s.combinedClosestValue},
                                                    {ui_->inventoryClosestEdit, &s.inventoryClosestValue}};
    for (const auto& [field, value] : floats) {
        const std::optional<float> number = ParseFloat(field->text());
        if (!number) {
            RefuseField(messages_, field, kEnterNumber);
            return std::nullopt;
        }
        *value = *number;
    }
    // The target is the one the target list shows, held in the parameter copy.
    s.targetElement = FirstTarget(parameters_);
    if (s.targetElement) {
        s.targetValue = parameters_.targetValue[static_cast<size_t>(*s.targetElement)];
        s.targetLabel = parameters_.targetLabel[static_cast<size_t>(*s.targetElement)];
    }
    s.quantityOn = ui_->quantityCheck->isChecked();
    s.costOn = ui_->costCheck->isChecked();
    s.combinedOn = ui_->combinedCheck->isChecked();
    // An element text that is not in its list refuses nothing here: the element stays nullopt,
    // while the label next to it carries the text as typed.
    s.combinedElement = ChosenElement(ui_->combinedElementList);
    s.combinedLabel = LabelOf(ui_->combinedElementList);
    s.inventoryOn = ui_->inventoryCheck->isChecked();
    s.inventoryElement = ChosenElement(ui_->inventoryElementList);
    s.inventoryLabel = LabelOf(ui_->inventoryElementList);
    s.ranking = Ranking();
    s.combinedClosestElement = ChosenElement(ui_->combinedClosestList);
    s.combinedClosestLabel = LabelOf(ui_->combinedClosestList);
    s.inventoryClosestElement = ChosenElement(ui_->inventoryClosestList);
    s.inventoryClosestLabel = LabelOf(ui_->inventoryClosestList);
    s.stdElement = ChosenElement(ui_->stdList);
    s.stdLabel = LabelOf(ui_->stdList);
    return s;
}

void CCombineBlasts::OnRefresh() {
    // FillSourceList takes the box and filter from parameters_, so the fields have to be read into
    // it first. If that fails, the list stays as it was.
    if (box_.ReadInto(messages_, parameters_))
        Guarded(this, [this] { FillSourceList(false); });
}

void CCombineBlasts::OnViewSource() {
    CBlastrecords::Options options;
    options.readOnly = true;
    options.names = SelectedNames();
    options.temporaryTable = true;
    if (options.names.empty())
        return;
    Guarded(this, [&] {
        CBlastrecords view(db_, messages_, options, this);
        view.exec();
    });
}

void CCombineBlasts::RefuseTypedElement(QComboBox* list) {
    // A typed text that names no entry chooses nothing: without a word the button would seem broken.
    messages_.WarnPlain(QStringLiteral("\"%1\" is not in the element list. Choose an element of the list.")
                            .arg(list->currentText()));
    list->setFocus();
    // lineEdit() is null for a list that is not editable.
    if (QLineEdit* edit = list->lineEdit())
        edit->selectAll();
}

// Flag, value and label in parameters_ and the line in the list change together here, because
// ReadSetup takes the target from parameters_ and not from the list. The number is checked before
// anything else, so a bad one is refused even when a target is already there.
void CCombineBlasts::OnSet() {
    const std::optional<float> value = ParseFloat(ui_->targetEdit->text());
    if (!value) {
        RefuseField(messages_, ui_->targetEdit, kEnterNumber);
        return;
    }
    // One target only: with a line already there, Set does nothing.
    if (ui_->targetList->count() > 0)
        return;
    const std::optional<int> e = ChosenElement(ui_->chemistryList);
    if (!e) {
        RefuseTypedElement(ui_->chemistryList);
        return;
    }
    const size_t i = static_cast<size_t>(*e);
    parameters_.targetValue[i] = *value;
    parameters_.targetSet[i] = 1;
    parameters_.targetLabel[i] = LabelOf(ui_->chemistryList);
    // The new line is not selected, and OnModify and OnRemove act only on a selected line.
    ui_->targetList->addItem(ToQt(TargetLine(parameters_.targetLabel[i], parameters_.targetValue[i])));
}

void CCombineBlasts::OnModify() {
    const std::optional<float> value = ParseFloat(ui_->targetEdit->text());
    if (!value) {
        RefuseField(messages_, ui_->targetEdit, kEnterNumber);
        return;
    }
    QListWidgetItem* line = ui_->targetList->currentItem();
    if (!line || !line->isSelected())
        return;
    const std::optional<int> e = ChosenElement(ui_->chemistryList);
    if (!e) {
        RefuseTypedElement(ui_->chemistryList);
        return;
    }
    // The old element is found through the line's text, and its flag has to be cleared before the
    // new one is set. When only the value changes, old and new are the same element, and the
    // reverse order would leave it without a target.
    const int old =
        ui_->chemistryList->findText(LineElement(line->text()), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (old >= 0)
        parameters_.targetSet[static_cast<size_t>(old)] = 0;
    const size_t i = static_cast<size_t>(*e);
    parameters_.targetValue[i] = *value;
    parameters_.targetSet[i] = 1;
    parameters_.targetLabel[i] = LabelOf(ui_->chemistryList);
    line->setText(ToQt(TargetLine(parameters_.targetLabel[i], parameters_.targetValue[i])));
}

void CCombineBlasts::OnRemove() {
    QListWidgetItem* line = ui_->targetList->currentItem();
    if (!line || !line->isSelected())
        return;
    const int old =
        ui_->chemistryList->findText(LineElement(line->text()), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (old >= 0)
        parameters_.targetSet[static_cast<size_t>(old)] = 0;
    // takeItem gives the item up to the caller, so it is deleted here. Value and label stay in
    // parameters_; only the flag says that there is no target.
    delete ui_->targetList->takeItem(ui_->targetList->row(line));
}

void CCombineBlasts::OnTargetSelected() {
    QListWidgetItem* line = ui_->targetList->currentItem();
    if (!line)
        return;
    const int e =
        ui_->chemistryList->findText(LineElement(line->text()), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (e < 0)
        return;
    // The value comes from parameters_ because the line is rounded to two decimals: 21.456 reads
    // 21.46 there, and a following Modify would store the rounded figure.
    ui_->targetEdit->setText(
        FormatFloat(static_cast<float>(parameters_.targetValue[static_cast<size_t>(e)])));
    ui_->chemistryList->setCurrentIndex(e);
}

// One round of the session: prepare, analyse, show the results, take the chosen pair. Each early
// return comes before copy_->Take, so a refused, cancelled or empty run leaves the working copy,
// the source list and period_ as they were.
void CCombineBlasts::OnCombine() {
    const std::optional<CombinationSetup> setup = ReadSetup();
    if (!setup || !copy_)
        return;
    Guarded(this, [&] {
        PreparedCombination prepared;
        std::optional<ModelMessage> message;
        {
            // The inner block ends the wait cursor before a message box can appear.
            WaitCursor wait;
            message = PrepareCombination(db_, *setup, SelectedNames(), parameters_, prepared);
        }
        if (message) {
            messages_.Warn(message->id, message->args);
            return;
        }
        // The report goes into a file private to the user as it is formed: a whole quarry's runs to
        // hundreds of megabytes. The file goes with the results, or at once on every other way out.
        auto file = std::make_unique<ReportFile>();
        if (!file->Open()) {
            messages_.WarnPlain(
                tr("The report could not be written to a temporary file: %1").arg(file->ErrorString()));
            return;
        }
        // A quarry of a thousand blasts is half a million pairs: the analysis runs off this thread.
        // The count of pairs done until the results; Cancel at any time.
        OptimizationRunner::Progress count;
        count.countText = tr("%1 of %2 pairs analysed");
        // The analysis borrows the file, the prepared blasts, the setup and period_ by reference,
        // so none of them may change or go away before Run returns.
        std::optional<StreamedCombination> run = OptimizationRunner::Run(
            this, tr("Analysing blast combinations..."),
            [&](const std::atomic<bool>& cancel) {
                CombinationProgress progress;
                progress.cancel = &cancel;
                progress.report = [&count](std::int64_t done, std::int64_t total) {
                    count.total.store(total);
                    count.done.store(done);
                };
                return AnalyseIntoFile(*file, prepared, *setup, period_, progress);
            },
            &count);
        if (!run || run->outcome.cancelled)
            return; // cancelled: nothing changes, and the file goes with `file`
        if (!run->error.isEmpty()) {
            messages_.WarnPlain(
                tr("The report could not be written to a temporary file: %1").arg(run->error));
            return;
        }
        if (const std::optional<ModelMessage> none = NoCombinationMessage(run->outcome)) {
            messages_.Warn(none->id, none->args);
            return;
        }
        // The report file now belongs to the results dialog and `file` is null. The chosen pair is
        // found again from `run`, not from the report.
        CCombineResults results(std::move(file), period_, run->outcome.successCount,
                                run->outcome.best.position, this);
        results.exec();
        // A pair is taken only if the results dialog moved to a later period and a pair was
        // chosen. With period_ 3, a result of 3 changes nothing, while 4 with choice 0 takes the
        // first pair.
        if (results.Period() <= period_ || results.Chosen() < 0)
            return;
        const std::optional<CSuccessfulComb> taken = TakenPair(*run, prepared, *setup, results.Chosen());
        if (!taken)
            return;
        // Take returns the names whose rows must leave the source list. findItems gives a separate
        // list of pointers, so rows can be deleted while it is walked, and row() is asked anew for
        // each item because earlier removals shift the rows below.
        const std::vector<std::string> gone = copy_->Take(*taken);
        for (const std::string& name : gone)
            for (QListWidgetItem* item :
                 ui_->sourceList->findItems(ToQt(name), Qt::MatchExactly | Qt::MatchCaseSensitive))
                delete ui_->sourceList->takeItem(ui_->sourceList->row(item));
        // Advanced last, so that an exception from Take leaves the period unchanged.
        period_ = results.Period();
    });
}

// Streams the report text into the file piece by piece and keeps only every kKeptEvery-th
// successful pair in memory, from which TakenPair can find the others. On return the file is
// finished if the run succeeded and discarded otherwise.
StreamedCombination AnalyseIntoFile(ReportFile& file, const PreparedCombination& prepared,
                                    const CombinationSetup& setup, int period,
                                    const CombinationProgress& progress) {
    StreamedCombination run;
    CombinationOutput output;
    output.write = [&file](std::string_view piece) { file.Append(piece); };
    output.found = [&run](long position, int first, int second) {
        if (position % StreamedCombination::kKeptEvery == 0)
            run.kept.emplace_back(first, second);
    };
    try {
        run.outcome = AnalyseCombinations(prepared.blasts, setup, period, prepared.leftOut, progress, output);
    } catch (...) {
        // The file is dropped before the exception goes on, so no half-written report stays
        // behind.
        file.Discard();
        throw;
    }
    // Finish is called only for a run that was not cancelled and found something, so an error text
    // always belongs to such a run. Its failure leads to Discard below, like a cancelled or empty
    // run.
    if (!run.outcome.cancelled && run.outcome.successCount > 0 && !file.Finish())
        run.error = file.ErrorString();
    if (run.outcome.cancelled || run.outcome.successCount == 0 || !run.error.isEmpty())
        file.Discard();
    return run;
}

// Finds the pair at a position counted from 0, or nullopt when the position is out of range. It
// must get the same prepared blasts and setup as the run, since the kept pairs are numbers that
// mean nothing without them.
std::optional<CSuccessfulComb> TakenPair(const StreamedCombination& run, const PreparedCombination& prepared,
                                         const CombinationSetup& setup, long position) {
    if (position < 0 || position >= run.outcome.successCount)
        return std::nullopt;
    // Pairs that the outcome still holds are returned directly; the search from a kept pair is for
    // the rest.
    if (const std::optional<CSuccessfulComb> held = SuccessAt(run.outcome, position))
        return held;
    // If kKeptEvery were 100, position 250 would give mark 2, the pair kept at position 200, and
    // FindSuccessfulPair would get that pair with the remainder 50.
    const size_t mark = static_cast<size_t>(position / StreamedCombination::kKeptEvery);
    if (mark >= run.kept.size())
        return std::nullopt;
    const auto& [first, second] = run.kept[mark];
    return FindSuccessfulPair(prepared.blasts, setup, first, second,
                              position % StreamedCombination::kKeptEvery);
}

void CCombineBlasts::OnUpdateBlastTable() {
    if (!copy_ || !messages_.Ask(msg::UpdateBlastTable))
        return;
    // A refusal (a blast gone or holding less) is told by the save rule and writes nothing.
    Guarded(this, [this] {
        WaitCursor wait;
        copy_->WriteBack(messages_);
    });
}

// Asks only when the working copy holds takings that were not written back; without a copy or such
// takings the dialog may close at once. Both accept() and reject() go through here.
bool CCombineBlasts::MayClose() {
    return !copy_ || !copy_->HasUnwrittenTakings() || messages_.Ask(msg::CombinationNotWrittenBack);
}

void CCombineBlasts::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (!enter) {
        // QDialog turns Escape into reject(), so that key also passes MayClose.
        QDialog::keyPressEvent(event);
        return;
    }
    // Enter that a list or a field passes on would press OK and end the session; only Ctrl+Enter does.
    if (event->modifiers() & Qt::ControlModifier)
        accept();
    // Marks Enter as handled, so that it does not travel on to the parent widget.
    event->accept();
}

void CCombineBlasts::accept() {
    const std::optional<CombinationSetup> setup = ReadSetup();
    // MayClose comes last, so the question about unwritten takings appears only when all the
    // fields are good and the dialog can really close.
    if (!setup || !box_.ReadInto(messages_, parameters_) || !MayClose())
        return;
    // The target is not copied, as the target buttons already keep it in parameters_. Switches are
    // stored as 1 or 0 and elements by their label, which the constructor looks up again at the
    // next opening.
    CCombinationParameters& p = parameters_;
    p.tonnage = setup->tonnage;
    p.costOn = setup->costOn ? 1 : 0;
    p.costPercent = setup->costPercent;
    p.quantityOn = setup->quantityOn ? 1 : 0;
    p.quantityPercent = setup->quantityPercent;
    p.combinedMax = setup->combinedMax;
    p.combinedMin = setup->combinedMin;
    p.inventoryOn = setup->inventoryOn ? 1 : 0;
    p.inventoryMax = setup->inventoryMax;
    p.inventoryMin = setup->inventoryMin;
    p.inventoryElement = setup->inventoryLabel;
    p.combinedElement = setup->combinedLabel;
    p.combinedOn = setup->combinedOn ? 1 : 0;
    p.ranking = setup->ranking;
    p.combinedClosestValue = setup->combinedClosestValue;
    p.stdElement = setup->stdLabel;
    p.combinedClosestElement = setup->combinedClosestLabel;
    p.inventoryClosestValue = setup->inventoryClosestValue;
    p.inventoryClosestElement = setup->inventoryClosestLabel;
    QDialog::accept();
}

void CCombineBlasts::reject() {
    // If the user decides to stay, nothing is called and the dialog remains open with its working
    // copy.
    if (MayClose())
        QDialog::reject();
}

// QDialog's accept() and reject() both end here, so this one place releases the working copy.
// MayClose has already been asked by then.
void CCombineBlasts::done(int result) {
    // The run ends with the dialog, whichever way it closes.
    copy_.reset();
    QDialog::done(result);
}

void RunCombineBlastsCommand(CKalveraDoc& doc, QtUserInterface& ui, QWidget* parent) {
    CCombineBlasts dialog(*doc.database.db, ui, doc.combinationParameters, parent);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The parameters are copied back as a whole and the document is marked modified even if no
    // field was changed. Any way out other than OK returns above and leaves the document's
    // parameters alone.
    doc.combinationParameters = dialog.Parameters();
    doc.SetModifiedFlag();
}

} // namespace kalvera
