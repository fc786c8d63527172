// The table browse, record edit and backup dialogs over a real project database, driven through their
// buttons; modal edit dialogs and questions are answered from timers and the UI port's queued answers.
#include "app/CommandContext.h"
#include "app/CommandDispatcher.h"
#include "app/CommandTable.h"
#include "app/TableCommands.h"
#include "database/Backup.h"
#include "database/BackupBlastRecords.h"
#include "database/CAdditivesRecords.h"
#include "database/CBlastrecords.h"
#include "database/CClinkerRecords.h"
#include "database/CCoalRecords.h"
#include "database/CCrudeRecords.h"
#include "database/CListCtrlEx.h"
#include "database/CModifyStockpiles.h"
#include "database/CRecordEditDlg.h"
#include "database/CSPRecords.h"
#include "database/Database.h"
#include "database/DemoPlant.h"
#include "database/Schema.h"
#include "database/Transaction.h"
#include "messages/MessageTable.h"
#include "project/CKalveraDoc.h"
#include "widgets/HelpDialog.h"
#include "widgets/QtUserInterface.h"

#include "GuiTestSupport.h"
#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>

#include <QTest>
#include <QTimer>
#include <QToolTip>

#include <functional>
#include <memory>

using namespace kalvera;
using kalvera::test::OnModal;

namespace {

// A failed QVERIFY2 returns from this helper alone: it marks the running test failed, but the
// caller goes on with its next line. setText replaces the whole content at once, without key
// events, so tests of typing use QTest::keyClicks instead.
void SetField(QDialog* dlg, const char* objectName, const QString& text) {
    auto* edit = dlg->findChild<QLineEdit*>(objectName);
    QVERIFY2(edit, objectName);
    edit->setText(text);
}

// click() runs the connected slots before it returns, so a caller can check right afterwards
// whether the dialog accepted the input or stayed open. The dialog must have a button box named
// "buttonBox" with an Ok button, since neither lookup is checked.
void ClickOk(QDialog* dlg) {
    dlg->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
}

// The enabled check matters because click() on a disabled button silently does nothing, and a test
// could then pass without testing anything. When the button opens a modal dialog, this call
// returns only after that dialog has closed, so its OnModal handler must be set up first.
void Click(QWidget* dlg, const char* button) {
    auto* b = dlg->findChild<QPushButton*>(button);
    QVERIFY2(b, button);
    QVERIFY2(b->isEnabled(), button);
    b->click();
}

// Returns null when the dialog has no list of that object name; the dialogs tested here share the
// name "recordList".
CListCtrlEx* ListOf(QWidget* dlg) {
    return dlg->findChild<CListCtrlEx*>("recordList");
}

} // namespace

// Qt Test runs the private slots one by one on a single instance, so db_, counter_ and the static
// state of the UI port and of the list class outlive a test. Tests that need a database make their
// own, and init() clears the static state between them.
class TestTables : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    test::DatabasePlaces places_;
    // Declared after dir_ and places_, so it is destroyed before them: the database is closed
    // before QTemporaryDir removes its directory.
    std::unique_ptr<Database> db_;
    QtUserInterface ui_;
    // Numbers the database names, project1.kvdb, project2.kvdb and so on, so that a test never
    // meets the records of an earlier one.
    int counter_ = 0;

    // A fresh project database, with the demo plant when asked.
    Database& NewDatabase(bool demo) {
        // Assigning destroys the database of the previous call, which leaves references to it
        // dangling. Call this once per test, before any dialog is built on the result.
        db_ = std::make_unique<Database>();
        db_->Create(places_.Make(dir_.path(), QString("project%1.kvdb").arg(++counter_)));
        // The schema alone already holds four stockpiles whose Source is "Actual", named "Actual
        // 1" to "Actual 4". Stockpile counts below include them even without the demo plant.
        CreateProjectSchema(*db_);
        if (demo)
            BuildDemoPlant(*db_);
        return *db_;
    }
    // Reads through db_, the connection the dialogs also use, so it sees what they have just
    // written. Counts come back as doubles too, which is why they are compared with values such as
    // 1.0.
    double Number(const std::string& sql, const std::vector<Variant>& values = {}) {
        return db_->QueryValue(sql, values).ToDouble();
    }
    // A trigger that refuses every new blast with the text, as only the engine can; each engine has its
    // own trigger language.
    void RefuseBlastInserts(const std::string& text) {
        // The text goes into the SQL as it is, so it must hold no single quote, nor a percent
        // sign, which RAISE EXCEPTION takes as a placeholder. In the server branch the function
        // body is itself a quoted literal, hence the doubled quotes around the text.
        if (db_->IsServer())
            db_->Execute(
                "CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN RAISE "
                "EXCEPTION ''" +
                text +
                "''; END'; "
                "CREATE TRIGGER refuse BEFORE INSERT ON [Blast] FOR EACH ROW EXECUTE FUNCTION refuse()");
        else
            db_->Execute("CREATE TRIGGER refuse BEFORE INSERT ON [Blast] BEGIN SELECT RAISE(ABORT, '" + text +
                         "'); END");
    }
    // Must follow RefuseBlastInserts before a blast can be added again. On the server the trigger
    // goes first, because PostgreSQL will not drop a function a trigger still depends on; its
    // trigger names also belong to a table, so ON is needed there and not in SQLite.
    void AllowBlastInserts() {
        db_->Execute(db_->IsServer() ? "DROP TRIGGER refuse ON [Blast]; DROP FUNCTION refuse()"
                                     : "DROP TRIGGER refuse");
    }

private slots:
    void initTestCase() {
        // Fixes the decimal point before any widget exists, as the tests type "50.12" and expect
        // "200.00" whatever the locale of the machine.
        QLocale::setDefault(QLocale::c());
        QVERIFY(dir_.isValid());
        KALVERA_SKIP_WITHOUT_SERVER();
    }
    // Runs before each test. The message history has to start empty because tests compare its
    // exact size, and chosen column widths are remembered beyond the life of a dialog, so one
    // test's width would otherwise show up in the next.
    void init() {
        QtUserInterface::ClearTestState();
        CListCtrlEx::ForgetChosenWidths();
    }

    // Builds every browse dialog on the demo plant and compares its row count with a direct count
    // of the table, and its column count with a fixed number. Adding a column to a dialog means
    // changing the number here.
    void everyBrowseDialogListsItsTable() {
        Database& db = NewDatabase(true);
        struct Case {
            std::unique_ptr<QDialog> dlg;
            const char* table;
            int columns;
        };
        // An array filled in place, as the unique_ptr makes Case movable but not copyable. The
        // checks after the loop pick dialogs by index (0 blasts, 1 additives, 5 stockpiles to
        // modify), so new cases belong at the end.
        Case cases[] = {
            {std::make_unique<CBlastrecords>(db, ui_, CBlastrecords::Options{}), "Blast", 27},
            {std::make_unique<CAdditivesRecords>(db, ui_, CAdditivesRecords::Options{}), "Additives", 25},
            {std::make_unique<CCoalRecords>(db, ui_, CCoalRecords::Options{}), "Coal", 28},
            {std::make_unique<CCrudeRecords>(db, ui_, CCrudeRecords::Options{}), "Crude", 25},
            {std::make_unique<CClinkerRecords>(db, ui_, CClinkerRecords::Options{}), "Clinker", 25},
            {std::make_unique<CModifyStockpiles>(db, ui_), "Stockpile", 25},
            {std::make_unique<CSPRecords>(db, ui_, CSPRecords::Options{}), "Stockpile", 25},
            {std::make_unique<BackupBlastRecords>(db, ui_), "backup-Blast", 27},
        };
        for (Case& c : cases) {
            CListCtrlEx* list = ListOf(c.dlg.get());
            QVERIFY(list);
            // The brackets are needed for "backup-Blast", whose hyphen would otherwise be read as
            // a minus sign.
            const int records =
                static_cast<int>(Number(std::string("SELECT count(*) FROM [") + c.table + "]"));
            QCOMPARE(list->RowCount(), records);
            QCOMPARE(list->model()->columnCount(), c.columns);
            // A heading's width is its text plus 15 pixels, so a width above 15 shows that the
            // text was measured as well.
            QVERIFY(list->columnWidth(0) > 15);
        }
        // With a single row the order check below would compare nothing and pass.
        QVERIFY(ListOf(cases[0].dlg.get())->RowCount() > 1);
        // Blasts by name; the additive list keeps Source and Quantity empty.
        CListCtrlEx* blasts = ListOf(cases[0].dlg.get());
        for (int r = 1; r < blasts->RowCount(); ++r)
            QVERIFY(blasts->CellText(r - 1, 0).compare(blasts->CellText(r, 0), Qt::CaseInsensitive) <= 0);
        QCOMPARE(ListOf(cases[1].dlg.get())->CellText(0, 1), QString());
        QCOMPARE(cases[1].dlg->windowTitle(), QString("Additives"));
        QCOMPARE(ListOf(cases[5].dlg.get())->CellText(0, 0), QString("Actual 1"));
        QVERIFY(cases[5].dlg->findChild<QPushButton*>("updateButton")->isEnabled());
        // A child widget never counts as visible while its dialog is not shown, and these dialogs
        // are not, so the second half accepts that state.
        QVERIFY(cases[5].dlg->findChild<QPushButton*>("updateButton")->isVisible() ||
                !cases[5].dlg->isVisible());
        QVERIFY(QtUserInterface::History().empty()); // no engine error while filling
    }

    // Blasts are listed by name with ASCII letters folded to lower case and every other character by its
    // bytes, on either engine: "_" sorts before "a" though after "A", and "é" after every ASCII name.
    void blastNamesSortFoldingCase() {
        Database& db = NewDatabase(false);
        // The names go in unsorted, so insertion order cannot pass for the expected one. The
        // literal with "é" is split because a hex escape takes in all hex digits that follow:
        // "\xa91" would be read as one escape.
        for (const char* name : {"b2",
                                 "\xc3\xa9"
                                 "1",
                                 "B1", "_c", "Z9", "a3", "[x", "0a"})
            db.Execute("INSERT INTO [Blast] ([Name]) VALUES (?)", {Variant(std::string(name))});
        CBlastrecords dlg(db, ui_, CBlastrecords::Options{});
        QStringList listed;
        for (int row = 0; row < ListOf(&dlg)->RowCount(); ++row)
            listed << ListOf(&dlg)->CellText(row, 0);
        // Comparing the folded bytes gives "0" (0x30), "[" (0x5B), "_" (0x5F), "a" (0x61), "b",
        // "z" and then 0xC3, the first byte of "é". Without folding, "B1" and "Z9" would come
        // before "[x"; with it "B1" stands between "a3" and "b2".
        QCOMPARE(listed, (QStringList{"0a", "[x", "_c", "a3", "B1", "b2", "Z9",
                                      QString::fromUtf8("\xc3\xa9"
                                                        "1")}));
    }

    // Works on a bare list without dialog or database, to pin down what the helpers return: the
    // index of the column or row they touched, or -1 when there is no such row.
    void listHelpersAddColumnsAndItems() {
        CListCtrlEx list;
        QCOMPARE(list.AddColumn("Name", 0), 0);
        QCOMPARE(list.AddColumn("Quantity", 1), 1);
        QCOMPARE(list.columnWidth(1), list.fontMetrics().horizontalAdvance("Quantity") + 15);
        // Both names are inserted at row 0, so the second pushes the first down: "B1" ends in row
        // 0 and "B2" in row 1.
        QCOMPARE(list.AddItem(0, 0, "B2"), 0);
        QCOMPARE(list.AddItem(0, 0, "B1"), 0);   // column 0 inserts a row at the index
        QCOMPARE(list.AddItem(1, 1, "5.00"), 1); // any other column sets a cell
        // Row 7 does not exist and column 1 inserts no rows, so the call fails and the row count
        // below stays 2.
        QCOMPARE(list.AddItem(7, 1, "x"), -1);
        QCOMPARE(list.RowCount(), 2);
        QCOMPARE(list.CellText(0, 0), QString("B1"));
        QCOMPARE(list.CellText(1, 0), QString("B2"));
        QCOMPARE(list.CellText(1, 1), QString("5.00"));
        QCOMPARE(list.model()->headerData(1, Qt::Horizontal).toString(), QString("Quantity"));
    }

    // Reads cells far apart and out of order, the end first, then the middle, then the top, so a
    // list that fetches rows on demand must return the right record for any row and not just for
    // the next one.
    void largeListsReadTheirRowsAsTheyAreShown() {
        Database& db = NewDatabase(false);
        // The recursive query makes the numbers 1 to 1000 and from each a stockpile "S1" to
        // "S1000" whose quantity is its number, so the expected content of a row can be worked out
        // from its index.
        db.Execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000) "
                   "INSERT INTO [Stockpile] ([Name], [Source], [Quantity]) SELECT 'S' || i, 'x', i FROM n");
        CSPRecords dlg(db, ui_, CSPRecords::Options{});
        dlg.show();
        CListCtrlEx* list = ListOf(&dlg);
        // The 1000 inserted records plus the schema's four actual stockpiles.
        QCOMPARE(list->RowCount(), 1004);
        list->scrollToBottom();
        QCOMPARE(list->CellText(1003, 0), QString("S1000"));
        QCOMPARE(list->CellText(1003, 2), QString("1000.00"));
        // Rows 0 to 3 are the actual stockpiles and S1 is row 4, so row 300 holds S297. Sorting by
        // name would have put S1000 right after S100, so this also checks that insertion order is
        // kept.
        QCOMPARE(list->CellText(300, 0), QString("S297"));
        QCOMPARE(list->CellText(0, 0), QString("Actual 1"));
    }

    // Every value of the first rows is readable without dragging a column; the table is not read whole
    // for it (a value further down does not widen its column); a width the user dragged is kept for the
    // next opening of that dialog.
    void columnsOpenWideEnoughForTheirValuesAndKeepChosenWidths() {
        Database& db = NewDatabase(true);
        db.Execute("INSERT INTO [Blast] ([Name]) VALUES ('" + std::string(50, 'Z') + "')"); // sorts last
        const int blasts = static_cast<int>(Number("SELECT count(*) FROM [Blast]"));
        // Makes sure the row of Zs, which is last at index blasts - 1, lies beyond the rows the
        // widths are fitted to. If kFittedRows grows past the demo plant's blasts, this fails
        // rather than the width check further down.
        QVERIFY(blasts > CListCtrlEx::kFittedRows);
        {
            // The inner block destroys the first dialog before the next is built, as closing and
            // reopening it would.
            CBlastrecords dlg(db, ui_, CBlastrecords::Options{});
            CListCtrlEx* list = ListOf(&dlg);
            const QFontMetrics fm = list->fontMetrics();
            for (int column = 0; column < list->model()->columnCount(); ++column) {
                const QString heading = list->model()->headerData(column, Qt::Horizontal).toString();
                // The least width a column may have: its heading plus 15 pixels, or the widest
                // text among the fitted rows if that is more.
                int widest = fm.horizontalAdvance(heading) + 15;
                for (int row = 0; row < CListCtrlEx::kFittedRows; ++row)
                    widest = std::max(widest, fm.horizontalAdvance(list->CellText(row, column)));
                QVERIFY2(list->columnWidth(column) >= widest, qPrintable(heading));
            }
            QVERIFY(list->columnWidth(0) > fm.horizontalAdvance(QStringLiteral("B315-0101")));
            // The upper bound shows that the 50 Zs of the last row did not count towards the
            // width.
            QVERIFY(list->columnWidth(0) < fm.horizontalAdvance(QString(50, QChar('Z'))));
            list->horizontalHeader()->resizeSection(0, 321); // as a drag does
        }
        CBlastrecords again(db, ui_, CBlastrecords::Options{});
        QCOMPARE(ListOf(&again)->columnWidth(0), 321);
        // Another dialog's list keeps its own widths.
        CModifyStockpiles stockpiles(db, ui_);
        QVERIFY(ListOf(&stockpiles)->columnWidth(0) != 321);
        // A row added later widens its column when needed.
        QVERIFY(ListOf(&stockpiles)->columnWidth(1) <
                ListOf(&stockpiles)->fontMetrics().horizontalAdvance(QString(40, QChar('W'))));
        ListRow row;
        row.Append("S");
        row.Append(std::string(40, 'W'));
        ListOf(&stockpiles)->AppendRow(std::move(row));
        QVERIFY(ListOf(&stockpiles)->columnWidth(1) >
                ListOf(&stockpiles)->fontMetrics().horizontalAdvance(QString(40, QChar('W'))));
    }

    // Enter on a row opens Modify where the dialog has one; in a read-only list it stays with "Done".
    void enterOnARowOpensModify() {
        // Two blasts, with the second one selected, so that the name found in the edit dialog
        // tells the selected row from the first.
        Database& db = NewDatabase(false);
        db.Execute("INSERT INTO [Blast] ([Name]) VALUES ('B1'), ('B2')");
        CBlastrecords dlg(db, ui_, CBlastrecords::Options{});
        dlg.show();
        CListCtrlEx* list = ListOf(&dlg);
        list->setFocus();
        list->SelectRow(1, false);
        QString opened;
        // Set up before the key press, because keyClick does not return until the modal dialog it
        // opens is closed. The handler closes it with reject(), so nothing is written.
        OnModal("kalvera::CAccess1Blast", [&opened](QDialog* edit) {
            opened = edit->findChild<QLineEdit*>("nameEdit")->text();
            edit->reject();
        });
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(opened, QString("B2"));
        // Had Return also reached the dialog's default button, the browse dialog would have closed
        // here.
        QVERIFY(dlg.isVisible());

        // The first option makes the dialog read-only, and Modify is then disabled, so Return has
        // nothing to open and goes on to the default button.
        CBlastrecords view(db, ui_, CBlastrecords::Options{true, {}, false});
        view.show();
        ListOf(&view)->SelectRow(0, false);
        QTest::keyClick(ListOf(&view), Qt::Key_Return);
        QVERIFY(!view.isVisible()); // the default button, "Done"
    }

    // Every button and labelled field of the table dialogs has a mnemonic of its own, and each dialog has
    // its guide page.
    void mnemonicsAreUniqueAndEachDialogHasItsGuidePage() {
        Database& db = NewDatabase(false);
        std::vector<std::unique_ptr<QWidget>> dialogs;
        dialogs.push_back(std::make_unique<CBlastrecords>(db, ui_, CBlastrecords::Options{}));
        dialogs.push_back(std::make_unique<CAdditivesRecords>(db, ui_, CAdditivesRecords::Options{}));
        dialogs.push_back(std::make_unique<CCoalRecords>(db, ui_, CCoalRecords::Options{}));
        dialogs.push_back(std::make_unique<CCrudeRecords>(db, ui_, CCrudeRecords::Options{}));
        dialogs.push_back(std::make_unique<CClinkerRecords>(db, ui_, CClinkerRecords::Options{}));
        dialogs.push_back(std::make_unique<CModifyStockpiles>(db, ui_));
        dialogs.push_back(std::make_unique<CSPRecords>(db, ui_, CSPRecords::Options{}));
        dialogs.push_back(std::make_unique<BackupBlastRecords>(db, ui_));
        // The edit dialogs are built from each table's initial record, without parent and without
        // being shown; the checks need only their widgets.
        for (RecordTable table : {RecordTable::Blast, RecordTable::Stockpile, RecordTable::Crude,
                                  RecordTable::Additive, RecordTable::Coal})
            dialogs.push_back(MakeRecordEditDialog(table, InitialRecord(table), ui_, nullptr));
        for (const auto& dialog : dialogs) {
            // F1 leads to a page of the guide that exists.
            const QString page = DialogHelpPage(dialog.get()).section(QChar('#'), 0, 0);
            QVERIFY2(QFile::exists(QStringLiteral(":/help/") + page), dialog->metaObject()->className());
            const QString duplicate = kalvera::test::DuplicateMnemonic(dialog.get());
            QVERIFY2(duplicate.isEmpty(),
                     qPrintable(dialog->metaObject()->className() + QString(": ") + duplicate));
        }
    }

    // The option that makes a list read-only must disable whatever changes records, yet leave
    // "Done" usable so the dialog can be closed.
    void readOnlyDialogsDisableTheirEditingButtons() {
        Database& db = NewDatabase(false);
        CBlastrecords blasts(db, ui_, CBlastrecords::Options{true, {}, false});
        for (const char* b : {"addButton", "modifyButton", "deleteButton"})
            QVERIFY(!blasts.findChild<QPushButton*>(b)->isEnabled());
        QVERIFY(blasts.findChild<QPushButton*>("doneButton")->isEnabled());
        CClinkerRecords clinker(db, ui_, CClinkerRecords::Options{true});
        QVERIFY(!clinker.findChild<QPushButton*>("deleteButton")->isEnabled());
        // The counterpart: with the option false the same kind of button is enabled, so the checks
        // above do not pass merely because buttons are always disabled.
        CCoalRecords coal(db, ui_, CCoalRecords::Options{false, {}});
        QVERIFY(coal.findChild<QPushButton*>("addButton")->isEnabled());
    }

    void selectedBlastsEndWithTheirTotal() {
        Database& db = NewDatabase(false);
        db.Execute(
            "INSERT INTO [Blast] ([Name], [Quantity], [SiO2]) VALUES ('B1', 100, 10), ('B''2', 100, 20)");
        // Lists just the named blasts, in an order other than that of insertion. The quote in
        // "B'2" checks that a name is treated as data when the records are looked up; in the
        // INSERT above it had to be doubled by hand.
        CBlastrecords dlg(db, ui_, CBlastrecords::Options{true, {"B'2", "B1"}, false});
        CListCtrlEx* list = ListOf(&dlg);
        QCOMPARE(list->RowCount(), 3);
        QCOMPARE(list->CellText(0, 0), QString("B'2"));
        QCOMPARE(list->CellText(2, 0), QString("Total (Blasts only)"));
        // The quantities add up, 100 + 100 = 200, while SiO2 is averaged, (100 x 10 + 100 x 20) /
        // 200 = 15. As the quantities are equal, a plain mean would give the same figure.
        QCOMPARE(list->CellText(2, 4), QString("200.00"));
        QCOMPARE(list->CellText(2, 6), QString("15.00"));
    }

    // One blast goes through its whole life in a single dialog, and each step builds on the one
    // before: the row added at index 1 is modified, renamed and deleted, and then its place is
    // taken by a blast that is first refused twice.
    void blastAddModifyDelete() {
        Database& db = NewDatabase(false);
        db.Execute("INSERT INTO [Blast] ([Name]) VALUES ('Z9')");
        // The deviations of a blast are a record of the same name in stdBlast, so the blast
        // inserted by hand gets one too; the final count of two relies on it.
        db.Execute("INSERT INTO [stdBlast] ([Name]) VALUES ('Z9')");
        CBlastrecords dlg(db, ui_, CBlastrecords::Options{});
        dlg.show();
        CListCtrlEx* list = ListOf(&dlg);

        // Add New with only a name, and a standard deviation typed in its own dialog.
        OnModal("kalvera::CAccess1Blast", [](QDialog* edit) {
            QCOMPARE(edit->windowTitle(), QString("Blast"));
            // A new record starts with -1 where a value is missing and 0 for the quantity.
            QCOMPARE(edit->findChild<QLineEdit*>("eastEdit")->text(), QString("-1"));
            QCOMPARE(edit->findChild<QLineEdit*>("quantityEdit")->text(), QString("0"));
            SetField(edit, "nameEdit", "A1");
            // The inner handler is set up before the click that opens the second dialog, since
            // that click blocks until the second dialog is closed.
            OnModal("kalvera::CAccess1BlastStd", [edit](QDialog* std) {
                // The name comes from the edit dialog, where it is typed but not yet saved. It is
                // locked here because it ties the deviations to their blast.
                QCOMPARE(std->findChild<QLineEdit*>("nameEdit")->text(), QString("A1"));
                QVERIFY(!std->findChild<QLineEdit*>("nameEdit")->isEnabled());
                QCOMPARE(std->findChild<QLineEdit*>("clEdit")->text(), QString("-1"));
                SetField(std, "sio2Edit", "0.25");
                ClickOk(std);
                // OK of the outer dialog has to wait until the click that opened the inner one has
                // returned, so it is put on a zero timer, which fires once the outer dialog's
                // event loop runs again. Passing edit as context cancels the timer if that dialog
                // is gone.
                QTimer::singleShot(0, edit, [edit] { ClickOk(edit); });
            });
            Click(edit, "standardDeviationsButton");
        });
        Click(&dlg, "addButton");
        QCOMPARE(list->RowCount(), 2);
        QCOMPARE(list->CellText(1, 0), QString("A1")); // appended, not sorted
        QCOMPARE(list->CellText(1, 1), QString("-1.00"));
        QCOMPARE(Number("SELECT [SiO2] FROM [stdBlast] WHERE [Name] = 'A1'"), 0.25);
        // Deviations that were not typed are stored as -1, not as 0 or null.
        QCOMPARE(Number("SELECT [Titration] FROM [stdBlast] WHERE [Name] = 'A1'"), -1.0);
        // MS is worked out from the analysis, and without one it is saved as -1.
        QCOMPARE(Number("SELECT [MS] FROM [Blast] WHERE [Name] = 'A1'"), -1.0);

        // Modify renames it and gives it an analysis; the row is replaced in place and MS recomputed.
        list->SelectRow(1, false);
        OnModal("kalvera::CAccess1Blast", [](QDialog* edit) {
            QCOMPARE(edit->findChild<QLineEdit*>("nameEdit")->text(), QString("A1"));
            SetField(edit, "nameEdit", "A2");
            SetField(edit, "sio2Edit", "20");
            SetField(edit, "al2o3Edit", "5");
            SetField(edit, "fe2o3Edit", "3");
            ClickOk(edit);
        });
        Click(&dlg, "modifyButton");
        QCOMPARE(list->RowCount(), 2);
        QCOMPARE(list->CellText(1, 0), QString("A2"));
        // MS is SiO2 / (Al2O3 + Fe2O3) = 20 / (5 + 3) = 2.50. Analysis values start after the
        // list's leading columns, five here and three for additives and stockpiles; from there
        // SiO2 is at offset 1 and MS at offset 12 in both kinds of list.
        QCOMPARE(list->CellText(1, 5 + 12), QString("2.50"));
        // The deviations followed the rename from A1 to A2 and kept the value typed when the blast
        // was added.
        QCOMPARE(Number("SELECT [SiO2] FROM [stdBlast] WHERE [Name] = 'A2'"), 0.25);

        // Modify with Cancel changes nothing.
        OnModal("kalvera::CAccess1Blast", [](QDialog* edit) {
            SetField(edit, "sio2Edit", "99");
            edit->reject();
        });
        // The row was not selected again, so this also shows that the selection survives the
        // replacement of the row.
        Click(&dlg, "modifyButton");
        QCOMPARE(Number("SELECT [SiO2] FROM [Blast] WHERE [Name] = 'A2'"), 20.0);

        // Delete asks 28002; No keeps everything, Yes deletes the blast and its deviations.
        QtUserInterface::SetNextAnswer(QMessageBox::No);
        Click(&dlg, "deleteButton");
        QCOMPARE(list->RowCount(), 2);
        QtUserInterface::SetNextAnswer(QMessageBox::Yes);
        Click(&dlg, "deleteButton");
        QCOMPARE(list->RowCount(), 1);
        QCOMPARE(Number("SELECT count(*) FROM [Blast] WHERE [Name] = 'A2'"), 0.0);
        QCOMPARE(Number("SELECT count(*) FROM [stdBlast] WHERE [Name] = 'A2'"), 0.0);
        // Two questions from the two deletions, and nothing else: adding, modifying and cancelling
        // above showed no message.
        QCOMPARE(QtUserInterface::History().size(), std::size_t{2});
        QCOMPARE(QtUserInterface::History()[0].id, msg::ConfirmDeleteRecords);

        // A second blast named z9 is refused before writing with a message of ours; the dialog keeps what
        // was typed. What only the engine can refuse (here a trigger standing in for a locked record)
        // shows the engine's text and keeps the dialog too. Then the blast goes in under another name.
        OnModal("kalvera::CAccess1Blast", [this](QDialog* edit) {
            // Differs from the existing "Z9" in case alone, so the check for a used name has to
            // ignore case.
            SetField(edit, "nameEdit", "z9");
            SetField(edit, "caoEdit", "50.12");
            QtUserInterface::SetNextAnswer(QMessageBox::Ok);
            ClickOk(edit);
            QVERIFY(edit->isVisible());
            // A message given as text, without a number from the message table, is recorded with
            // id 0.
            QCOMPARE(QtUserInterface::History().back().id, 0);
            QCOMPARE(QtUserInterface::History().back().text,
                     QString("Another blast is already named \"z9\"; please give this blast another name."));
            QCOMPARE(edit->findChild<QLineEdit*>("caoEdit")->text(), QString("50.12"));

            // Created while the dialog is open, so that just the write fails. The name changes to
            // "Z10" first, because "z9" would be stopped by the dialog's own check and never reach
            // the engine.
            RefuseBlastInserts("record is locked");
            SetField(edit, "nameEdit", "Z10");
            QtUserInterface::SetNextAnswer(QMessageBox::Ok);
            ClickOk(edit);
            QVERIFY(edit->isVisible());
            QCOMPARE(QtUserInterface::History().back().icon, QMessageBox::Critical);
            QCOMPARE(QtUserInterface::History().back().text, QString("record is locked"));
            // The trigger has to be gone before the last OK, or that insert would be refused as
            // well.
            AllowBlastInserts();

            // The name box takes 50 characters as they are typed, and says why it takes no more.
            auto* name = edit->findChild<QLineEdit*>("nameEdit");
            name->clear();
            // Clears a hint left from earlier steps, so that the empty text after 50 keys really
            // means none was shown.
            QToolTip::hideText();
            QTest::keyClicks(name, QString(50, QChar('a')));
            QVERIFY(QToolTip::text().isEmpty());
            QTest::keyClicks(name, QString(5, QChar('a')));
            QCOMPARE(name->text(), QString(50, QChar('a')));
            QCOMPARE(QToolTip::text(), QString("Names hold at most 50 characters."));
            name->clear();
            // insert() keeps to the maximum length as typing does. Fifty "é" take 100 bytes in
            // UTF-8 and still fit, while the "x" after them is dropped.
            name->insert(QString(50, QChar(u'\u00e9'))); // characters are counted, not bytes
            name->insert(QStringLiteral("x"));
            QCOMPARE(name->text(), QString(50, QChar(u'\u00e9')));
            ClickOk(edit);
        });
        Click(&dlg, "addButton");
        QCOMPARE(list->RowCount(), 2);
        QCOMPARE(list->CellText(1, 0), QString(50, QChar(u'\u00e9')));
        // Z9 and the blast just added: deleting A2 removed its deviations, and the two refused
        // attempts left none behind.
        QCOMPARE(Number("SELECT count(*) FROM [stdBlast]"), 2.0);
    }

    // Another planner's program writing to the project at the moment of OK: the engine's refusal is shown,
    // the dialog keeps what was typed and nothing is written; once the other is done, OK saves.
    void aWriteHeldByAnotherProgramIsToldAndTheEditKept() {
        Database& db = NewDatabase(false);
        // Shortens the wait for the other connection, so that the refusal comes soon after OK.
        db.SetBusyTimeout(100);
        CBlastrecords dlg(db, ui_, CBlastrecords::Options{});
        dlg.show();
        Database other;
        other.Open(db.Path());
        // Held by pointer so the handler can end the transaction in the middle of the test. It is
        // declared after the second connection and so is destroyed before it if the test stops
        // early.
        auto holding = std::make_unique<Transaction>(other);
        OnModal("kalvera::CAccess1Blast", [&holding](QDialog* edit) {
            SetField(edit, "nameEdit", "B7");
            SetField(edit, "sio2Edit", "12.5");
            QtUserInterface::SetNextAnswer(QMessageBox::Ok);
            ClickOk(edit);
            QVERIFY(edit->isVisible());
            QCOMPARE(QtUserInterface::History().size(), std::size_t{1});
            QCOMPARE(QtUserInterface::History().back().icon, QMessageBox::Critical);
            QVERIFY(!QtUserInterface::History().back().text.isEmpty());
            // Typed values must survive the refusal, because the second OK saves them without
            // anything being entered again.
            QCOMPARE(edit->findChild<QLineEdit*>("sio2Edit")->text(), QString("12.5"));
            holding.reset();
            ClickOk(edit);
        });
        Click(&dlg, "addButton");
        // Still the one message from the refused attempt, so the second OK went through without
        // any.
        QCOMPARE(QtUserInterface::History().size(), std::size_t{1});
        QCOMPARE(ListOf(&dlg)->RowCount(), 1);
        QCOMPARE(Number("SELECT [SiO2] FROM [Blast] WHERE [Name] = 'B7'"), 12.5);
        // Exactly one deviations record: the refused attempt did not leave half of its work
        // behind.
        QCOMPARE(Number("SELECT count(*) FROM [stdBlast] WHERE [Name] = 'B7'"), 1.0);
    }

    void actualStockpilesAreRefused() {
        Database& db = NewDatabase(false);
        db.Execute("INSERT INTO [Stockpile] ([Name], [Source]) VALUES ('S5', 'x'), ('S6', 'x'), ('S7', 'x')");
        CModifyStockpiles dlg(db, ui_);
        dlg.show();
        CListCtrlEx* list = ListOf(&dlg);
        QCOMPARE(list->RowCount(), 7);
        // Rows 2 to 5 are Actual 3, Actual 4, S5 and S6, so the selection mixes stockpiles that
        // may be deleted with ones that may not. SelectRow with its default second argument adds
        // to the selection.
        for (int row = 2; row <= 5; ++row)
            list->SelectRow(row);
        // Answers are used in the order they are queued: Yes to the question, then OK to one
        // refusal for each of the two actual stockpiles.
        QtUserInterface::SetNextAnswer(QMessageBox::Yes);
        QtUserInterface::SetNextAnswer(QMessageBox::Ok);
        QtUserInterface::SetNextAnswer(QMessageBox::Ok);
        Click(&dlg, "deleteButton");
        const auto& shown = QtUserInterface::History();
        QCOMPARE(shown.size(), std::size_t{3});
        QCOMPARE(shown[0].id, msg::ConfirmDeleteRecords);
        QCOMPARE(shown[1].id, msg::CannotDeleteActual);
        QCOMPARE(shown[2].id, msg::CannotDeleteActual);
        // Seven less S5 and S6. The refusals did not stop the rest of the deletion, and Actual 4
        // and S7 now stand next to each other.
        QCOMPARE(list->RowCount(), 5);
        QCOMPARE(list->CellText(3, 0), QString("Actual 4"));
        QCOMPARE(list->CellText(4, 0), QString("S7"));
        QCOMPARE(Number("SELECT count(*) FROM [Stockpile]"), 5.0);
        QCOMPARE(Number("SELECT count(*) FROM [Stockpile] WHERE [Source] = 'Actual'"), 4.0);
    }

    // A value outside its range is refused on OK with the dialog left open; once it is put right,
    // the same dialog saves the record.
    void additiveValidationKeepsTheDialogOpen() {
        Database& db = NewDatabase(false);
        CAdditivesRecords dlg(db, ui_, CAdditivesRecords::Options{});
        dlg.show();
        OnModal("kalvera::CAccess1Additive", [](QDialog* edit) {
            QCOMPARE(edit->findChild<QLineEdit*>("nameEdit")->text(), QString("NewAdditive"));
            SetField(edit, "sio2Edit", "100.5");
            // Above 100 on purpose: the limit for SiO2 does not apply to the cost factor, which is
            // accepted and listed as 250.00.
            SetField(edit, "costFactorEdit", "250");
            QtUserInterface::SetNextAnswer(QMessageBox::Ok);
            ClickOk(edit);
            QVERIFY(edit->isVisible());
            // A widget has focus only while its window is active, which not every platform grants
            // to a test, so the check is waived for an inactive window.
            QVERIFY(edit->findChild<QLineEdit*>("sio2Edit")->hasFocus() || !edit->isActiveWindow());
            SetField(edit, "sio2Edit", "4");
            ClickOk(edit);
        });
        Click(&dlg, "addButton");
        QCOMPARE(QtUserInterface::History().size(), std::size_t{1});
        QCOMPARE(QtUserInterface::History()[0].text, QString("Please enter a number between -1 and 100."));
        CListCtrlEx* list = ListOf(&dlg);
        QCOMPARE(list->RowCount(), 1);
        QCOMPARE(list->CellText(0, 3 + 1), QString("4.00"));
        QCOMPARE(list->CellText(0, 3 + 19), QString("250.00"));
    }

    void stockpileAndCoalAddNew() {
        Database& db = NewDatabase(false);
        CModifyStockpiles stockpiles(db, ui_);
        stockpiles.show();
        // Without a source the record is refused before writing, naming the field; the dialog stays
        // open with everything typed, and the record goes in once the source is given.
        OnModal("kalvera::CAccess1Stockpile", [](QDialog* edit) {
            QCOMPARE(edit->findChild<QLineEdit*>("costFactorEdit")->text(), QString("0"));
            SetField(edit, "nameEdit", "S1");
            SetField(edit, "sio2Edit", "20");
            SetField(edit, "al2o3Edit", "5");
            SetField(edit, "fe2o3Edit", "3");
            QtUserInterface::SetNextAnswer(QMessageBox::Ok);
            ClickOk(edit);
            QVERIFY(edit->isVisible());
            QCOMPARE(QtUserInterface::History().back().text,
                     QString("Please enter the Source: it may not be empty."));
            QCOMPARE(edit->findChild<QLineEdit*>("nameEdit")->text(), QString("S1"));
            QCOMPARE(edit->findChild<QLineEdit*>("sio2Edit")->text(), QString("20"));
            SetField(edit, "sourceEdit", "p");
            ClickOk(edit);
        });
        Click(&stockpiles, "addButton");
        QCOMPARE(QtUserInterface::History().size(), std::size_t{1});
        // The four actual stockpiles and the new one, which is appended at index 4.
        QCOMPARE(ListOf(&stockpiles)->RowCount(), 5);
        QCOMPARE(ListOf(&stockpiles)->CellText(4, 3 + 12), QString("2.50"));  // MS
        QCOMPARE(ListOf(&stockpiles)->CellText(4, 3 + 14), QString("-1.00")); // LSF: CaO missing

        CCoalRecords coal(db, ui_, CCoalRecords::Options{});
        coal.show();
        OnModal("kalvera::CAccess1Coal", [](QDialog* edit) {
            QCOMPARE(edit->findChild<QLineEdit*>("btuEdit")->text(), QString("0"));
            // Only the name, BTU and ash are filled in; the other fields keep the values a new
            // coal starts with.
            SetField(edit, "nameEdit", "C1");
            SetField(edit, "btuEdit", "6500.5");
            SetField(edit, "ashEdit", "12");
            ClickOk(edit);
        });
        Click(&coal, "addButton");
        QCOMPARE(ListOf(&coal)->RowCount(), 1);
        QCOMPARE(ListOf(&coal)->CellText(0, 2), QString("6500.50"));
        QCOMPARE(Number("SELECT [Ash] FROM [Coal]"), 12.0);
    }

    // Unlike blasts and stockpiles, crudes are deleted without a question, so no answer is queued
    // and the history must stay empty.
    void crudeDeleteAsksNothing() {
        Database& db = NewDatabase(false);
        db.Execute(
            "INSERT INTO [Crude] ([Name], [Source]) VALUES ('C', 'x'), ('C', 'x'), ('C', 'x'), ('D', 'y')");
        CCrudeRecords dlg(db, ui_, CCrudeRecords::Options{});
        dlg.show();
        CListCtrlEx* list = ListOf(&dlg);
        // Selects two of the three records named "C" and also "D". They are alike in name and
        // source, so a deletion by those values would take row 0 as well and leave no record
        // instead of one.
        list->SelectRow(1);
        list->SelectRow(2);
        list->SelectRow(3);
        Click(&dlg, "deleteButton");
        QVERIFY(QtUserInterface::History().empty());
        QCOMPARE(list->RowCount(), 1);
        QCOMPARE(Number("SELECT count(*) FROM [Crude]"), 1.0); // the row's own record, not every "C"
    }

    void restoreABlastBackup() {
        Database& db = NewDatabase(false);
        db.Execute("INSERT INTO [Blast] ([Name], [Quantity]) VALUES ('B1', 1000)");
        db.Execute("INSERT INTO [stdBlast] ([Name], [SiO2]) VALUES ('B1', 0.5)");
        BackupBlast(db, "B1");
        // Changes the blast after the backup, so the restored 1000 can be told from the current
        // 600.
        db.Execute("UPDATE [Blast] SET [Quantity] = 600");
        BackupBlastRecords dlg(db, ui_);
        dlg.show();
        CListCtrlEx* list = ListOf(&dlg);
        QCOMPARE(list->RowCount(), 1);
        QCOMPARE(list->CellText(0, 4), QString("1000.00"));
        Click(&dlg, "restoreButton"); // nothing selected: nothing happens
        QCOMPARE(list->RowCount(), 1);
        list->SelectRow(0);
        Click(&dlg, "restoreButton");
        // Restoring uses up the backup: its row leaves the list, and both the blast and its
        // deviations leave the backup tables.
        QCOMPARE(list->RowCount(), 0);
        QCOMPARE(Number("SELECT [Quantity] FROM [Blast] WHERE [Name] = 'B1'"), 1000.0);
        QCOMPARE(Number("SELECT count(*) FROM [backup-Blast]"), 0.0);
        QCOMPARE(Number("SELECT count(*) FROM [backup-stdBlast]"), 0.0);
    }

    // Runs menu commands through the dispatcher with a document of its own, which owns its
    // database; db_ plays no part here. The fields of the document are set by hand to look like an
    // open, connected project.
    void tablesMenuOpensTheDialogs() {
        CKalveraDoc doc;
        doc.database.db = std::make_unique<Database>();
        const std::string path = places_.Make(dir_.path(), QStringLiteral("menu.kvdb"));
        doc.database.db->Create(path);
        CreateProjectSchema(*doc.database.db);
        doc.database.path = path;
        doc.database.connected = true;
        QWidget window;
        // The context refers to the window and the document and is used by the commands, so it is
        // declared after the first two and before the commands, and is destroyed in between.
        CommandContext context{doc, ui_, &window};
        CommandDispatcher dispatcher;
        TableCommands tables(context);
        tables.Register(dispatcher);
        struct Case {
            int command;
            const char* dialog;
            bool modifies;
        };
        for (const Case& c : {Case{cmd::ViewBlasts, "kalvera::CBlastrecords", false},
                              Case{cmd::ViewStockpiles, "kalvera::CSPRecords", false},
                              Case{cmd::ModifyStockpiles, "kalvera::CModifyStockpiles", true},
                              Case{cmd::ModifyClinker, "kalvera::CClinkerRecords", true},
                              Case{cmd::RestoreStockpileBackup, "kalvera::CBackupStockpileRecords", false}}) {
            // Reset for each case, as the flag set by one command would otherwise still be set for
            // the next.
            doc.SetModifiedFlag(false);
            QString title;
            OnModal(c.dialog, [&title](QDialog* dlg) {
                title = dlg->windowTitle();
                // Closes the dialog without any edit, so the flag checked below comes from running
                // the command and not from a changed record.
                dlg->accept();
            });
            QVERIFY(dispatcher.Run(c.command));
            // The title is filled in by the handler alone, so an empty one means that no dialog of
            // the expected class was opened.
            QVERIFY2(!title.isEmpty(), c.dialog);
            QCOMPARE(doc.IsModified(), c.modifies);
        }
    }
};

// Supplies main() with the application object the widgets need. The .moc file is included below
// because the class with Q_OBJECT is defined in a .cpp file, so its generated code must be
// compiled here.
QTEST_MAIN(TestTables)
#include "TestTables.moc"
