// The "Optimize Blasts" dialog and its results dialog over the demo plant, driven through their widgets;
// modal dialogs are handled from timers and questions answered through the UI port's queued answers.
#include "app/CommandContext.h"
#include "app/CommandDispatcher.h"
#include "app/CommandTable.h"
#include "app/OptimizeCommands.h"
#include "database/Database.h"
#include "database/DemoPlant.h"
#include "database/Schema.h"
#include "messages/MessageTable.h"
#include "optimize/blast/BlastOptimizationDialogRules.h"
#include "optimize/blast/CBlastOptResults.h"
#include "optimize/blast/COptimizeBlasts.h"
#include "project/CKalveraDoc.h"
#include "widgets/QtUserInterface.h"

#include "DemoPlantTest.h"
#include "GuiTestSupport.h"
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>

#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <memory>

using namespace kalvera;
using kalvera::test::Child;
using kalvera::test::OnModal;
using kalvera::test::SetText;
using kalvera::test::Shown;

class TestOptimizeBlasts : public kalvera::test::DemoPlantTest {
    Q_OBJECT

private slots:
    // The default debug file lives in the user's own folder, which no other user may enter.
    void debugFileIsInAFolderOfTheUsersOwn() {
        QStandardPaths::setTestModeEnabled(true);
        const QString path = QString::fromStdString(COptimizeBlasts::DefaultDebugFilePath());
        QVERIFY(!path.isEmpty());
        QVERIFY2(!path.startsWith(QDir::tempPath() + "/kalvera"), qPrintable(path));
        const QFileInfo folder(QFileInfo(path).absolutePath());
        QCOMPARE(folder.absoluteFilePath(), QStandardPaths::writableLocation(QStandardPaths::CacheLocation));
        QCOMPARE(folder.permissions() &
                     (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                      QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther),
                 QFileDevice::Permissions());
        QStandardPaths::setTestModeEnabled(false);
    }

    void init() {
        DemoPlantTest::init();
        names_ = ListBlastNames(*db_, false, {});
    }

    // One optimization through the real dialog: the report is the command line's, byte for byte, and
    // "Stockpile" saves the blend and takes the tonnes out of the blasts.
    void optimizeAndSaveTheStockpile() {
        const std::vector<std::string> picked(names_.begin(), names_.begin() + 6);
        const std::string cliReport = RunCli(picked);
        const std::string cliExplained = RunCli(picked, {"--explain"});

        COptimizeBlasts dlg(*db_, ui_, COptimizationParameters{});
        QVERIFY2(kalvera::test::DuplicateMnemonic(&dlg).isEmpty(),
                 qPrintable(kalvera::test::DuplicateMnemonic(&dlg)));
        dlg.SetDebugFilePath(dir_->filePath("debug.txt").toStdString());
        Child<QComboBox>(&dlg, "modeList")->setCurrentIndex(2); // Target
        Child<QComboBox>(&dlg, "elementList")->setCurrentIndex(SiO2);
        SetText(&dlg, "targetEdit", "4");
        SetText(&dlg, "tonnageEdit", "50000");
        Child<QComboBox>(&dlg, "constraintElementList")->setCurrentIndex(CaO);
        SetText(&dlg, "minEdit", "50");
        SetText(&dlg, "maxEdit", "53");
        Child<QPushButton>(&dlg, "addButton")->click();
        auto* list = Child<QListWidget>(&dlg, "constraintList");
        QCOMPARE(list->count(), 1);
        QCOMPARE(list->item(0)->text(), QString("50.00 <= CaO <= 53.00"));

        auto* sources = Child<QListWidget>(&dlg, "sourceList");
        QCOMPARE(sources->count(), static_cast<int>(names_.size()));
        QVERIFY(Child<QLineEdit>(&dlg, "runningTotal")->text().isEmpty());
        for (int row = 0; row < 6; ++row)
            sources->item(row)->setSelected(true);
        const QString totalBefore = Child<QLineEdit>(&dlg, "runningTotal")->text();
        QVERIFY(totalBefore.startsWith("Quantity "));

        QString shownReport, explainedBefore, explained;
        OnModal("kalvera::CBlastOptResults", [&](QDialog* results) {
            shownReport = Child<QPlainTextEdit>(results, "reportEdit")->toPlainText();
            // The explanation is made only once its tab is opened.
            auto* tabs = Child<QTabWidget>(results, "resultTabs");
            explainedBefore = Child<QPlainTextEdit>(results, "explainText")->toPlainText();
            QCOMPARE(tabs->tabText(2), QString("Explain"));
            tabs->setCurrentIndex(2);
            explained = Child<QPlainTextEdit>(results, "explainText")->toPlainText();
            tabs->setCurrentIndex(0);
            QtUserInterface::SetNextPromptValue(QString("GUI-SP"));
            QtUserInterface::SetNextAnswer(QMessageBox::Yes);
            Child<QPushButton>(results, "stockpileButton")->click();
            results->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
        });
        Child<QPushButton>(&dlg, "optimizeButton")->click();

        QVERIFY(!shownReport.isEmpty());
        QCOMPARE(ReportFromDisplay(shownReport), cliReport);
        QVERIFY(explainedBefore.isEmpty());
        QVERIFY2(explained.startsWith("The optimum: the distance of SiO2 to its target "),
                 qPrintable(explained));
        // Blasts carry standard deviations, so the blend's confidence is explained too.
        QVERIFY2(explained.contains("Confidence of the blend (standard deviation, probability within the "
                                    "limits):\n"),
                 qPrintable(explained));
        // The same explanation as the command line's.
        QVERIFY2(cliExplained.ends_with(explained.toStdString()), qPrintable(explained));
        dlg.FinishDebugFile();
        QVERIFY(QFile::exists(dir_->filePath("debug.txt")));
        QVERIFY(Shown(msg::StockpileNamePrompt));
        QVERIFY(Shown(msg::SubtractQuantities));

        // The stockpile holds the requested tonnes; every blast used was backed up and reduced.
        QCOMPARE(db_->QueryValue("SELECT count(*) FROM [Stockpile] WHERE [Name] = 'GUI-SP'").ToDouble(), 1.0);
        const double saved =
            db_->QueryValue("SELECT [Quantity] FROM [Stockpile] WHERE [Name] = 'GUI-SP'").ToDouble();
        QVERIFY(qAbs(saved - 50000) < 1e-3); // the solver's accuracy on 50000 t
        const double backups = db_->QueryValue("SELECT count(*) FROM [backup-Blast]").ToDouble();
        QVERIFY(backups >= 2);
        QCOMPARE(db_->QueryValue("SELECT count(*) FROM [backup-stdBlast]").ToDouble(), backups);
        // Each backup holds the quantity before the save; the blasts now hold 50000 t less (a deleted blast
        // leaves at most 0.1 t behind).
        const double before = db_->QueryValue("SELECT sum([Quantity]) FROM [backup-Blast]").ToDouble();
        const double left = db_->QueryValue("SELECT coalesce(sum(k.[Quantity]), 0) FROM [backup-Blast] b "
                                            "JOIN [Blast] k ON k.[Name] = b.[Name]")
                                .ToDouble();
        QVERIFY(qAbs(before - left - 50000) <= 0.1 * backups + 1e-3);

        // The running total follows the reduced quantities.
        const QString totalAfter = Child<QLineEdit>(&dlg, "runningTotal")->text();
        QCOMPARE(totalAfter.toStdString(), RunningTotalText(ReadSelectedBlasts(*db_, picked)));
        QVERIFY(totalAfter != totalBefore);

        // OK keeps the request and the constraint, and empties the combination's working copy.
        db_->Execute("INSERT INTO [temp-Blast] ([Name]) VALUES ('T1')");
        dlg.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        const COptimizationParameters& p = dlg.Parameters();
        QCOMPARE(p.mode, 0);
        QCOMPARE(p.element, std::string("SiO2"));
        QCOMPARE(p.target, 4.0);
        QCOMPARE(p.selected, picked);
        QCOMPARE(p.set[CaO], 1);
        QCOMPARE(p.max[CaO], 53.0);
        QCOMPARE(db_->QueryValue("SELECT count(*) FROM [temp-Blast]").ToDouble(), 0.0);
    }

    // The list lays its items out at one size: it still scrolls as far as its widest name needs, where
    // that name is not the last, and a selection made of scattered clicks reads as those blasts.
    void sourceListFitsItsWidestNameAndReadsAScatteredSelection() {
        db_->Execute("INSERT INTO [Blast] ([Name]) VALUES ('" + names_[1] +
                     "-WWWWWWWWWWWWWWWWWWWWWWWWWWWW')");
        COptimizeBlasts dlg(*db_, ui_, COptimizationParameters{});
        auto* sources = Child<QListWidget>(&dlg, "sourceList");
        sources->setFixedWidth(120);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QListWidget plain;
        plain.setFixedSize(sources->size());
        for (int row = 0; row < sources->count(); ++row)
            plain.addItem(sources->item(row)->text());
        plain.show();
        QVERIFY(QTest::qWaitForWindowExposed(&plain));
        QVERIFY(sources->horizontalScrollBar()->maximum() > 0);
        QCOMPARE(sources->horizontalScrollBar()->maximum(), plain.horizontalScrollBar()->maximum());
        QCOMPARE(sources->verticalScrollBar()->maximum(), plain.verticalScrollBar()->maximum());

        const std::vector<int> rows{0, 2, 3, 7, 11};
        std::vector<std::string> picked;
        for (int row : rows) {
            sources->item(row)->setSelected(true);
            picked.push_back(sources->item(row)->text().toStdString());
        }
        QCOMPARE(Child<QLineEdit>(&dlg, "runningTotal")->text().toStdString(),
                 RunningTotalText(ReadSelectedBlasts(*db_, picked)));
    }

    void openingRestoresTheSelectionAndTheFilter() {
        COptimizationParameters stored;
        stored.selected = {names_[0].substr(0, names_[0].size() - 1), "gone"}; // a prefix of the first name
        stored.filter = 1;
        const CoordinateBox all = BlastExtents(*db_);
        StoreBox(all, stored);
        stored.set[MS] = 1;
        stored.min[MS] = 2;
        stored.max[MS] = 3;
        stored.label[MS] = "MS";
        stored.set[SiO2] = 1;
        stored.max[SiO2] = 9;
        stored.label[SiO2] = "SiO2";
        stored.mode = 2; // Maximize Tonnage
        COptimizeBlasts dlg(*db_, ui_, stored);

        auto* sources = Child<QListWidget>(&dlg, "sourceList");
        QCOMPARE(sources->selectedItems().size(), 1);
        QCOMPARE(sources->selectedItems().front()->text().toStdString(), names_[0]);
        QCOMPARE(Child<QLabel>(&dlg, "blastsLabel")->text(), QString("Blasts"));
        // Constraints come back in element order, the first one shown.
        auto* lines = Child<QListWidget>(&dlg, "constraintList");
        QCOMPARE(lines->count(), 2);
        QCOMPARE(lines->item(0)->text(), QString("0.00 <= SiO2 <= 9.00"));
        QCOMPARE(lines->currentRow(), 0);
        QCOMPARE(Child<QComboBox>(&dlg, "constraintElementList")->currentIndex(), int(SiO2));
        QCOMPARE(Child<QLineEdit>(&dlg, "maxEdit")->text(), QString("9"));
        // Maximize Tonnage: neither target, tonnage nor element can be edited.
        QCOMPARE(Child<QComboBox>(&dlg, "modeList")->currentIndex(), 3);
        QVERIFY(!Child<QLineEdit>(&dlg, "targetEdit")->isEnabled());
        QVERIFY(!Child<QLineEdit>(&dlg, "tonnageEdit")->isEnabled());
        QVERIFY(!Child<QComboBox>(&dlg, "elementList")->isEnabled());
        Child<QComboBox>(&dlg, "modeList")->setCurrentIndex(2);
        QVERIFY(Child<QLineEdit>(&dlg, "targetEdit")->isEnabled());
        QVERIFY(Child<QComboBox>(&dlg, "elementList")->isEnabled());
        QCOMPARE(Child<QToolButton>(&dlg, "extentsButton")->icon().availableSizes().value(0), QSize(21, 21));

        // "View Source" shows the selected blasts read-only.
        bool viewed = false;
        OnModal("kalvera::CBlastrecords", [&](QDialog* view) {
            viewed = true;
            view->reject();
        });
        Child<QPushButton>(&dlg, "viewSourceButton")->click();
        QVERIFY(viewed);

        // A narrower box needs Refresh; the check box alone changes nothing but the fields.
        SetText(&dlg, "eastMaxEdit", QString::number((all.eastMin + all.eastMax) / 2, 'f', 1));
        Child<QCheckBox>(&dlg, "filterCheck")->setChecked(false);
        QVERIFY(!Child<QLineEdit>(&dlg, "eastMaxEdit")->isEnabled());
        Child<QCheckBox>(&dlg, "filterCheck")->setChecked(true);
        QCOMPARE(sources->count(), static_cast<int>(names_.size()));
        Child<QPushButton>(&dlg, "refreshButton")->click();
        QVERIFY(sources->count() < static_cast<int>(names_.size()));
        QVERIFY(sources->count() > 0);
        QCOMPARE(Child<QLabel>(&dlg, "blastsLabel")->text(), QString("Blasts (filtered)"));

        // Extents puts the whole quarry back in the box.
        Child<QToolButton>(&dlg, "extentsButton")->click();
        QCOMPARE(Child<QLineEdit>(&dlg, "eastMaxEdit")->text(),
                 QLocale::c().toString(all.eastMax, 'f', QLocale::FloatingPointShortest));
        Child<QPushButton>(&dlg, "refreshButton")->click();
        QCOMPARE(Child<QLabel>(&dlg, "blastsLabel")->text(), QString("Blasts"));
    }

    // "Why?" on an infeasible request offers its relaxations: "Apply" puts the chosen one into the
    // dialog's request, which then optimizes; "Cancel" changes nothing.
    void whyAppliesAChosenRelaxation() {
        COptimizeBlasts dlg(*db_, ui_, COptimizationParameters{});
        Child<QComboBox>(&dlg, "modeList")->setCurrentIndex(0); // Minimize
        Child<QComboBox>(&dlg, "elementList")->setCurrentIndex(SiO2);
        SetText(&dlg, "tonnageEdit", "50000");
        Child<QComboBox>(&dlg, "constraintElementList")->setCurrentIndex(CaO);
        SetText(&dlg, "minEdit", "60"); // above every blast's CaO
        SetText(&dlg, "maxEdit", "62");
        Child<QPushButton>(&dlg, "addButton")->click();
        auto* sources = Child<QListWidget>(&dlg, "sourceList");
        for (int row = 0; row < 6; ++row)
            sources->item(row)->setSelected(true);
        auto* list = Child<QListWidget>(&dlg, "constraintList");
        const QString asked("60.00 <= CaO <= 62.00");
        QCOMPARE(list->item(0)->text(), asked);

        for (const bool apply : {false, true}) {
            kalvera::test::WhyShown why;
            QVERIFY(kalvera::test::PressAndAnswerWhy(&dlg, "CaO min 60 -> ", apply, why));
            QVERIFY2(why.text.startsWith("These limits cannot all hold:\n  CaO min 60\n"),
                     qPrintable(why.text));
            QVERIFY2(!why.chosen.isEmpty(), qPrintable(why.text));
            if (!apply) {
                QCOMPARE(list->item(0)->text(), asked);
                QCOMPARE(dlg.Parameters().min[CaO], 60.0);
                continue;
            }
            const double relaxed = why.chosen.mid(QString("CaO min 60 -> ").size()).toDouble();
            QVERIFY2(relaxed > 40.0 && relaxed < 60.0, qPrintable(why.chosen));
            // The stored value is the relaxation's own, of which the list shows six digits.
            QVERIFY(qAbs(dlg.Parameters().min[CaO] - relaxed) < 1e-4);
            QCOMPARE(dlg.Parameters().max[CaO], 62.0);
            QCOMPARE(list->item(0)->text(),
                     QString::asprintf("%.2f <= CaO <= 62.00", dlg.Parameters().min[CaO]));
        }
        // Optimized again, the relaxed request has its results.
        QVERIFY(kalvera::test::PressGivesResults(&dlg, "kalvera::CBlastOptResults"));
    }

    void oneBlastIsRefusedButKeptAsTheLastRequest() {
        COptimizationParameters stored;
        stored.selected = {names_[0], names_[1]};
        COptimizeBlasts dlg(*db_, ui_, stored);
        auto* sources = Child<QListWidget>(&dlg, "sourceList");
        sources->clearSelection();
        sources->item(5)->setSelected(true);
        SetText(&dlg, "tonnageEdit", "1000");
        Child<QPushButton>(&dlg, "optimizeButton")->click();
        QVERIFY(Shown(msg::SelectTwoSources));
        QCOMPARE(dlg.Parameters().selected, std::vector<std::string>{names_[5]});

        // A constraint on the targeted element is refused while the list shows Target.
        Child<QComboBox>(&dlg, "modeList")->setCurrentIndex(2);
        Child<QComboBox>(&dlg, "elementList")->setCurrentIndex(SiO2);
        Child<QComboBox>(&dlg, "constraintElementList")->setCurrentIndex(SiO2);
        Child<QPushButton>(&dlg, "addButton")->click();
        QVERIFY(Shown(msg::NoConstraintOnTarget));
        QCOMPARE(Child<QListWidget>(&dlg, "constraintList")->count(), 0);

        // OK after a new selection without optimizing keeps the selection of the last run.
        sources->item(7)->setSelected(true);
        dlg.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(dlg.Parameters().selected, std::vector<std::string>{names_[5]});
        QCOMPARE(dlg.Parameters().mode, 0);
    }

    void commandGivesTheParametersBackOnlyOnOk() {
        CKalveraDoc doc;
        doc.database.db = std::move(db_);
        doc.database.connected = true;
        doc.blastParameters.tonnage = 10;

        OnModal("kalvera::COptimizeBlasts", [](QDialog* dlg) {
            SetText(dlg, "tonnageEdit", "777");
            dlg->reject();
        });
        RunOptimizeBlastsCommand(doc, ui_, nullptr);
        QCOMPARE(doc.blastParameters.tonnage, 10.0);
        QVERIFY(!doc.IsModified());

        OnModal("kalvera::COptimizeBlasts", [](QDialog* dlg) {
            SetText(dlg, "tonnageEdit", "777");
            dlg->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
        });
        // Through the Optimize menu's command.
        CommandContext context{doc, ui_, nullptr};
        OptimizeCommands commands(context);
        CommandDispatcher dispatcher;
        commands.Register(dispatcher);
        QVERIFY(dispatcher.Run(cmd::OptimizeBlasts));
        QCOMPARE(doc.blastParameters.tonnage, 777.0);
        QVERIFY(doc.IsModified());
        db_ = std::move(doc.database.db);
    }

private:
    std::string RunCli(const std::vector<std::string>& blasts, const QStringList& more = {}) {
        QString names;
        for (const std::string& b : blasts)
            names += (names.isEmpty() ? "\"" : ", \"") + QString::fromStdString(b) + "\"";
        return CliReport("blasts",
                         QString(R"({"mode": "Target", "element": "SiO2", "target": 4, "tonnage": 50000,
                    "constraints": [{"element": "CaO", "min": 50, "max": 53}], "blasts": [%1]})")
                             .arg(names)
                             .toUtf8(),
                         more);
    }

    std::vector<std::string> names_;
};

QTEST_MAIN(TestOptimizeBlasts)
#include "TestOptimizeBlasts.moc"
