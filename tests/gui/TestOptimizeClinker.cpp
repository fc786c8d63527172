// The "Optimize Clinker" dialog and its results dialog over the demo plant, driven through their widgets;
// modal dialogs are handled from timers and questions answered through the UI port's queued answers.
#include "app/CommandContext.h"
#include "app/CommandDispatcher.h"
#include "app/CommandTable.h"
#include "app/OptimizeCommands.h"
#include "database/Database.h"
#include "database/DemoPlant.h"
#include "database/Schema.h"
#include "database/TableBrowse.h"
#include "messages/MessageTable.h"
#include "optimize/clinker/CClinkerOptResults.h"
#include "optimize/clinker/COptimizeAdditives.h"
#include "optimize/clinker/ClinkerSource.h"
#include "project/CKalveraDoc.h"
#include "widgets/QtUserInterface.h"

#include "DemoPlantTest.h"
#include "GuiTestSupport.h"
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace kalvera;
using kalvera::test::Child;
using kalvera::test::OnModal;
using kalvera::test::SetText;

namespace {

// Adds the named entries to the list's selection, so that a test can pick sources by their text
// whatever their rows are.
void Select(QListWidget* list, const std::vector<std::string>& entries) {
    for (const std::string& entry : entries) {
        // The whole text has to match; a part of an entry finds nothing.
        const QList<QListWidgetItem*> found =
            list->findItems(QString::fromStdString(entry), Qt::MatchExactly);
        // A missing or doubled entry ends the whole test program. A QVERIFY here would leave only
        // this helper, and the test would go on with part of its selection.
        if (found.size() != 1)
            qFatal("no entry %s", entry.c_str());
        found[0]->setSelected(true);
    }
}

// Gives the ids of the recorded messages and prompts in the order they were shown, leaving out
// records whose id is 0. The save test compares the full sequence, so an extra, missing or
// misplaced question fails it.
std::vector<int> ShownIds() {
    std::vector<int> ids;
    for (const QtUserInterface::Shown& s : QtUserInterface::History())
        if (s.id != 0)
            ids.push_back(s.id);
    return ids;
}

} // namespace

// Qt Test calls init before and cleanup after each test slot, so the tests start from source
// entries read afresh from the demo plant. The tests press the buttons of the real dialogs. As a
// modal dialog holds up the click that opens it, its handler is registered with OnModal before
// that click.
class TestOptimizeClinker : public kalvera::test::DemoPlantTest {
    Q_OBJECT

private slots:
    void init() {
        // The base class comes first, because the lines below read the database through db_.
        DemoPlantTest::init();
        // Three stockpiles of the quarry (the Actual ones hold no analysis), every additive, one coal.
        for (const std::string& entry : ReadClinkerSourceLists(*db_).stockpiles)
            if (entry.rfind("[Name]='Actual", 0) != 0 && stockpiles_.size() < 3)
                stockpiles_.push_back(entry);
        additives_ = ReadClinkerSourceLists(*db_).additives;
        // The braces make a list of one entry; at(0) throws if the plant has no coal, so a test
        // cannot start without one.
        coal_ = {ReadClinkerSourceLists(*db_).coal.at(0)};
    }

    void cleanup() {
        DemoPlantTest::cleanup();
        // init appends to stockpiles_ but assigns the other two lists, so only this one has to be
        // emptied. Entries left over would fill its limit of three and keep the next test from
        // reading its own.
        stockpiles_.clear();
    }

    // 1 000 t of clinker at a target C3S with limits on LSF, MS and MA through the real dialog: the report
    // is the command line's, byte for byte, and "Save..." writes the crude, the clinker and the coal mix
    // and takes the tonnes out of the stockpiles and the coal.
    void optimizeAndSaveCrudeClinkerAndCoal() {
        // Both command line reports are made before the dialog is used, since "Save..." later
        // changes the quantities of the sources.
        const std::string cliReport = RunCli();
        const std::string cliExplained = RunCli({"--explain"});

        COptimizeAdditives dlg(*db_, ui_, CClinkerOptParameters{}, ClinkerProcessParameters{});
        dlg.SetDebugFilePath(dir_->filePath("debug.txt").toStdString());
        QCOMPARE(dlg.windowTitle(), QString("Optimize Clinker"));
        // The dialog is never shown here, so isVisible would be false for both lists. isVisibleTo
        // tells whether a list would appear if the dialog did.
        QVERIFY(Child<QListWidget>(&dlg, "crudeList")->isVisibleTo(&dlg));
        QVERIFY(!Child<QListWidget>(&dlg, "additivesList")->isVisibleTo(&dlg));
        Child<QRadioButton>(&dlg, "stockpileAdditivesCoalRadio")->click();
        QCOMPARE(Child<QLabel>(&dlg, "firstListLabel")->text(), QString("Stockpiles"));
        QVERIFY(!Child<QListWidget>(&dlg, "crudeList")->isVisibleTo(&dlg));
        QVERIFY(Child<QListWidget>(&dlg, "stockpileList")->isVisibleTo(&dlg));

        Select(Child<QListWidget>(&dlg, "stockpileList"), stockpiles_);
        Select(Child<QListWidget>(&dlg, "additivesList"), additives_);
        Select(Child<QListWidget>(&dlg, "coalList"), coal_);
        auto* elements = Child<QComboBox>(&dlg, "elementList");
        QCOMPARE(elements->count(), 21);
        // The tests use the element constants as row numbers, so the order of the list has to
        // follow them. This box and the constraint box below spell the cost factor differently.
        QCOMPARE(elements->itemText(CostFactor), QString("CostFactor"));
        Child<QComboBox>(&dlg, "modeList")->setCurrentIndex(2); // Target
        elements->setCurrentIndex(C3S);
        SetText(&dlg, "targetEdit", "60");
        SetText(&dlg, "tonnageEdit", "1000");
        auto* constraintElements = Child<QComboBox>(&dlg, "constraintElementList");
        QCOMPARE(constraintElements->itemText(CostFactor), QString("Cost Factor"));
        // Each round fills the same three widgets and presses Add once, which gives the three
        // lines counted below.
        for (auto [element, min, max] :
             {std::tuple{LSF, "0.92", "0.98"}, std::tuple{MS, "2.2", "2.8"}, std::tuple{MA, "1.3", "1.9"}}) {
            constraintElements->setCurrentIndex(element);
            SetText(&dlg, "minEdit", min);
            SetText(&dlg, "maxEdit", max);
            Child<QPushButton>(&dlg, "addButton")->click();
        }
        QCOMPARE(Child<QListWidget>(&dlg, "constraintList")->count(), 3);

        QString shownReport, explainedBefore, explained;
        OnModal("kalvera::CClinkerOptResults", [&](QDialog* results) {
            QCOMPARE(results->windowTitle(), QString("Clinker Optimization results"));
            shownReport = Child<QPlainTextEdit>(results, "reportEdit")->toPlainText();
            // The explanation is made only once its tab is opened.
            auto* tabs = Child<QTabWidget>(results, "resultTabs");
            explainedBefore = Child<QPlainTextEdit>(results, "explainText")->toPlainText();
            QCOMPARE(tabs->tabText(2), QString("Explain"));
            // Changing the tab fills the explanation at once, so the next line can read it without
            // waiting.
            tabs->setCurrentIndex(2);
            explained = Child<QPlainTextEdit>(results, "explainText")->toPlainText();
            tabs->setCurrentIndex(0);
            // The answers have to be queued before the click, because the questions come up during
            // it. Yes goes to the question about subtracting the quantities; the three names are
            // taken in the order crude, clinker, coal.
            QtUserInterface::SetNextAnswer(QMessageBox::Yes);
            for (const char* name : {"GUI crude", "GUI clinker", "GUI coal"})
                QtUserInterface::SetNextPromptValue(QString(name));
            Child<QPushButton>(results, "saveButton")->click();
            results->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
        });
        // Has to be read before the click below, which returns only after the results dialog has
        // saved and closed.
        const double coalBefore = Quantity("Coal", coal_[0]);
        Child<QPushButton>(&dlg, "optimizeButton")->click();

        QVERIFY(!shownReport.isEmpty());
        QCOMPARE(ReportFromDisplay(shownReport), cliReport);
        QVERIFY(explainedBefore.isEmpty());
        QVERIFY2(explained.startsWith("The optimum: the distance of C3S to its target "),
                 qPrintable(explained));
        // The same explanation as the command line's.
        QVERIFY2(cliExplained.ends_with(explained.toStdString()), qPrintable(explained));
        QVERIFY(QFile::exists(dir_->filePath("debug.txt")));
        // The order matters: the quantities are asked about first, then the names in the order in
        // which they were queued.
        QCOMPARE(ShownIds(), (std::vector<int>{msg::SubtractQuantities, msg::CrudeNamePrompt,
                                               msg::ClinkerNamePrompt, msg::CoalNamePrompt}));
        // The three queued names begin with "GUI ", so a count of 1 in each table shows that its
        // row was written, and written once.
        for (const char* table : {"Crude", "Clinker", "Coal"})
            QCOMPARE(
                db_->QueryValue(std::string("SELECT count(*) FROM [") + table + "] WHERE [Name] LIKE 'GUI %'")
                    .ToDouble(),
                1.0);
        const double coalTaken =
            db_->QueryValue("SELECT [Quantity] FROM [Coal] WHERE [Name] = 'GUI coal'").ToDouble();
        // Without this check, a mix of 0 t and an untouched coal would pass the balance below.
        QVERIFY(coalTaken > 0);
        // Only one coal was selected, so what it lost has to be what the mix holds. If it fell
        // from 500 t to 380 t, the new row would have to say 120 t.
        QVERIFY(qAbs(coalBefore - Quantity("Coal", coal_[0]) - coalTaken) < 1e-6);
        QVERIFY(db_->QueryValue("SELECT count(*) FROM [backup-Stockpile]").ToDouble() >= 1);

        // OK keeps the request, the selections and the constraints.
        dlg.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        const CClinkerOptParameters& p = dlg.Parameters();
        // The stored mode is not the row of the list: Target is row 2 of modeList but is kept as
        // 0.
        QCOMPARE(p.mode, 0);
        QCOMPARE(p.element, std::string("C3S"));
        QCOMPARE(p.target, 60.0);
        QCOMPARE(p.tonnage, 1000.0);
        // 1 stands for the choice of stockpiles, additives and coal made with the radio button
        // above.
        QCOMPARE(p.sourceMode, 1);
        QCOMPARE(p.selectedStockpiles, stockpiles_);
        QCOMPARE(p.selectedCoal, coal_);
        QCOMPARE(p.set[MA], 1);
        QCOMPARE(p.max[MA], 1.9);
    }

    // "Why?" of an infeasible clinker request: "Apply" of the chosen relaxation (a stockpile's tonnage
    // line, the requested tonnage, an LSF bound) puts it into the request and its widgets, after which
    // the request optimizes; "Cancel" changes nothing.
    void whyAppliesAChosenRelaxation() {
        // Each text is the start of a relaxation's line, up to its arrow; what follows the arrow
        // is the relaxed value. The tests below also use the first word to tell the three cases
        // apart.
        const char* choices[] = {"Pile 2026-44 min 1200 t -> ", "requested tonnage 1000 t -> ",
                                 "LSF max 0.98 -> "};
        std::vector<std::string> piles;
        for (const std::string& entry : ReadClinkerSourceLists(*db_).stockpiles)
            for (const char* name : {"'Pile 2026-41'", "'Pile 2026-43'", "'Pile 2026-44'"})
                if (entry.find(name) != std::string::npos)
                    piles.push_back(entry);
        // The quotes in the searched names keep a longer name from matching. A pile that is
        // missing or listed twice changes the count and stops the test here.
        QCOMPARE(piles.size(), size_t(3));
        for (const char* chosen : choices) {
            const QString choice(chosen);
            // Each choice gets a new dialog, so a limit relaxed in one round cannot make the next
            // request feasible.
            COptimizeAdditives dlg(*db_, ui_, CClinkerOptParameters{}, ClinkerProcessParameters{});
            dlg.SetDebugFilePath({});
            Child<QRadioButton>(&dlg, "stockpileAdditivesCoalRadio")->click();
            Select(Child<QListWidget>(&dlg, "stockpileList"), piles);
            Select(Child<QListWidget>(&dlg, "coalList"), coal_);
            Child<QComboBox>(&dlg, "modeList")->setCurrentIndex(0); // Minimize
            Child<QComboBox>(&dlg, "elementList")->setCurrentIndex(SiO2);
            SetText(&dlg, "tonnageEdit", "1000");
            Child<QComboBox>(&dlg, "constraintElementList")->setCurrentIndex(LSF);
            SetText(&dlg, "minEdit", "0.92");
            SetText(&dlg, "maxEdit", "0.98");
            Child<QPushButton>(&dlg, "addButton")->click();
            // More of Pile 2026-44 than 1 000 t of clinker holds at that LSF.
            auto* pile = Child<QComboBox>(&dlg, "tonnageStockpileList");
            pile->setCurrentIndex(pile->findText("Pile 2026-44"));
            SetText(&dlg, "tonnageMinEdit", "1200");
            SetText(&dlg, "tonnageMaxEdit", "5000");
            Child<QPushButton>(&dlg, "tonnageAddButton")->click();
            // This has to be a copy taken before "Why?" is pressed, as the later checks compare
            // the dialog's tonnage line with the one first added.
            const CClinkerOptParameters asked = [&] {
                CClinkerOptParameters p = dlg.Parameters();
                p.tonnage = 1000;
                return p;
            }();

            // Cancel has to come first: both rounds use the same dialog, and Apply changes the
            // request that the Cancel round expects to find untouched.
            for (const bool apply : {false, true}) {
                kalvera::test::WhyShown why;
                QVERIFY(kalvera::test::PressAndAnswerWhy(&dlg, choice, apply, why));
                QVERIFY2(why.text.startsWith("These limits cannot all hold:\n"), qPrintable(why.text));
                QVERIFY2(!why.chosen.isEmpty(), qPrintable(choice + "\n" + why.text));
                const CClinkerOptParameters& now = dlg.Parameters();
                // Cuts off the known start and reads the rest as a number. A chosen line "LSF max
                // 0.98 -> 1.05" would give 1.05.
                const double relaxed = why.chosen.mid(choice.size()).toDouble();
                const std::string line = now.tonnageConstraints.at(0);
                const QString lineShown = Child<QListWidget>(&dlg, "tonnageList")->item(0)->text();
                if (!apply) {
                    QCOMPARE(line, asked.tonnageConstraints.at(0));
                    QCOMPARE(now.max[LSF], 0.98);
                    QCOMPARE(now.tonnage, 1000.0);
                    continue;
                }
                // The list has to show the stored line itself, so that the widget and the request
                // cannot differ.
                QCOMPARE(lineShown, QString::fromStdString(line));
                if (choice.startsWith("Pile")) {
                    // The new minimum may lie below the relaxation's value but at most 0.1 t above
                    // it, since a higher one would ask for more of the pile than the relaxation
                    // allows. It also has to stay above 0, so the limit is loosened and not
                    // dropped.
                    QVERIFY2(ParseTonnageLine(line)->min <= relaxed + 0.1 &&
                                 ParseTonnageLine(line)->min > 0.0,
                             line.c_str());
                } else if (choice.startsWith("requested")) {
                    // The tolerance grows with the value: a relaxed tonnage of 1200 t may differ
                    // from the stored one by less than 1.2 t.
                    QVERIFY(qAbs(now.tonnage - relaxed) < 1e-3 * relaxed);
                    // The text of the field has to read back as the stored tonnage. Otherwise the
                    // next press of Optimize could take a rounded value from it.
                    QCOMPARE(Child<QLineEdit>(&dlg, "tonnageEdit")->text().toDouble(), now.tonnage);
                } else {
                    // The chosen line is compared with a tolerance, while the constraint list
                    // below has to show the stored bound to two decimals.
                    QVERIFY(qAbs(now.max[LSF] - relaxed) < 1e-4);
                    QCOMPARE(Child<QListWidget>(&dlg, "constraintList")->item(0)->text(),
                             QString::asprintf("0.92 <= LSF <= %.2f", now.max[LSF]));
                }
                // Only the chosen limit moved.
                QCOMPARE(line == asked.tonnageConstraints.at(0), !choice.startsWith("Pile"));
                QCOMPARE(now.tonnage == 1000.0, !choice.startsWith("requested"));
                QCOMPARE(now.max[LSF] == 0.98, !choice.startsWith("LSF"));
            }
            // The Apply round came last, so this press optimizes the relaxed request. The message
            // names the choice that failed.
            QVERIFY2(kalvera::test::PressGivesResults(&dlg, "kalvera::CClinkerOptResults"), chosen);
        }
    }

    // The saved selections come back; a hidden list keeps its selection, and the two lists together pass
    // the two-source test although only the shown one makes columns.
    void hiddenListsKeepTheirSelections() {
        CClinkerOptParameters stored;
        stored.selectedCrude = {ReadClinkerSourceLists(*db_).crude.at(0)};
        stored.selectedAdditives = {additives_.at(0)};
        stored.tonnage = 1000;
        stored.element = "SiO"; // the first element beginning with it
        COptimizeAdditives dlg(*db_, ui_, stored, ClinkerProcessParameters{});
        QCOMPARE(Child<QComboBox>(&dlg, "elementList")->currentText(), QString("SiO2"));
        auto* additives = Child<QListWidget>(&dlg, "additivesList");
        // The stored parameters leave the source mode at its default, crude and coal, so the
        // additive is selected in a list that does not appear.
        QVERIFY(!additives->isVisibleTo(&dlg));
        QCOMPARE(additives->selectedItems().size(), 1);
        // Goes to the mode that shows the additives and back again, so the selection has to
        // outlast both being shown and being hidden.
        Child<QRadioButton>(&dlg, "stockpileAdditivesCoalRadio")->click();
        Child<QRadioButton>(&dlg, "crudeCoalRadio")->click();
        QCOMPARE(additives->selectedItems().size(), 1);

        // "View Source" shows the crude of the mode with its total, not the hidden additive.
        int viewedRows = -1;
        OnModal("kalvera::CAdditivesRecords", [&viewedRows](QDialog* view) {
            viewedRows = view->findChild<QTableView*>("recordList")->model()->rowCount();
            view->reject();
        });
        Child<QPushButton>(&dlg, "viewSourceButton")->click();
        // One row for the crude and one for the total; the additive would make a third. The
        // starting value of -1 would mean that the view never opened.
        QCOMPARE(viewedRows, 2);

        // One crude and one hidden additive: the run is made on the crude alone.
        bool reported = false;
        OnModal("kalvera::CClinkerOptResults", [&reported](QDialog* results) {
            reported = true;
            QVERIFY(Child<QPlainTextEdit>(results, "reportEdit")->toPlainText().contains("tonnes of Crude"));
            results->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
        });
        Child<QPushButton>(&dlg, "optimizeButton")->click();
        // Had the request been refused for having too few sources, no results dialog would have
        // opened and the flag would still be false.
        QVERIFY(reported);
    }

    // Through the Optimize menu: OK gives the parameters back to the document and marks it modified.
    void commandKeepsTheParametersOnOk() {
        CKalveraDoc doc;
        // The command works on the document's database, so the document takes ownership for the
        // run; the last line of the test hands it back to the fixture.
        doc.database.db = std::move(db_);
        OnModal("kalvera::COptimizeAdditives", [](QDialog* dlg) {
            SetText(dlg, "tonnageEdit", "777");
            dlg->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
        });
        CommandContext context{doc, ui_, nullptr};
        OptimizeCommands commands(context);
        CommandDispatcher dispatcher;
        // The dispatcher finds the command by its id, so the commands have to be registered before
        // Run.
        commands.Register(dispatcher);
        QVERIFY(dispatcher.Run(cmd::OptimizeClinker));
        QCOMPARE(doc.clinkerParameters.tonnage, 777.0);
        QVERIFY(doc.IsModified());
        db_ = std::move(doc.database.db);
    }

private:
    // Reads the present quantity of one list entry. The entry has to be one that ParseSourceEntry
    // accepts, as the result is used unchecked. The name is bound as a parameter; a table name
    // cannot be bound in SQL, so it is joined into the text and has to be a plain table name.
    double Quantity(const char* table, const std::string& entry) {
        const std::optional<SourceSelector> s = ParseSourceEntry(entry);
        return db_
            ->QueryValue(std::string("SELECT [Quantity] FROM [") + table + "] WHERE [Name] = ?",
                         {Variant(s->name)})
            .ToDouble();
    }

    // Gives the command line the request that optimizeAndSaveCrudeClinkerAndCoal enters in the
    // dialog: target 60 for C3S, 1000 t, the same three limits and the same sources. A change to
    // one has to be made in the other too, or the two reports no longer match.
    std::string RunCli(const QStringList& more = {}) {
        // Writes the entries as the inside of a JSON array. With withSource each becomes an object
        // of name and source, and the entry has to have a source; without it, two coals A and B
        // give "A", "B".
        auto names = [](const std::vector<std::string>& entries, bool withSource) {
            QStringList items;
            for (const std::string& entry : entries) {
                const SourceSelector s = *ParseSourceEntry(entry);
                const QString name = QString::fromStdString(s.name);
                items << (withSource ? QString(R"({"name": "%1", "source": "%2"})")
                                           .arg(name, QString::fromStdString(*s.source))
                                     : QString(R"("%1")").arg(name));
            }
            return items.join(", ");
        };
        return CliReport("clinker",
                         QString(R"({"mode": "Target", "element": "C3S", "target": 60, "tonnage": 1000,
                    "selection": "Stockpile + Additives + Coal",
                    "constraints": [{"element": "LSF", "min": 0.92, "max": 0.98},
                                    {"element": "MS", "min": 2.2, "max": 2.8},
                                    {"element": "MA", "min": 1.3, "max": 1.9}],
                    "stockpiles": [%1], "additives": [%2], "coal": [%3]})")
                             .arg(names(stockpiles_, true), names(additives_, false), names(coal_, false))
                             .toUtf8(),
                         more);
    }

    // The source entries as the lists show them, set by init. They serve both the widgets, through
    // Select, and the command line, through RunCli.
    std::vector<std::string> stockpiles_, additives_, coal_;
};

// Makes the application object that the widgets need and runs the test slots. The .moc include
// after it is needed because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(TestOptimizeClinker)
#include "TestOptimizeClinker.moc"
