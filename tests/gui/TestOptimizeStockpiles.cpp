// The "Optimize Stockpiles" dialog and its results dialog over the demo plant, driven through their
// widgets; the report is compared with the command line's.
#include "app/CommandContext.h"
#include "app/CommandDispatcher.h"
#include "app/CommandTable.h"
#include "app/OptimizeCommands.h"
#include "database/Database.h"
#include "database/DemoPlant.h"
#include "database/Schema.h"
#include "messages/MessageTable.h"
#include "optimize/COptimizationResults.h"
#include "optimize/stockpile/COptimizeStockpiles.h"
#include "optimize/stockpile/StockpileOptimization.h"
#include "project/CKalveraDoc.h"
#include "widgets/QtUserInterface.h"

#include "DemoPlantTest.h"
#include "GuiTestSupport.h"
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <tuple>

using namespace kalvera;
using kalvera::test::Child;
using kalvera::test::OnModal;
using kalvera::test::SetText;
using kalvera::test::Shown;

namespace {

void Select(QListWidget* list, const QStringList& names) {
    for (const QString& name : names) {
        const QList<QListWidgetItem*> found =
            list->findItems(QString::fromStdString(StockpileListEntry(name.toStdString())), Qt::MatchExactly);
        if (found.size() != 1)
            qFatal("no entry %s", qPrintable(name));
        found.front()->setSelected(true);
    }
}

const char* kRequest = R"({"mode": "Minimize", "element": "Cost Factor", "tonnage": 60000,
  "constraints": [{"element": "LSF", "min": 0.95, "max": 1.0}, {"element": "MS", "min": 2.3, "max": 2.7},
                  {"element": "MA", "min": 1.3, "max": 1.8}, {"element": "LSF", "min": 0.8, "max": 1.5, "on": "left"}],
  "tonnageConstraints": [{"stockpile": "Pile 2026-44", "min": 1000, "max": 5000}],
  "stockpiles": ["Pile 2026-41", "Pile 2026-43", "Pile 2026-44"],
  "additives": ["Silica sand", "Iron ore", "Bauxite", "Clay shale"]})";

} // namespace

class TestOptimizeStockpiles : public kalvera::test::DemoPlantTest {
    Q_OBJECT

private slots:
    // The request of the command line made through the widgets: the same report, and "Crude..." saves
    // the product and takes the tonnes out of the stockpiles.
    void optimizeAndSaveTheCrude() {
        const std::string cliReport = RunCli();
        const std::string cliExplained = RunCli({"--explain"});

        COptimizeStockpiles dlg(*db_, ui_, CSTKOptParameters{});
        QCOMPARE(dlg.windowTitle(), QString("Optimize Stockpiles"));
        QVERIFY(Child<QPushButton>(&dlg, "refreshActualButton")->isEnabled());
        QCOMPARE(Child<QComboBox>(&dlg, "modeList")->count(), 3);
        Child<QComboBox>(&dlg, "modeList")->setCurrentIndex(0); // Minimize
        Child<QComboBox>(&dlg, "elementList")->setCurrentIndex(CostFactor);
        SetText(&dlg, "tonnageEdit", "60000");
        struct Line {
            int element;
            const char *min, *max;
            bool left;
        };
        for (const Line& line : {Line{LSF, "0.95", "1", false}, Line{MS, "2.3", "2.7", false},
                                 Line{MA, "1.3", "1.8", false}, Line{LSF, "0.8", "1.5", true}}) {
            Child<QComboBox>(&dlg, "constraintElementList")->setCurrentIndex(line.element);
            SetText(&dlg, "minEdit", line.min);
            SetText(&dlg, "maxEdit", line.max);
            Child<QRadioButton>(&dlg, line.left ? "leftRadio" : "productRadio")->setChecked(true);
            Child<QPushButton>(&dlg, "addButton")->click();
        }
        auto* constraints = Child<QListWidget>(&dlg, "constraintList");
        QCOMPARE(constraints->count(), 4);
        QCOMPARE(constraints->item(3)->text(), QString("0.80 <= LSF <= 1.50 (Left in stockpiles)"));
        QCOMPARE(constraints->currentRow(), 3); // the line added is the one selected

        auto* pile = Child<QComboBox>(&dlg, "tonnageStockpileList");
        pile->setCurrentIndex(pile->findText("Pile 2026-44"));
        SetText(&dlg, "tonnageMinEdit", "1000");
        SetText(&dlg, "tonnageMaxEdit", "5000");
        Child<QPushButton>(&dlg, "tonnageAddButton")->click();
        QCOMPARE(Child<QListWidget>(&dlg, "tonnageList")->item(0)->text(),
                 QString("1000.00<=Pile 2026-44<=5000.00"));

        Select(Child<QListWidget>(&dlg, "stockpileList"), {"Pile 2026-41", "Pile 2026-43", "Pile 2026-44"});
        Select(Child<QListWidget>(&dlg, "additiveList"),
               {"Silica sand", "Iron ore", "Bauxite", "Clay shale"});
        const QString totalBefore = Child<QLineEdit>(&dlg, "runningTotal")->text();
        QVERIFY2(totalBefore.startsWith("Quantity 299930.00; "), qPrintable(totalBefore));
        // Shown from its start, the tonnage first, with the whole line as its tooltip.
        QCOMPARE(Child<QLineEdit>(&dlg, "runningTotal")->cursorPosition(), 0);
        QCOMPARE(Child<QLineEdit>(&dlg, "runningTotal")->toolTip(), totalBefore);

        QString shownReport, title, explainedBefore, explained;
        OnModal("kalvera::CSTKOptResults", [&](QDialog* results) {
            title = results->windowTitle();
            shownReport = Child<QPlainTextEdit>(results, "reportEdit")->toPlainText();
            // The explanation is made only once its tab is opened.
            auto* tabs = Child<QTabWidget>(results, "resultTabs");
            explainedBefore = Child<QPlainTextEdit>(results, "explainText")->toPlainText();
            QCOMPARE(tabs->tabText(2), QString("Explain"));
            tabs->setCurrentIndex(2);
            explained = Child<QPlainTextEdit>(results, "explainText")->toPlainText();
            tabs->setCurrentIndex(0);
            QtUserInterface::SetNextPromptValue(QString("GUI feed"));
            QtUserInterface::SetNextAnswer(QMessageBox::Yes);
            Child<QPushButton>(results, "crudeButton")->click();
            results->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
        });
        Child<QPushButton>(&dlg, "optimizeButton")->click();

        QCOMPARE(title, QString("Stocckpile Optimization results"));
        QCOMPARE(ReportFromDisplay(shownReport), cliReport);
        QVERIFY(explainedBefore.isEmpty());
        QVERIFY2(explained.startsWith("The optimum: Cost Factor "), qPrintable(explained));
        // The same explanation as the command line's.
        QVERIFY2(cliExplained.ends_with(explained.toStdString()), qPrintable(explained));
        QVERIFY(Shown(msg::CrudeNamePrompt));
        QVERIFY(Shown(msg::SubtractQuantities));
        QCOMPARE(db_->QueryValue("SELECT count(*) FROM [Crude] WHERE [Name] = 'GUI feed'").ToDouble(), 1.0);
        QVERIFY(qAbs(db_->QueryValue("SELECT [Quantity] FROM [Crude] WHERE [Name] = 'GUI feed'").ToDouble() -
                     60000) < 0.01); // the solver's accuracy on 60000 t
        QCOMPARE(db_->QueryValue("SELECT count(*) FROM [backup-Stockpile]").ToDouble(), 3.0);
        // The running total shows what the save took out.
        QVERIFY(Child<QLineEdit>(&dlg, "runningTotal")->text() != totalBefore);

        // The run stored its request; OK keeps it for the document.
        dlg.accept();
        const CSTKOptParameters& kept = dlg.Parameters();
        QCOMPARE(kept.selectedStockpiles.size(), size_t(3));
        QCOMPARE(kept.selectedAdditives.size(), size_t(4));
        QCOMPARE(kept.leftSet[LSF], 1);
        QCOMPARE(kept.leftApplyOn[LSF], 1);
        QCOMPARE(kept.productSet[MS], 1);
        QCOMPARE(kept.tonnageConstraints, std::vector<std::string>{"1000.00<=Pile 2026-44<=5000.00"});
        QCOMPARE(kept.element, std::string("Cost Factor"));
        QCOMPARE(kept.mode, -1);
    }

    // "Why?" of an infeasible request: "Apply" of a stockpile's tonnage relaxation lowers the minimum of
    // its line, to the hundredth below the relaxation so that the request holds, and the list shows it;
    // "Cancel" leaves the line; optimized again, the request has its results.
    void whyAppliesATonnageLineRelaxation() {
        COptimizeStockpiles dlg(*db_, ui_, CSTKOptParameters{});
        Child<QComboBox>(&dlg, "modeList")->setCurrentIndex(0); // Minimize
        Child<QComboBox>(&dlg, "elementList")->setCurrentIndex(SiO2);
        SetText(&dlg, "tonnageEdit", "60000");
        Child<QComboBox>(&dlg, "constraintElementList")->setCurrentIndex(LSF);
        SetText(&dlg, "minEdit", "0.95");
        SetText(&dlg, "maxEdit", "1");
        Child<QPushButton>(&dlg, "addButton")->click();
        // Pile 2026-44's lime is too high for the LSF when it makes most of the product.
        auto* pile = Child<QComboBox>(&dlg, "tonnageStockpileList");
        pile->setCurrentIndex(pile->findText("Pile 2026-44"));
        SetText(&dlg, "tonnageMinEdit", "50000");
        SetText(&dlg, "tonnageMaxEdit", "60000");
        Child<QPushButton>(&dlg, "tonnageAddButton")->click();
        Select(Child<QListWidget>(&dlg, "stockpileList"), {"Pile 2026-41", "Pile 2026-43", "Pile 2026-44"});
        auto* lines = Child<QListWidget>(&dlg, "tonnageList");
        const QString asked("50000.00<=Pile 2026-44<=60000.00");
        QCOMPARE(lines->item(0)->text(), asked);

        const QString choice("Pile 2026-44 min 50000 t -> ");
        for (const bool apply : {false, true}) {
            kalvera::test::WhyShown why;
            QVERIFY(kalvera::test::PressAndAnswerWhy(&dlg, choice, apply, why));
            QVERIFY2(why.text.contains("\n  Pile 2026-44 min 50000 t\n"), qPrintable(why.text));
            QVERIFY2(!why.chosen.isEmpty(), qPrintable(why.text));
            if (!apply) {
                QCOMPARE(dlg.Parameters().tonnageConstraints, std::vector<std::string>{asked.toStdString()});
                QCOMPARE(lines->item(0)->text(), asked);
                continue;
            }
            const double relaxed = why.chosen.mid(choice.size()).toDouble();
            QVERIFY2(relaxed > 1000.0 && relaxed < 50000.0, qPrintable(why.chosen));
            QCOMPARE(dlg.Parameters().tonnageConstraints.size(), size_t(1));
            const std::optional<TonnageLine> line = ParseTonnageLine(dlg.Parameters().tonnageConstraints[0]);
            QVERIFY(line);
            // The chosen text has six digits; the line's minimum lies within the hundredth below it.
            QVERIFY2(line->min <= relaxed + 0.1 && line->min > relaxed - 0.2,
                     qPrintable(lines->item(0)->text()));
            QCOMPARE(line->max, 60000.0);
            QCOMPARE(lines->item(0)->text(), QString::fromStdString(dlg.Parameters().tonnageConstraints[0]));
            // The chemistry limits and the tonnage stay as asked.
            QCOMPARE(dlg.Parameters().productMax[LSF], 1.0);
            QCOMPARE(dlg.Parameters().tonnage, 60000.0);
        }
        QVERIFY(kalvera::test::PressGivesResults(&dlg, "kalvera::CSTKOptResults"));
    }

    // A stored selection selects the first entry that begins with it, whatever the case; the stored
    // constraints come back product first, and the first line is shown in the fields.
    // The tonnage lines stand in columns under their headings, however long a name or a bound.
    void tonnageLinesAlignWithTheirHeadings() {
        COptimizeStockpiles dlg(*db_, ui_, CSTKOptParameters{});
        auto* pile = Child<QComboBox>(&dlg, "tonnageStockpileList");
        for (const auto& [name, min, max] :
             {std::tuple{"Pile 2026-44", "1000", "5000"}, std::tuple{"Actual 1", "0", "123456789"}}) {
            pile->setCurrentIndex(pile->findText(name));
            QVERIFY(pile->currentIndex() >= 0);
            SetText(&dlg, "tonnageMinEdit", min);
            SetText(&dlg, "tonnageMaxEdit", max);
            Child<QPushButton>(&dlg, "tonnageAddButton")->click();
        }
        auto* lines = Child<QListWidget>(&dlg, "tonnageList");
        QCOMPARE(lines->count(), 2);
        QCOMPARE(lines->item(0)->text(), QString("1000.00<=Pile 2026-44<=5000.00")); // the line itself
        auto* heading = Child<QLabel>(&dlg, "tonnageColumnsLabel");
        QVERIFY(QFontInfo(heading->font()).fixedPitch());
        QVERIFY(QFontInfo(lines->font()).fixedPitch());
        const QString head = heading->text();
        for (const char* column : {"Min. tonnage", "Stockpile", "Max. Tonnage"})
            QVERIFY2(head.contains(column), qPrintable(head));
        for (int row = 0; row < lines->count(); ++row) {
            const QString shown = qobject_cast<QStyledItemDelegate*>(lines->itemDelegate())
                                      ->displayText(lines->item(row)->text(), QLocale::c());
            const QString name = row == 0 ? "Pile 2026-44" : "Actual 1";
            QCOMPARE(shown.indexOf(name), head.indexOf("Stockpile"));
            QCOMPARE(shown.size(), head.size()); // the bounds end under the end of "Max. Tonnage"
            const QString min = row == 0 ? "1000.00" : "0.00";
            QCOMPARE(shown.indexOf(min) + min.size(), head.indexOf("Min. tonnage") + 12);
        }
    }

    void reopenRestoresSelectionsAndConstraints() {
        CSTKOptParameters stored;
        stored.selectedStockpiles = {"[name]='pile 2026-4", "[Name]='Gone'"};
        stored.selectedAdditives = {"[Name]='Iron ore'"};
        stored.leftSet[SiO2] = 1;
        stored.leftMin[SiO2] = 5;
        stored.leftMax[SiO2] = 9;
        stored.leftLabel[SiO2] = "SiO2";
        stored.productSet[LSF] = 1;
        stored.productMin[LSF] = 0.9;
        stored.productMax[LSF] = 1;
        stored.productLabel[LSF] = "LSF";
        stored.element = "Cost";
        COptimizeStockpiles dlg(*db_, ui_, stored);
        const QList<QListWidgetItem*> piles = Child<QListWidget>(&dlg, "stockpileList")->selectedItems();
        QCOMPARE(piles.size(), 1);
        QCOMPARE(piles.front()->text(), QString("[Name]='Pile 2026-41'"));
        QCOMPARE(Child<QListWidget>(&dlg, "additiveList")->selectedItems().size(), 1);
        auto* lines = Child<QListWidget>(&dlg, "constraintList");
        QCOMPARE(lines->count(), 2);
        QCOMPARE(lines->item(0)->text(), QString("0.90 <= LSF <= 1.00 (in Product)"));
        QCOMPARE(lines->item(1)->text(), QString("5.00 <= SiO2 <= 9.00 (Left in stockpiles)"));
        QCOMPARE(Child<QComboBox>(&dlg, "constraintElementList")->currentIndex(), static_cast<int>(LSF));
        QVERIFY(Child<QRadioButton>(&dlg, "productRadio")->isChecked());
        QCOMPARE(Child<QComboBox>(&dlg, "elementList")->currentText(), QString("Cost Factor"));
        QVERIFY(!Child<QLineEdit>(&dlg, "targetEdit")->isEnabled()); // Maximize

        // Selecting the left line shows its group; Remove clears its slot.
        lines->setCurrentRow(1);
        QVERIFY(Child<QRadioButton>(&dlg, "leftRadio")->isChecked());
        Child<QPushButton>(&dlg, "removeButton")->click();
        QCOMPARE(lines->count(), 1);
        dlg.reject();
        QCOMPARE(dlg.Parameters().leftSet[SiO2], 0);
    }

    // The stored mode code as the three-mode list shows it: Maximize Tonnage and codes that are no mode
    // fall back to Maximize.
    void storedModeShownInTheModeList() {
        const std::pair<int, const char*> cases[] = {
            {-1, "Minimize"}, {0, "Target"}, {1, "Maximize"}, {2, "Maximize"}, {9, "Maximize"}};
        for (const auto& [code, shown] : cases) {
            CSTKOptParameters stored;
            stored.mode = code;
            COptimizeStockpiles dlg(*db_, ui_, stored);
            QCOMPARE(Child<QComboBox>(&dlg, "modeList")->currentText(), QString(shown));
            QCOMPARE(Child<QLineEdit>(&dlg, "targetEdit")->isEnabled(), code == 0);
        }
    }

    // Optimize > Stockpiles: a constraint added and then Cancel leaves the document as it was; OK gives
    // the dialog's copy back and marks the document modified.
    void commandGivesTheParametersBackOnlyOnOk() {
        CKalveraDoc doc;
        doc.database.db = std::move(db_);
        doc.database.connected = true;
        CommandContext context{doc, ui_, nullptr};
        OptimizeCommands commands(context);
        CommandDispatcher dispatcher;
        commands.Register(dispatcher);
        auto addLeftConstraint = [](QDialog* dlg) {
            Child<QComboBox>(dlg, "constraintElementList")->setCurrentIndex(SiO2);
            Child<QRadioButton>(dlg, "leftRadio")->setChecked(true);
            Child<QPushButton>(dlg, "addButton")->click();
            SetText(dlg, "tonnageEdit", "777");
        };

        OnModal("kalvera::COptimizeStockpiles", [&](QDialog* dlg) {
            addLeftConstraint(dlg);
            dlg->reject();
        });
        QVERIFY(dispatcher.Run(cmd::OptimizeStockpiles));
        QCOMPARE(doc.stockpileParameters, CSTKOptParameters{});
        QVERIFY(!doc.IsModified());

        OnModal("kalvera::COptimizeStockpiles", [&](QDialog* dlg) {
            addLeftConstraint(dlg);
            dlg->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
        });
        QVERIFY(dispatcher.Run(cmd::OptimizeStockpiles));
        QCOMPARE(doc.stockpileParameters.tonnage, 777.0);
        QCOMPARE(doc.stockpileParameters.leftSet[SiO2], 1);
        QVERIFY(doc.IsModified());
        db_ = std::move(doc.database.db);
    }

private:
    std::string RunCli(const QStringList& more = {}) { return CliReport("stockpiles", kRequest, more); }
};

QTEST_MAIN(TestOptimizeStockpiles)
#include "TestOptimizeStockpiles.moc"
