// The "Optimize Coal" dialog and its results dialog over the demo plant, driven through their widgets;
// the report is compared with the command line's.
#include "app/CommandContext.h"
#include "app/CommandDispatcher.h"
#include "app/CommandTable.h"
#include "app/OptimizeCommands.h"
#include "database/Database.h"
#include "database/DemoPlant.h"
#include "database/Schema.h"
#include "messages/MessageTable.h"
#include "optimize/COptimizationResults.h"
#include "optimize/coal/COptimizeCoal.h"
#include "optimize/coal/CoalOptimization.h"
#include "project/CKalveraDoc.h"
#include "widgets/QtUserInterface.h"

#include "DemoPlantTest.h"
#include "GuiTestSupport.h"
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace kalvera;
using kalvera::test::Child;
using kalvera::test::OnModal;
using kalvera::test::SetText;
using kalvera::test::Shown;

namespace {

// Drives the coal dialog through its child widgets, found by object name, and checks what it
// shows, what it keeps in its parameters and what it writes to the database. OnModal is given its
// handler before the click or command that opens a modal dialog, and the handler reads, answers
// and closes that dialog so the test can go on. Expected reports come from the command line, run
// on the same request as JSON. The last test lends the database to a document and takes it back at
// the end.
void Select(QListWidget* list, const QStringList& names) {
    for (const QString& name : names) {
        // The name must match exactly one entry: a duplicate stops the whole test program just as
        // a missing coal does, since a selection by name would be ambiguous.
        const QList<QListWidgetItem*> found = list->findItems(name, Qt::MatchExactly);
        if (found.size() != 1)
            qFatal("no coal %s", qPrintable(name));
        found.front()->setSelected(true);
    }
}

// The first test enters this same request by hand through the widgets and compares the two
// reports, so a change to a bound, the tonnage or a coal has to be made in both places.
const char* kRequest = R"({"mode": "Minimize", "element": "Cost Factor", "tonnage": 5000,
  "constraints": [{"element": "BTU", "min": 6700, "max": 9000}, {"element": "Sulfur", "min": 0, "max": 1.2}],
  "coal": ["Bituminous import", "Bituminous domestic", "High-ash domestic", "Washed steam coal"]})";

// Gives one number that serves both as the row in the element lists and as the slot in the
// parameters' arrays. The lookup's result is dereferenced unchecked, so the label must be a known
// one.
int CoalIndex(const char* label) {
    return *FindCoalElementByLabel(label);
}

} // namespace

// The first test uses up the washed coal and the second selects it again, counting on 12100 t in
// all, so each test needs the demo plant in its initial state.
class TestOptimizeCoal : public kalvera::test::DemoPlantTest {
    Q_OBJECT

private slots:
    // The command line's request made through the widgets: the same report, and "Save" writes the mix
    // and takes the tonnes out of the coals.
    void optimizeAndSaveTheMix() {
        // Both command line texts are taken before the dialog saves anything, so neither the new
        // mix nor the subtracted tonnes can enter the comparison.
        const std::string cliReport = RunCli();
        const std::string cliExplained = RunCli({"--explain"});

        COptimizeCoal dlg(*db_, ui_, CCoalOptParameters{});
        QCOMPARE(dlg.windowTitle(), QString("Optimize Coal"));
        QCOMPARE(Child<QLabel>(&dlg, "coalLabel")->text(), QString("Coal"));
        QCOMPARE(Child<QComboBox>(&dlg, "modeList")->count(), 4);
        QCOMPARE(Child<QComboBox>(&dlg, "elementList")->count(), 25);
        QCOMPARE(Child<QComboBox>(&dlg, "constraintElementList")->count(), 25);
        QCOMPARE(Child<QComboBox>(&dlg, "elementList")->currentIndex(), -1); // "Titration" is no coal figure
        Child<QComboBox>(&dlg, "modeList")->setCurrentIndex(0);              // Minimize
        Child<QComboBox>(&dlg, "elementList")->setCurrentIndex(CoalIndex("Cost Factor"));
        SetText(&dlg, "tonnageEdit", "5000");
        struct Line {
            const char *element, *min, *max;
        };
        // The fields are filled before "Add" is clicked, because the click takes the element and
        // both bounds from what they hold at that moment.
        for (const Line& line : {Line{"BTU", "6700", "9000"}, Line{"Sulfur", "0", "1.2"}}) {
            Child<QComboBox>(&dlg, "constraintElementList")->setCurrentIndex(CoalIndex(line.element));
            SetText(&dlg, "minEdit", line.min);
            SetText(&dlg, "maxEdit", line.max);
            Child<QPushButton>(&dlg, "addButton")->click();
        }
        // The line is formatted from the parsed bounds, not copied from the typed text: "6700"
        // comes back as 6700.00.
        QCOMPARE(Child<QListWidget>(&dlg, "constraintList")->item(0)->text(),
                 QString("6700.00 <= BTU <= 9000.00"));

        Select(Child<QListWidget>(&dlg, "coalList"),
               {"Bituminous import", "Bituminous domestic", "High-ash domestic", "Washed steam coal"});
        const QString totalBefore = Child<QLineEdit>(&dlg, "runningTotal")->text();
        // Only the tonnage and the next label are compared; the calorific value that follows is
        // left open.
        QVERIFY2(totalBefore.startsWith("Quantity 12100.00   KCal/Kg "), qPrintable(totalBefore));

        QString shownReport, title, explainedBefore, explained;
        // The values are copied into locals of the test because the results dialog is closed by
        // the time they are checked.
        OnModal("kalvera::CCoalOptResults", [&](QDialog* results) {
            title = results->windowTitle();
            shownReport = Child<QPlainTextEdit>(results, "reportEdit")->toPlainText();
            // The explanation is made only once its tab is opened.
            auto* tabs = Child<QTabWidget>(results, "resultTabs");
            // Read before the tab is switched; after the switch the text would be there and could
            // no longer show that it is made on demand.
            explainedBefore = Child<QPlainTextEdit>(results, "explainText")->toPlainText();
            QCOMPARE(tabs->tabText(2), QString("Explain"));
            tabs->setCurrentIndex(2);
            explained = Child<QPlainTextEdit>(results, "explainText")->toPlainText();
            tabs->setCurrentIndex(0);
            // The name and the Yes are set ahead because "Save" asks for both during its click.
            // The Shown checks further down confirm that the two prompts really appeared.
            QtUserInterface::SetNextPromptValue(QString("GUI mix"));
            QtUserInterface::SetNextAnswer(QMessageBox::Yes);
            Child<QPushButton>(results, "saveButton")->click();
            results->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
        });
        Child<QPushButton>(&dlg, "optimizeButton")->click();

        QCOMPARE(title, QString("Coal Optimization Results"));
        QVERIFY(explainedBefore.isEmpty());
        // The explanation is checked on its own first; the command line's output with --explain
        // has other text before it, so that comparison looks only at its end.
        QVERIFY2(explained.startsWith("The optimum: Cost Factor "), qPrintable(explained));
        QVERIFY2(explained.contains("Limits that hold the blend:\n"), qPrintable(explained));
        // The same explanation as the command line's.
        QVERIFY2(cliExplained.ends_with(explained.toStdString()), qPrintable(explained));
        QCOMPARE(ReportFromDisplay(shownReport), cliReport);
        QVERIFY(Shown(msg::CoalNamePrompt));
        QVERIFY(Shown(msg::SubtractQuantities));
        // The saved quantity comes from the solver's tonnes, so it is held to within 0.01 t of
        // 5000 and not to equality.
        QVERIFY(qAbs(db_->QueryValue("SELECT [Quantity] FROM [Coal] WHERE [Name] = 'GUI mix'").ToDouble() -
                     5000) < 0.01);
        // 1800 t of the washed coal were taken: all of it.
        QCOMPARE(db_->QueryValue("SELECT count(*) FROM [Coal] WHERE [Name] = 'Washed steam coal'").ToDouble(),
                 0.0);

        dlg.accept();
        const CCoalOptParameters& kept = dlg.Parameters();
        QCOMPARE(kept.selected.size(), size_t(4));
        QCOMPARE(kept.set[static_cast<size_t>(CoalIndex("Sulfur"))], 1);
        QCOMPARE(kept.element, std::string("Cost Factor"));
        // The mode is kept as a code, not as the list's row: Minimize is row 0 but is stored as
        // -1.
        QCOMPARE(kept.mode, -1);
    }

    // An infeasible request: "Why?" on its message shows the conflicting limits and their relaxations;
    // "Apply" puts the chosen one into the request and its field, which then optimizes; "Cancel" and
    // the message alone change nothing.
    void whyAppliesAChosenRelaxation() {
        COptimizeCoal dlg(*db_, ui_, CCoalOptParameters{});
        Child<QComboBox>(&dlg, "modeList")->setCurrentIndex(0); // Minimize
        Child<QComboBox>(&dlg, "elementList")->setCurrentIndex(CoalIndex("Cost Factor"));
        SetText(&dlg, "tonnageEdit", "50000"); // the four coals hold 12 100 t
        Select(Child<QListWidget>(&dlg, "coalList"),
               {"Bituminous import", "Bituminous domestic", "High-ash domestic", "Washed steam coal"});
        // This Ok closes the infeasible message without asking "Why?", which is the case where the
        // request has to stay as entered.
        QtUserInterface::SetNextAnswer(QMessageBox::Ok);
        Child<QPushButton>(&dlg, "optimizeButton")->click();
        QVERIFY(Shown(msg::Infeasible));
        QCOMPARE(dlg.Parameters().tonnage, 50000.0);

        const QString choice("requested tonnage 50000 t -> ");
        // Cancel comes first because it leaves 50000 t in place, so the second round meets the
        // same infeasible request. The other way round, the applied 12100 t would already have
        // made it feasible.
        for (const bool apply : {false, true}) {
            kalvera::test::WhyShown why;
            QVERIFY(kalvera::test::PressAndAnswerWhy(&dlg, choice, apply, why));
            QVERIFY2(why.text.startsWith("These limits cannot all hold:\n  requested tonnage 50000 t\n"),
                     qPrintable(why.text));
            // Compares the prefix and the five characters after the arrow, so any decimals behind
            // "12100" do not matter.
            QCOMPARE(why.chosen.left(choice.size() + 5), choice + "12100");
            const double shown = Child<QLineEdit>(&dlg, "tonnageEdit")->text().toDouble();
            if (!apply) {
                QCOMPARE(dlg.Parameters().tonnage, 50000.0);
                QCOMPARE(shown, 50000.0);
                continue;
            }
            QVERIFY(qAbs(dlg.Parameters().tonnage - 12100.0) < 1e-3);
            // QCOMPARE allows doubles only a tiny relative difference, so the field has to show
            // the stored tonnage itself, not a value rounded on its own.
            QCOMPARE(shown, dlg.Parameters().tonnage);
        }
        QVERIFY(kalvera::test::PressGivesResults(&dlg, "kalvera::CCoalOptResults"));
    }

    // Target mode refuses a constraint on the optimized figure before any run; Maximize Tonnage disables
    // the figure, the target and the tonnage.
    void targetRuleAndMaximizeTonnageFields() {
        COptimizeCoal dlg(*db_, ui_, CCoalOptParameters{});
        Child<QComboBox>(&dlg, "modeList")->setCurrentIndex(2); // Target
        Child<QComboBox>(&dlg, "elementList")->setCurrentIndex(CoalIndex("Ash"));
        QVERIFY(Child<QLineEdit>(&dlg, "targetEdit")->isEnabled());
        Child<QComboBox>(&dlg, "constraintElementList")->setCurrentIndex(CoalIndex("Ash"));
        // The constraint element equals the figure chosen above, Ash, so "Add" must answer with
        // the message and leave the list empty.
        Child<QPushButton>(&dlg, "addButton")->click();
        QVERIFY(Shown(msg::NoConstraintOnTarget));
        QCOMPARE(Child<QListWidget>(&dlg, "constraintList")->count(), 0);

        Child<QComboBox>(&dlg, "modeList")->setCurrentIndex(3); // Maximize Tonnage
        QVERIFY(!Child<QComboBox>(&dlg, "elementList")->isEnabled());
        QVERIFY(!Child<QLineEdit>(&dlg, "targetEdit")->isEnabled());
        QVERIFY(!Child<QLineEdit>(&dlg, "tonnageEdit")->isEnabled());

        // Its results say the mode in the title; the report's header stays as it is.
        Select(Child<QListWidget>(&dlg, "coalList"), {"Bituminous import", "Bituminous domestic"});
        QString title, header;
        // No tonnage or constraint is entered, so this run starts from the mode and the two
        // selected coals alone.
        OnModal("kalvera::CCoalOptResults", [&](QDialog* results) {
            title = results->windowTitle();
            header = Child<QPlainTextEdit>(results, "reportEdit")->toPlainText().section('\n', 0, 0);
            results->accept();
        });
        Child<QPushButton>(&dlg, "optimizeButton")->click();
        QCOMPARE(title, QString("Coal Optimization Results - Maximize Tonnage"));
        QCOMPARE(header, QString("Coal Optimization Results"));
    }

    // Optimize > Coal: Cancel leaves the document as it was; OK gives the copy back, marked modified.
    void commandGivesTheParametersBackOnlyOnOk() {
        CKalveraDoc doc;
        // The command works on the document's database, so the fixture's is moved in here and
        // handed back in the last line of the test.
        doc.database.db = std::move(db_);
        doc.database.connected = true;
        CommandContext context{doc, ui_, nullptr};
        OptimizeCommands commands(context);
        CommandDispatcher dispatcher;
        commands.Register(dispatcher);

        // The cancelled round runs first, while the document still holds default parameters and is
        // unmodified; after the OK round neither check could hold.
        OnModal("kalvera::COptimizeCoal", [&](QDialog* dlg) {
            SetText(dlg, "tonnageEdit", "777");
            dlg->reject();
        });
        // Run gives true for a cancelled dialog too, so its result does not tell whether the
        // parameters changed.
        QVERIFY(dispatcher.Run(cmd::OptimizeCoal));
        QCOMPARE(doc.coalParameters, CCoalOptParameters{});
        QVERIFY(!doc.IsModified());

        OnModal("kalvera::COptimizeCoal", [&](QDialog* dlg) {
            SetText(dlg, "tonnageEdit", "777");
            // Clicks the real OK button instead of calling accept(), so the button's connection is
            // tested as well. No optimization has run here, so OK itself must take 777 from the
            // field.
            dlg->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
        });
        QVERIFY(dispatcher.Run(cmd::OptimizeCoal));
        QCOMPARE(doc.coalParameters.tonnage, 777.0);
        QVERIFY(doc.IsModified());
        db_ = std::move(doc.database.db);
    }

private:
    std::string RunCli(const QStringList& more = {}) { return CliReport("coal", kRequest, more); }
};

// Supplies main() and runs the private slots as tests. The .moc include after it is needed because
// the Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(TestOptimizeCoal)
#include "TestOptimizeCoal.moc"
