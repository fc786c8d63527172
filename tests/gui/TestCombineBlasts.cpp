// The "Combine Blasts" dialog and its results over the demo plant, driven through their widgets: three
// periods planned and written back, the opening rules, the target editing and the working copy's end.
#include "combine/CCombineBlasts.h"
#include "combine/CCombineResults.h"
#include "combine/WorkingCopy.h"
#include "database/Database.h"
#include "database/DemoPlant.h"
#include "database/Schema.h"
#include "messages/MessageTable.h"
#include "widgets/QtUserInterface.h"
#include "widgets/ReportFile.h"
#include "widgets/ReportFileView.h"

#include "DemoPlantTest.h"
#include "GuiTestSupport.h"
#include "optimize/COptimizationResults.h"
#include <QAbstractItemView>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <functional>
#include <memory>
#include <utility>

using namespace kalvera;
using kalvera::test::OnModal;

namespace {

using kalvera::test::Child;
using kalvera::test::Shown;

// 20 000 t closest to SiO2 10, ranked by the standard deviation of SiO2: pairs of the demo quarry pass.
CCombinationParameters SiO2TenRequest() {
    // The chemistry arrays are indexed by element, and a target counts only with its targetSet
    // flag at 1. Ranking 2 is what the dialog's standard deviation button gives, and it needs
    // stdElement. The quantity restriction is not touched here and keeps its default.
    CCombinationParameters p;
    p.tonnage = 20000;
    p.targetSet[SiO2] = 1;
    p.targetValue[SiO2] = 10;
    p.targetLabel[SiO2] = "SiO2";
    p.ranking = 2;
    p.stdElement = "SiO2";
    return p;
}

// The lines in list order, so that one comparison covers their text, their number and their
// sequence.
QStringList Items(QListWidget* list) {
    QStringList items;
    for (int row = 0; row < list->count(); ++row)
        items << list->item(row)->text();
    return items;
}

} // namespace

// Opening CCombineBlasts fills the working copy (temp-Blast and temp-stdBlast) from the project's
// tables, and closing it empties them again. Pressing "Combine" reads the selected blasts from
// that copy and opens CCombineResults, where "Update Blasts" takes the chosen pair out of the
// copy; Blast itself changes only by "Update Blast Table". The tests therefore compare the sums
// and row counts of the two tables after each step. Each OnModal action has to be registered
// before the press that opens its dialog.
class TestCombineBlasts : public kalvera::test::DemoPlantTest {
    Q_OBJECT

private slots:
    // Three periods through the dialog: each report is the analysis's own, the best pair opens selected,
    // "Update Blasts" takes it out of the working copy, and "Update Blast Table" writes the copy back.
    void planThreePeriodsAndWriteBack() {
        const double before = Number("SELECT sum([Quantity]) FROM [Blast]");
        CCombineBlasts dlg(*db_, ui_, CCombinationParameters{});
        // Opening the dialog has already copied both tables whole, rows without tonnes included.
        QCOMPARE(Number("SELECT count(*) FROM [temp-Blast]"), Number("SELECT count(*) FROM [Blast]"));
        QCOMPARE(Number("SELECT count(*) FROM [temp-stdBlast]"), Number("SELECT count(*) FROM [stdBlast]"));

        Child<QLineEdit>(&dlg, "tonnageEdit")->setText("20000");
        Child<QComboBox>(&dlg, "chemistryList")->setCurrentIndex(SiO2);
        Child<QLineEdit>(&dlg, "targetEdit")->setText("10");
        Child<QPushButton>(&dlg, "setButton")->click();
        QCOMPARE(Items(Child<QListWidget>(&dlg, "targetList")), QStringList{"SiO2 = 10.00"});
        Child<QLineEdit>(&dlg, "quantityEdit")->setText("20");
        // Each ranking enables its own element list only, so choosing this one must leave the list
        // of the closest ranking disabled.
        Child<QRadioButton>(&dlg, "stdRadio")->click();
        QVERIFY(Child<QComboBox>(&dlg, "stdList")->isEnabled());
        QVERIFY(!Child<QComboBox>(&dlg, "combinedClosestList")->isEnabled());
        Child<QComboBox>(&dlg, "stdList")->setCurrentIndex(SiO2);
        auto* sources = Child<QListWidget>(&dlg, "sourceList");
        sources->selectAll();
        // Blasts without tonnes are not listed at opening, so this can be less than the number of
        // rows in Blast. The difference is needed for the count at the end of each period.
        const int listed = sources->count();

        for (int period = 1; period <= 3; ++period) {
            std::vector<std::string> selected;
            for (QListWidgetItem* item : sources->selectedItems())
                selected.push_back(item->text().toStdString());
            bool opened = false;
            double taken = 0.0;
            // Runs while the "Combine" press is still waiting for the results. The direct analysis
            // has to come before "Update Blasts" is clicked, since it must read the working copy
            // in the state the dialog analysed.
            OnModal("kalvera::CCombineResults", [&](QDialog* results) {
                opened = true;
                // The analysis of the same working copy with the same settings, run directly.
                CCombinationParameters typed;
                // Repeats by hand what was entered in the widgets above. A change to one of the
                // two must be made in the other, or the reports differ.
                typed.tonnage = 20000;
                typed.targetSet[SiO2] = 1;
                typed.targetValue[SiO2] = 10;
                typed.targetLabel[SiO2] = "SiO2";
                typed.quantityPercent = 20;
                typed.ranking = 2;
                typed.stdElement = "SiO2";
                const CombinationSetup setup = SetupFromParameters(typed);
                std::vector<std::string> leftOut;
                const CombinationOutcome direct = AnalyseCombinations(
                    ReadCombinationBlasts(*db_, dlg.Parameters().selected, leftOut), setup, period, leftOut);
                auto* shown = qobject_cast<CCombineResults*>(results);
                QVERIFY(shown);
                QVERIFY(shown->ReportText() == direct.report);
                // The first period, before anything was taken, reads the same on a file.
                if (Database* twin = FileTwin(); twin && period == 1) {
                    // The twin needs a working copy of its own, because ReadCombinationBlasts
                    // reads from there. It has to live until the analysis is done. Later periods
                    // are not compared, since the twin's blasts do not lose the tonnes taken here.
                    const WorkingCopy copy(*twin);
                    std::vector<std::string> twinLeftOut;
                    const CombinationOutcome onFile = AnalyseCombinations(
                        ReadCombinationBlasts(*twin, dlg.Parameters().selected, twinLeftOut), setup, period,
                        twinLeftOut);
                    QVERIFY(onFile.report == direct.report);
                }
                QVERIFY(direct.report.find("Results for Period #" + std::to_string(period) + "\r\n") !=
                        std::string::npos);
                // One row for each successful pair, numbered from 1, while best.position counts
                // from 0: position 4 is the row that shows 5.
                auto* numbers = Child<QAbstractItemView>(results, "numberList");
                QCOMPARE(numbers->model()->rowCount(), static_cast<int>(direct.successes.size()));
                QCOMPARE(numbers->model()->index(0, 0).data().toString(), QString("1"));
                QCOMPARE(numbers->currentIndex().row(), static_cast<int>(direct.best.position));
                auto* update = Child<QPushButton>(results, "updateBlastsButton");
                update->click();
                // Disabled after one use, so the same pair cannot be taken twice from one results
                // dialog.
                QVERIFY(!update->isEnabled());
                // What the two blasts of the pair give together. The sum of the working copy must
                // fall by exactly this much.
                taken = direct.best.tonnages[0] + direct.best.tonnages[1];
                results->accept();
            });
            const double copyBefore = Number("SELECT sum([Quantity]) FROM [temp-Blast]");
            Child<QPushButton>(&dlg, "combineButton")->click();
            QVERIFY(opened);
            // The period moves on because a pair was taken; closing the results without taking one
            // leaves it where it was.
            QCOMPARE(dlg.Period(), period + 1);
            // Compared within a tolerance, since sums of floating-point tonnages need not come out
            // bit for bit the same.
            QVERIFY(std::abs(Number("SELECT sum([Quantity]) FROM [temp-Blast]") - (copyBefore - taken)) <
                    1e-6);
            // A used-up blast leaves the list.
            QCOMPARE(sources->count(),
                     static_cast<int>(Number("SELECT count(*) FROM [temp-Blast]")) -
                         (static_cast<int>(Number("SELECT count(*) FROM [Blast]")) - listed));
        }
        QCOMPARE(Number("SELECT sum([Quantity]) FROM [Blast]"), before); // only the copy so far

        QtUserInterface::SetNextAnswer(QMessageBox::Yes);
        Child<QPushButton>(&dlg, "updateTableButton")->click();
        QVERIFY(Shown(msg::UpdateBlastTable));
        // Three periods of 20000 t each, so 60000 t less than before. All of it is written by this
        // one press.
        QVERIFY(std::abs(Number("SELECT sum([Quantity]) FROM [Blast]") - (before - 3 * 20000)) < 1e-6);

        dlg.accept();
        QVERIFY(!Shown(msg::CombinationNotWrittenBack)); // every pair taken is written back
        QCOMPARE(dlg.result(), static_cast<int>(QDialog::Accepted));
        // The working copy is emptied on closing, but the parameters checked below outlive it and
        // hold what was typed, so that they can be used to open the dialog again.
        QCOMPARE(Number("SELECT count(*) FROM [temp-Blast]"), 0.0);
        QCOMPARE(Number("SELECT count(*) FROM [temp-stdBlast]"), 0.0);
        QCOMPARE(dlg.Parameters().tonnage, 20000.0);
        QCOMPARE(dlg.Parameters().ranking, 2);
        QCOMPARE(dlg.Parameters().stdElement, std::string("SiO2"));
        QCOMPARE(dlg.Parameters().quantityPercent, 20.0);
    }

    // Closing the results without "Update Blasts" takes nothing; no successful pair shows 29301 and no
    // results.
    void resultsClosedWithoutTakingAndNoSuccess() {
        CCombinationParameters p = SiO2TenRequest();
        CCombineBlasts dlg(*db_, ui_, p);
        // Nothing is selected at opening, as the parameters name no blasts.
        Child<QListWidget>(&dlg, "sourceList")->selectAll();
        const double copy = Number("SELECT sum([Quantity]) FROM [temp-Blast]");
        bool opened = false;
        OnModal("kalvera::CCombineResults", [&](QDialog* results) {
            opened = true;
            results->accept();
        });
        Child<QPushButton>(&dlg, "combineButton")->click();
        QVERIFY(opened);
        // Still period 1: only a pair that was taken counts as a period.
        QCOMPARE(dlg.Period(), 1);
        QCOMPARE(Number("SELECT sum([Quantity]) FROM [temp-Blast]"), copy);

        // "View Source" shows the working copy, not Blast.
        auto* sources = Child<QListWidget>(&dlg, "sourceList");
        sources->clearSelection();
        sources->item(0)->setSelected(true);
        // Puts a recognisable quantity into the working copy alone. A view that read Blast would
        // show the old value.
        db_->Execute("UPDATE [temp-Blast] SET [Quantity] = 12345.5 WHERE [Name] = ?",
                     {Variant(sources->item(0)->text().toStdString())});
        bool viewed = false;
        OnModal("kalvera::CBlastrecords", [&](QDialog* view) {
            viewed = true;
            const QAbstractItemModel* model = Child<QTableView>(view, "recordList")->model();
            bool shown = false;
            // Looks through the whole first row, so the check does not depend on which column
            // holds the quantity.
            for (int c = 0; c < model->columnCount(); ++c)
                shown = shown || model->index(0, c).data().toString() == "12345.50";
            QVERIFY(shown);
            view->reject();
        });
        Child<QPushButton>(&dlg, "viewSourceButton")->click();
        QVERIFY(viewed);
        // The view needed a single blast; a combination needs at least two, so all of them are
        // selected again.
        sources->selectAll();

        Child<QLineEdit>(&dlg, "tonnageEdit")->setText("1e9"); // no pair holds that much
        Child<QPushButton>(&dlg, "combineButton")->click();
        QVERIFY(Shown(msg::SuccessfulCombinations));
        // The whole text is compared, with both of its arguments filled in, so a wrong count in
        // the message fails here too.
        QCOMPARE(QtUserInterface::History().back().text,
                 QString::fromStdString(FormatMessage(msg::SuccessfulCombinations, {"0", "2"})));
        // With no pair taken there is nothing to lose: the dialog closes without a question and
        // the copy is emptied.
        dlg.reject();
        QCOMPARE(Number("SELECT count(*) FROM [temp-Blast]"), 0.0);
    }

    // Enter in a list or a field never ends the dialog; with a pair taken and not written back, every
    // way of closing it asks first, and No keeps the dialog and its working copy.
    void enterKeepsTheDialogAndClosingOnUnwrittenPairsAsks() {
        CCombinationParameters p = SiO2TenRequest();
        CCombineBlasts dlg(*db_, ui_, p);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        auto* sources = Child<QListWidget>(&dlg, "sourceList");
        sources->selectAll();
        auto* tonnage = Child<QLineEdit>(&dlg, "tonnageEdit");
        for (const char* name : {"chemistryList", "combinedElementList", "stdList"}) {
            auto* list = Child<QComboBox>(&dlg, name);
            // Only the list of the chosen ranking is enabled, and a disabled widget cannot take
            // the focus, so each one is enabled by hand.
            list->setEnabled(true);
            list->setFocus();
            QTest::keyClicks(list, "CaO");
            for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter})
                QTest::keyClick(list, key);
            QVERIFY2(dlg.isVisible(), name);
        }
        // The casts give both entries the same type, which the braced list needs. Return and the
        // keypad's Enter are separate key codes, so both are tried.
        for (QWidget* field : {static_cast<QWidget*>(sources), static_cast<QWidget*>(tonnage)}) {
            field->setFocus();
            for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter})
                QTest::keyClick(field, key);
            QVERIFY(dlg.isVisible());
        }
        // The result is still the initial 0 and the tonnage reads as it did at opening, so the key
        // presses neither accepted the dialog nor changed the field.
        QCOMPARE(dlg.result(), 0);
        QCOMPARE(tonnage->text(), QString("20000"));

        OnModal("kalvera::CCombineResults", [](QDialog* results) {
            Child<QPushButton>(results, "updateBlastsButton")->click();
            results->accept();
        });
        Child<QPushButton>(&dlg, "combineButton")->click();
        // Period 2 proves that a pair was taken, which is the state the closing question depends
        // on.
        QCOMPARE(dlg.Period(), 2);
        const double copy = Number("SELECT sum([Quantity]) FROM [temp-Blast]");
        QVERIFY(copy < Number("SELECT sum([Quantity]) FROM [Blast]"));

        auto* buttons = Child<QDialogButtonBox>(&dlg, "buttonBox");
        // Every entry is a separate way into closing: a key in a list, the window's own close, the
        // two buttons and the shortcut for OK. Accepting must ask just as rejecting does, because
        // the copy is lost either way.
        const std::pair<const char*, std::function<void()>> ways[] = {
            {"Esc", [&] { QTest::keyClick(sources, Qt::Key_Escape); }},
            {"window close", [&] { dlg.close(); }},
            {"Cancel", [&] { buttons->button(QDialogButtonBox::Cancel)->click(); }},
            {"OK", [&] { buttons->button(QDialogButtonBox::Ok)->click(); }},
            {"Ctrl+Enter", [&] { QTest::keyClick(tonnage, Qt::Key_Return, Qt::ControlModifier); }},
        };
        for (const auto& [what, close] : ways) {
            // Cleared first, so that Shown can only see the question of this way of closing. The
            // answer is queued afterwards, as clearing would drop it.
            QtUserInterface::ClearTestState();
            QtUserInterface::SetNextAnswer(QMessageBox::No);
            close();
            QVERIFY2(Shown(msg::CombinationNotWrittenBack), what);
            QVERIFY2(dlg.isVisible(), what);
            // No must keep the reduced copy as it was, neither emptied nor filled again from
            // Blast.
            QCOMPARE(Number("SELECT sum([Quantity]) FROM [temp-Blast]"), copy);
        }
        // Yes gives up the pair that was taken: the dialog ends as accepted although Blast was
        // never updated.
        QtUserInterface::SetNextAnswer(QMessageBox::Yes);
        QTest::keyClick(tonnage, Qt::Key_Enter, Qt::ControlModifier);
        QCOMPARE(dlg.result(), static_cast<int>(QDialog::Accepted));
        QVERIFY(!dlg.isVisible());
        QCOMPARE(Number("SELECT count(*) FROM [temp-Blast]"), 0.0); // the copy went with the dialog
    }

    // "Update Blast Table" after another program removed a blast the taken pair uses: refused whole with
    // the message that names it; the pair stays taken and closing still asks.
    void updateBlastTableRefusedWhenABlastIsGone() {
        CCombinationParameters p = SiO2TenRequest();
        CCombineBlasts dlg(*db_, ui_, p);
        Child<QListWidget>(&dlg, "sourceList")->selectAll();
        OnModal("kalvera::CCombineResults", [](QDialog* results) {
            Child<QPushButton>(results, "updateBlastsButton")->click();
            results->accept();
        });
        Child<QPushButton>(&dlg, "combineButton")->click();
        QCOMPARE(dlg.Period(), 2);
        // The blast the copy lost tonnes from, found by comparing the copy with the file.
        const std::string used =
            db_->QueryValue("SELECT b.[Name] FROM main.[Blast] AS b LEFT JOIN [temp-Blast] AS c ON "
                            "b.[Name] = c.[Name] WHERE c.[Quantity] IS NULL OR c.[Quantity] < b.[Quantity] "
                            "LIMIT 1")
                .Text();
        QVERIFY(!used.empty());
        const double before = Number("SELECT sum([Quantity]) FROM main.[Blast]");
        {
            // A second connection plays the other program. Its block ends before the update is
            // pressed, so it is closed by then and holds nothing open.
            Database other;
            other.Open(path_);
            other.Execute("DELETE FROM [Blast] WHERE [Name] = ?", {Variant(used)});
        }
        // Taken again after the outside delete, because the check is that the refused update
        // changes nothing from here on.
        const double left = Number("SELECT sum([Quantity]) FROM main.[Blast]");
        QVERIFY(left < before);
        QtUserInterface::SetNextAnswer(QMessageBox::Yes);
        Child<QPushButton>(&dlg, "updateTableButton")->click();
        QVERIFY(Shown(msg::SourceGone));
        QVERIFY(QtUserInterface::History().back().text.contains(QString::fromStdString(used)));
        // The pair's other blast still exists, but it must not be reduced alone: the update is
        // written for both or not at all.
        QCOMPARE(Number("SELECT sum([Quantity]) FROM main.[Blast]"), left);
        // The refusal must leave no backup rows behind either.
        QCOMPARE(Number("SELECT count(*) FROM [backup-Blast]"), 0.0);

        QtUserInterface::ClearTestState();
        dlg.reject(); // unattended: the question is answered No
        QVERIFY(Shown(msg::CombinationNotWrittenBack));
        QCOMPARE(dlg.result(), 0);
    }

    // A report up to the limit stands in the field, editable as ever, and its file is gone at once; a
    // longer one is shown from its file, which goes when the dialog closes.
    void reportInTheFieldOrShownFromItsFile() {
        // Each of the 2000 lines has at least 27 characters with its line end, so the report is
        // far longer than the limit of 1000 used for the file case.
        std::string report;
        for (int i = 0; i < 2000; ++i)
            report += "Successful combination #" + std::to_string(i + 1) + "\r\n";
        report += "\r\nTotal number of successful combinations: 2000";
        // The limit is shared by all results dialogs, so the old value is kept here and put back
        // at the end.
        const qint64 limit = CCombineResults::EditableLimit();
        QFont fieldFont;
        int fieldLine = 0;
        // The field has to come first: its font and line height are recorded in that pass and
        // compared with the file view's in the second.
        for (const bool inField : {true, false}) {
            // A limit equal to the report's size tests the boundary itself: a report of exactly
            // that length still goes into the field.
            CCombineResults::SetEditableLimit(inField ? static_cast<qint64>(report.size()) : 1000);
            // The last argument is the row selected at opening, counted from 0, so row 2 is the
            // third pair.
            CCombineResults results(report, 4, 2000, 2);
            QCOMPARE(results.FileView() == nullptr, inField);
            QCOMPARE(results.findChild<QPlainTextEdit*>("reportEdit") != nullptr, inField);
            QCOMPARE(results.ReportFilePath().isEmpty(), inField);
            QVERIFY(results.ReportText() == report);
            QCOMPARE(Child<QAbstractItemView>(&results, "numberList")->currentIndex().row(), 2);
            // The same font and line height either way.
            if (inField) {
                auto* edit = Child<QPlainTextEdit>(&results, "reportEdit");
                fieldFont = edit->font();
                // The second block is an ordinary report line, so its height stands for the line
                // height of the field.
                const QTextBlock second = edit->document()->firstBlock().next();
                fieldLine = qRound(edit->document()->documentLayout()->blockBoundingRect(second).height());
            } else {
                QCOMPARE(results.FileView()->font(), fieldFont);
                QCOMPARE(results.FileView()->LineHeight(), fieldLine);
            }
            // Ctrl+F and Enter find a line far down, in the field as in the file.
            results.show();
            results.activateWindow();
            // A widget has the keyboard focus only in the active window, so the focus check below
            // would fail without this wait.
            QVERIFY(QTest::qWaitForWindowActive(&results));
            QTest::keyClick(&results, Qt::Key_F, Qt::ControlModifier);
            auto* find = Child<QLineEdit>(&results, "findEdit");
            QVERIFY(find->hasFocus());
            // Typed in capitals to show that the search ignores case; the selection then gives the
            // text as the report writes it.
            QTest::keyClicks(find, "COMBINATION #1500");
            QTest::keyClick(find, Qt::Key_Return);
            QVERIFY(results.isVisible());
            if (inField)
                QCOMPARE(Child<QPlainTextEdit>(&results, "reportEdit")->textCursor().selectedText(),
                         QString("combination #1500"));
            else
                QCOMPARE(results.FileView()->SelectedText(), QString("combination #1500"));
            // Read before closing, because accept deletes the file and clears the path with it.
            const QString path = results.ReportFilePath();
            results.accept();
            if (!inField) {
                QVERIFY(!QFile::exists(path));
                QVERIFY(results.ReportFilePath().isEmpty());
            }
        }
        CCombineResults::SetEditableLimit(limit);
    }

    // Through a "Combine" press with the report shown from its file: the view's lines are the report's,
    // Ctrl+End shows the last, Ctrl+F finds what stands far down (and again from the other end), Print
    // pages through the file; the file is only the user's, and it is gone once the results close.
    void resultsShownFromTheirFile() {
        const qint64 limit = CCombineResults::EditableLimit();
        // With a limit of zero the report of the demo quarry is shown from its file however short
        // it is.
        CCombineResults::SetEditableLimit(0);
        CCombinationParameters p = SiO2TenRequest();
        CCombineBlasts dlg(*db_, ui_, p);
        Child<QListWidget>(&dlg, "sourceList")->selectAll();
        // Filled in by the action, since the results dialog and its path cannot be asked once the
        // press has returned.
        QString path;
        bool opened = false;
        OnModal("kalvera::CCombineResults", [&](QDialog* dialog) {
            opened = true;
            auto* results = qobject_cast<CCombineResults*>(dialog);
            std::vector<std::string> leftOut;
            // Run before anything is taken from the working copy, so this is the same input that
            // the press analysed.
            const CombinationOutcome direct =
                AnalyseCombinations(ReadCombinationBlasts(*db_, dlg.Parameters().selected, leftOut),
                                    SetupFromParameters(p), 1, leftOut);
            const QStringList expected = QString::fromStdString(direct.report).split("\r\n");
            // Long enough that the end is well off the first screen; otherwise the scrolling and
            // searching below would prove nothing.
            QVERIFY(expected.size() > 200);
            ReportFileView* view = results->FileView();
            QVERIFY(view);
            path = results->ReportFilePath();
            QVERIFY(QFile::exists(path));
            // Qt reports the rights of the current user beside those of the owner. With the user's
            // bits masked out, only the owner's read and write may remain, so any right for the
            // group or for others fails the check.
            QCOMPARE(QFile::permissions(path) & ~(QFile::ReadUser | QFile::WriteUser),
                     QFile::ReadOwner | QFile::WriteOwner);
            // Asks for one line more than there is; the answer must stop at the end without adding
            // an empty line.
            QCOMPARE(view->File()->Lines(0, expected.size() + 1), expected);
            const QStringList top = view->VisibleLines();
            QVERIFY(top.size() > 10);
            QCOMPARE(top, expected.mid(0, top.size()));

            results->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(results));
            view->setFocus();
            QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
            const QStringList bottom = view->VisibleLines();
            QCOMPARE(bottom.back(), expected.back());
            // The last screen must be the report's tail in order, not merely contain its last
            // line.
            QCOMPARE(bottom, expected.mid(expected.size() - bottom.size()));

            // The last pair's line, far below the first screen, then the header's line past the end.
            const QString last = QString("Successful combination #%1").arg(direct.successes.size());
            const qsizetype lastLine = expected.indexOf(last);
            QVERIFY(lastLine > 200);
            // Back to the top first, so the search has to run through nearly the whole file to
            // reach the line.
            QTest::keyClick(view, Qt::Key_Home, Qt::ControlModifier);
            QTest::keyClick(view, Qt::Key_F, Qt::ControlModifier);
            auto* find = Child<QLineEdit>(results, "findEdit");
            QVERIFY(find->isVisible());
            QTest::keyClicks(find, last.toLower());
            QTest::keyClick(find, Qt::Key_Return);
            QVERIFY(results->isVisible()); // Enter found, it did not press OK
            QCOMPARE(view->SelectionStart().line, static_cast<qint64>(lastLine));
            QCOMPARE(view->SelectedText(), last);
            // Finding must also scroll: the line has to lie between the first visible line and the
            // last.
            QVERIFY(view->FirstVisibleLine() <= lastLine &&
                    lastLine < view->FirstVisibleLine() + view->VisibleLines().size());
            // The mouse selects from one place to another (Shift+click), Ctrl+C copies it.
            const int row = view->LineHeight();
            const int first = static_cast<int>(view->FirstVisibleLine());
            // The clicks aim at the middle of the first two visible rows. With a line height of 16
            // they land at y = 4 + 8 = 12 and y = 4 + 16 + 8 = 28. The x of 4 is at the start of
            // the text, and 2000 is past the end of the line, so both lines are selected in full.
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(4, 4 + row / 2));
            QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                              QPoint(2000, 4 + row + row / 2));
            // The report ends its lines with a carriage return and a line feed, but a selection
            // joins them with the line feed alone.
            QCOMPARE(view->SelectedText(), expected[first] + "\n" + expected[first + 1]);
            QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
            QCOMPARE(QApplication::clipboard()->text(), expected[first] + "\n" + expected[first + 1]);
            // Ctrl+A takes the whole report, its lines ended as a text field ends them.
            QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
            QCOMPARE(view->SelectedText(), expected.join("\n"));
            // This text stands in the report's first line, so a search from the current place has
            // to pass the end and begin again at the top.
            find->setText("Blast Combination Analysis");
            Child<QPushButton>(results, "findNextButton")->click();
            // The parentheses around the value are needed, as the macro would otherwise take the
            // comma inside the braces for one between its own arguments.
            QCOMPARE(view->SelectionStart(), (ReportFileView::Position{0, 0}));
            QCOMPARE(Child<QLabel>(results, "findStatus")->text(), QString("Continued from the other end"));
            find->setText("no such text in the report");
            Child<QPushButton>(results, "findPreviousButton")->click();
            QCOMPARE(Child<QLabel>(results, "findStatus")->text(), QString("Not found"));
            // A search without a hit leaves the earlier selection where it was.
            QCOMPARE(view->SelectionStart(), (ReportFileView::Position{0, 0}));
            results->accept();
        });
        Child<QPushButton>(&dlg, "combineButton")->click();
        QVERIFY(opened);
        QVERIFY(!path.isEmpty());
        QVERIFY(!QFile::exists(path));
        CCombineResults::SetEditableLimit(limit);
    }

    // A cancelled run, one without a successful pair and one whose file went away leave no file behind; a
    // finished one leaves its report, which goes with the object. The pair taken is found again.
    void reportFileGoesOnEveryWayOut() {
        // A folder of its own as the temporary folder: whatever appears in it comes from this
        // test, so counting its files is enough to find one left behind.
        QTemporaryDir temp;
        // Null when the variable is not set, which the end of the test uses to tell "unset it"
        // from "set it back to an empty value".
        const QByteArray saved = qgetenv("TMPDIR");
        qputenv("TMPDIR", temp.path().toLocal8Bit());
        // Hidden files are counted as well, so a file whose name starts with a dot cannot be
        // missed.
        const auto left = [&temp] { return QDir(temp.path()).entryList(QDir::Files | QDir::Hidden); };
        CCombinationParameters parameters = SiO2TenRequest();
        const CombinationSetup setup = SetupFromParameters(parameters);
        CCombineBlasts dlg(*db_, ui_, parameters); // the working copy the blasts are read from
        auto* sources = Child<QListWidget>(&dlg, "sourceList");
        std::vector<std::string> names;
        for (int row = 0; row < sources->count(); ++row)
            names.push_back(sources->item(row)->text().toStdString());
        PreparedCombination prepared;
        // A false result means that nothing stood against the request and prepared is filled in.
        // The same prepared blasts then serve the direct analysis and every case below.
        QVERIFY(!PrepareCombination(*db_, setup, names, parameters, prepared));
        const CombinationOutcome direct = AnalyseCombinations(prepared.blasts, setup, 1, prepared.leftOut);
        QVERIFY(direct.successes.size() > 2);

        // One way for a run to end; kept says whether the report file must still be there after
        // the analysis while its ReportFile object is alive.
        struct Case {
            const char* what;
            bool cancel;
            double tonnage;
            bool kept;
        };
        for (const Case& c : {Case{"cancelled", true, 20000, false}, Case{"no pair", false, 1e9, false},
                              Case{"finished", false, 20000, true}}) {
            // The flag is raised before the run begins, so the cancelled case does not depend on
            // timing. The progress object only points to it, so it has to outlive the run.
            std::atomic<bool> cancel{c.cancel};
            CombinationProgress progress;
            progress.cancel = &cancel;
            CombinationSetup s = setup;
            s.tonnage = c.tonnage;
            {
                ReportFile file;
                QVERIFY(file.Open());
                QVERIFY2(file.Path().startsWith(temp.path()), c.what);
                const StreamedCombination run = AnalyseIntoFile(file, prepared, s, 1, progress);
                QCOMPARE(run.outcome.cancelled, c.cancel);
                QCOMPARE(left().size(), c.kept ? 1 : 0);
                if (c.kept) {
                    QVERIFY(file.ReadAll().toStdString() == direct.report);
                    // The first, the best and the last position, which cover both ends of the
                    // range. The casts keep all three of type long, as the braced list requires.
                    for (const long position :
                         {0L, direct.best.position, static_cast<long>(direct.successes.size()) - 1}) {
                        // The pair is looked up from its position alone, so names and tonnages
                        // have to agree with those the direct analysis recorded there.
                        const std::optional<CSuccessfulComb> pair = TakenPair(run, prepared, s, position);
                        QVERIFY(pair);
                        QVERIFY(pair->names == direct.successes[static_cast<size_t>(position)].names);
                        QVERIFY(pair->tonnages == direct.successes[static_cast<size_t>(position)].tonnages);
                    }
                    // One past the last position is out of range and must give no pair at all.
                    QVERIFY(!TakenPair(run, prepared, s, static_cast<long>(direct.successes.size())));
                }
            }
            QVERIFY2(left().isEmpty(), c.what);
        }
        // A temp folder that cannot take the file (a file stands there): Combine says so, shows no results.
        {
            // Nothing can be created below a path that is a file, so using this name as the
            // temporary folder makes opening the report fail.
            QFile stand(temp.filePath("blocked"));
            QVERIFY(stand.open(QIODevice::WriteOnly));
        }
        qputenv("TMPDIR", temp.filePath("blocked").toLocal8Bit());
        sources->selectAll();
        QtUserInterface::ClearTestState();
        Child<QPushButton>(&dlg, "combineButton")->click();
        QVERIFY(!QtUserInterface::History().empty());
        QVERIFY(QtUserInterface::History().back().text.startsWith("The report could not be written"));
        // Later tests read the same environment, so the variable is put back exactly, and removed
        // if it was not there before.
        if (saved.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", saved);
        // The listing still looks at the test's own folder: the failed press may leave nothing
        // beside the blocking file.
        QCOMPARE(left(), QStringList{"blocked"});
    }

    // The results open as wide as the report's longest line (a composition table), within the screen.
    void resultsOpenAsWideAsTheirLongestLine() {
        // The widest line of this report, so the one that has to decide the width of the window.
        const std::string table = "Blast        Quantity  Titration     SiO2    Al2O3    Fe2O3      CaO";
        CCombineResults results("Results for Period #1\r\n" + table + "\r\n", 1, 1, 0);
        results.show();
        QVERIFY(QTest::qWaitForWindowExposed(&results));
        auto* report = Child<QPlainTextEdit>(&results, "reportEdit");
        // Makes sure the case is a real one: if the line fitted into the minimum width, the scroll
        // bar check would pass without any widening.
        QVERIFY(WidestLine(report->font(), QString::fromStdString(table)) > report->minimumWidth());
        QVERIFY(results.width() <= results.screen()->availableGeometry().width());
        // A maximum of 0 means there is nothing to scroll to sideways, so the whole line is
        // visible.
        QCOMPARE(report->horizontalScrollBar()->maximum(), 0);
    }

    // Uses two dialogs one after the other. The first is opened with default parameters and closed
    // inside its own block, so its working copy is gone before the second, opened with a stored
    // target and selection, makes a new one.
    void openingAndTargetEditing() {
        db_->Execute("UPDATE [Blast] SET [Quantity] = 0 WHERE rowid = 1");
        const std::string empty = db_->QueryValue("SELECT [Name] FROM [Blast] WHERE rowid = 1").Text();
        const std::string second = db_->QueryValue("SELECT [Name] FROM [Blast] WHERE rowid = 2").Text();
        {
            // Default parameters: no target, "Titration" shown, the classification lists choose nothing.
            CCombineBlasts dlg(*db_, ui_, CCombinationParameters{});
            auto* sources = Child<QListWidget>(&dlg, "sourceList");
            // A blast without tonnes is left out at opening but appears after "Refresh", so the
            // two lists differ by design.
            QVERIFY(sources->findItems(QString::fromStdString(empty), Qt::MatchExactly).isEmpty());
            Child<QPushButton>(&dlg, "refreshButton")->click();
            QCOMPARE(sources->findItems(QString::fromStdString(empty), Qt::MatchExactly).size(), 1);
            QCOMPARE(Child<QListWidget>(&dlg, "targetList")->count(), 0);
            QCOMPARE(Child<QComboBox>(&dlg, "chemistryList")->currentText(), QString("Titration"));
            for (const char* list : {"combinedClosestList", "inventoryClosestList", "stdList"})
                QCOMPARE(Child<QComboBox>(&dlg, list)->currentIndex(), -1);
            QVERIFY(!Child<QLineEdit>(&dlg, "eastMinEdit")->isEnabled());
            QVERIFY(
                Child<QLineEdit>(&dlg, "quantityEdit")->isEnabled()); // quantity restriction on by default
            QVERIFY(!Child<QLineEdit>(&dlg, "costEdit")->isEnabled());
            // Clicked rather than set by code, so the field is enabled along the same path a
            // planner's click takes.
            Child<QCheckBox>(&dlg, "costCheck")->click();
            QVERIFY(Child<QLineEdit>(&dlg, "costEdit")->isEnabled());
            dlg.reject();
        }
        QCOMPARE(Number("SELECT count(*) FROM [temp-Blast]"), 0.0);

        CCombinationParameters p;
        p.targetSet[MS] = 1;
        p.targetValue[MS] = 2.5;
        p.targetLabel[MS] = "MS";
        p.selected = {second, second.substr(0, 3)}; // restored by exact text only
        CCombineBlasts dlg(*db_, ui_, p);
        // Two names were stored but one blast comes back: the three-letter beginning is no blast's
        // full name and must not select those that start with it.
        QList<QListWidgetItem*> restored = Child<QListWidget>(&dlg, "sourceList")->selectedItems();
        QCOMPARE(restored.size(), 1);
        QCOMPARE(restored.front()->text().toStdString(), second);
        auto* targets = Child<QListWidget>(&dlg, "targetList");
        auto* chemistry = Child<QComboBox>(&dlg, "chemistryList");
        QCOMPARE(Items(targets), QStringList{"MS = 2.50"});
        // The restored target opens selected, so "Modify" and "Remove" can work on it at once.
        QVERIFY(targets->item(0)->isSelected());
        QCOMPARE(chemistry->currentText(), QString("MS"));

        // Set with a line present does nothing; Modify replaces the one target.
        chemistry->setCurrentIndex(LSF);
        Child<QLineEdit>(&dlg, "targetEdit")->setText("0.95");
        Child<QPushButton>(&dlg, "setButton")->click();
        QCOMPARE(Items(targets), QStringList{"MS = 2.50"});
        Child<QPushButton>(&dlg, "modifyButton")->click();
        QCOMPARE(Items(targets), QStringList{"LSF = 0.95"});
        // The parameters must follow the list: the old element's flag goes down as the new one's
        // goes up, or the analysis would see two targets.
        QCOMPARE(dlg.Parameters().targetSet[MS], 0);
        QCOMPARE(dlg.Parameters().targetSet[LSF], 1);
        // Remove with no selected line changes nothing; with it, the target goes.
        targets->clearSelection();
        Child<QPushButton>(&dlg, "removeButton")->click();
        QCOMPARE(targets->count(), 1);
        targets->item(0)->setSelected(true);
        targets->setCurrentRow(0);
        Child<QPushButton>(&dlg, "removeButton")->click();
        QCOMPARE(targets->count(), 0);
        QCOMPARE(dlg.Parameters().targetSet[LSF], 0);
        // A typed element that is not in the list is told, not passed over.
        chemistry->lineEdit()->setText("TitratioCaOn");
        Child<QPushButton>(&dlg, "setButton")->click();
        QCOMPARE(targets->count(), 0);
        QCOMPARE(QtUserInterface::History().back().text,
                 QString("\"TitratioCaOn\" is not in the element list. Choose an element of the list."));

        // A refused tonnage and a ranking without its element are told before anything runs.
        auto* sources = Child<QListWidget>(&dlg, "sourceList");
        sources->item(0)->setSelected(true); // with the restored one, two blasts
        // The tonnage is checked before the ranking: with both wrong, this press tells of the
        // tonnage, and the next one, with 1000 t, gets as far as the missing ranking element.
        Child<QLineEdit>(&dlg, "tonnageEdit")->setText("0");
        Child<QPushButton>(&dlg, "combineButton")->click();
        QVERIFY(Shown(msg::CombinationTonnage));
        Child<QLineEdit>(&dlg, "tonnageEdit")->setText("1000");
        Child<QPushButton>(&dlg, "combineButton")->click();
        QVERIFY(Shown(msg::CombinationRankingElement));
        // No pair was taken, since both presses were refused, so the dialog closes and empties the
        // working copy.
        dlg.accept();
        QCOMPARE(Number("SELECT count(*) FROM [temp-Blast]"), 0.0);
    }

private:
    // The first value of the query as a number. Counts are compared exactly; sums that went
    // through arithmetic are compared within a tolerance.
    double Number(const std::string& sql) { return db_->QueryValue(sql).ToDouble(); }
};

QTEST_MAIN(TestCombineBlasts)
#include "TestCombineBlasts.moc"
