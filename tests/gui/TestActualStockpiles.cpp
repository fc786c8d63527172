/*
 * Drives the dialogs that blend and refresh the actual stockpiles through their widgets, then
 * checks both what the list shows and what the Stockpile table holds. A test that needs a project
 * gets a new one from NewDatabase, kept in db_, which Number then queries. Modal dialogs are
 * answered by an OnModal action registered before the click or call that opens them. Message boxes
 * take their answers from a queue in QtUserInterface; this queue and the message history are
 * shared by the whole program, so init clears them before each test.
 */
#include "app/ShellDialogs.h"
#include "database/CListCtrlEx.h"
#include "database/CModifyStockpiles.h"
#include "database/CSelectDataSource.h"
#include "database/CUpdateStockpile.h"
#include "database/Database.h"
#include "database/RefreshActualCommand.h"
#include "database/Schema.h"
#include "import/RefreshActual.h"
#include "messages/MessageTable.h"
#include "optimize/stockpile/COptimizeStockpiles.h"
#include "optimize/stockpile/CSTKOptParameters.h"
#include "widgets/QtUserInterface.h"

#include "GuiTestSupport.h"
#include "OutsideDatabase.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTreeWidget>

#include <memory>

using namespace kalvera;
using kalvera::test::OnModal;

class TestActualStockpiles : public QObject {
    Q_OBJECT

private:
    // Holds the project files and the laboratory files. Members are destroyed in reverse order, so
    // db_ closes first, then places_ drops its server databases, and the folder goes last; keep
    // this declaration order.
    QTemporaryDir dir_;
    kalvera::test::DatabasePlaces places_;
    std::unique_ptr<Database> db_;
    // Numbers the project files (project1.kvdb, project2.kvdb and so on), so a later test does not
    // create its project over the file of an earlier one.
    int counter_ = 0;

    // Makes an empty project with the schema's own rows and keeps it in db_. The reference
    // returned is good only until the next call, which replaces and destroys the database behind
    // it.
    Database& NewDatabase() {
        db_ = std::make_unique<Database>();
        db_->Create(places_.Make(dir_.path(), QString("project%1.kvdb").arg(++counter_)));
        CreateProjectSchema(*db_);
        return *db_;
    }
    double Number(const std::string& sql) { return db_->QueryValue(sql).ToDouble(); }

private slots:
    // The C locale fixes the decimal point, which texts such as "400.00" rely on. A skip here
    // skips every test of the program.
    void initTestCase() {
        QLocale::setDefault(QLocale::c());
        QVERIFY(dir_.isValid());
        InstallShellDialogs();
        KALVERA_SKIP_WITHOUT_SERVER();
    }
    // Drops answers and history left by the previous test; an unused queued answer would otherwise
    // be given to the wrong question.
    void init() { QtUserInterface::ClearTestState(); }

    // The blend is weighted by quantity: S5 has 100 t at 10, S6 300 t at 20 and S7 nothing, so
    // Actual 1 gets 400 t at (100 x 10 + 300 x 20) / 400 = 17.5 SiO2. S7's value of 5 has no
    // weight, yet its row is deleted with the other sources.
    void updateBlendsIntoTheDestinationAndRefreshesTheList() {
        Database& db = NewDatabase();
        db.Execute("INSERT INTO [Stockpile] ([Name], [Source], [Quantity], [SiO2]) VALUES "
                   "('S5', 'x', 100, 10), ('S6', 'x', 300, 20), ('S7', 'x', 0, 5)");
        QtUserInterface ui;
        CModifyStockpiles dlg(db, ui);
        dlg.show();
        auto* list = dlg.findChild<CListCtrlEx*>("recordList");
        // Three inserted rows after the four that the schema brings.
        QCOMPARE(list->RowCount(), 7);

        bool seen = false;
        // Registered before the click, because the click does not return until the modal dialog
        // has closed; the action runs from a timer inside that dialog's event loop.
        OnModal("kalvera::CUpdateStockpile", [&](QDialog* update) {
            QCOMPARE(update->windowTitle(), QString("Update Actual Stockpiles"));
            auto* sources = update->findChild<QListWidget*>("sourceList");
            auto* destinations = update->findChild<QListWidget*>("destinationList");
            auto* remove = update->findChild<QCheckBox*>("deleteCheck");
            QCOMPARE(sources->count(), 7);
            // Rows count from 0, and the schema's four stockpiles come first, so S5 stands in row
            // 4.
            QCOMPARE(destinations->item(4)->text(), QString("S5"));
            QVERIFY(sources->selectedItems().isEmpty() && destinations->selectedItems().isEmpty());
            QVERIFY(!remove->isChecked());
            // Selected out of order on purpose: SourceIndexes must still give 4, 5, 6 in ascending
            // order.
            for (int row : {6, 4, 5})
                sources->item(row)->setSelected(true);
            destinations->item(0)->setSelected(true);
            remove->setChecked(true);
            update->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
            // The cast holds because OnModal matched the class name before calling the action. The
            // choices are read after OK was pressed, while the dialog object still exists.
            auto* dialog = static_cast<CUpdateStockpile*>(update);
            QCOMPARE(dialog->DestinationIndex(), 0);
            QCOMPARE(dialog->DestinationName(), QString("Actual 1"));
            QCOMPARE(dialog->SourceIndexes(), (std::vector<int>{4, 5, 6}));
            // Set last: a failed check returns only from the lambda, so the flag stays false and
            // the test stops at the check after the click.
            seen = true;
        });
        dlg.findChild<QPushButton*>("updateButton")->click();
        QVERIFY(seen);

        // Seven rows less the three deleted sources. The list must reload by itself, since nothing
        // here asks it to.
        QCOMPARE(list->RowCount(), 4);
        QCOMPARE(list->CellText(0, 0), QString("Actual 1"));
        QCOMPARE(list->CellText(0, 2), QString("400.00"));
        QCOMPARE(list->CellText(0, 4), QString("17.50"));
        QCOMPARE(Number("SELECT [SiO2] FROM [Stockpile] WHERE [Name] = 'Actual 1'"), 17.5);
        QCOMPARE(Number("SELECT count(*) FROM [Stockpile]"), 4.0);
        // A blend that succeeds shows no message and asks no question.
        QVERIFY(QtUserInterface::History().empty());

        // Cancel changes nothing.
        OnModal("kalvera::CUpdateStockpile", [](QDialog* update) {
            update->findChild<QListWidget*>("destinationList")->item(1)->setSelected(true);
            update->reject();
        });
        dlg.findChild<QPushButton*>("updateButton")->click();
        // Actual 2 was selected as the destination before the cancel and keeps its quantity of
        // zero.
        QCOMPARE(list->CellText(1, 2), QString("0.00"));
    }

    void dataSourceDialogFeedsTheRefresh() {
        CSelectDataSource pick({{"Lab", "SQLite3 ODBC Driver"}, {"Plant;2", "Other"}});
        auto* sources = pick.findChild<QTreeWidget*>("sourceList");
        QCOMPARE(sources->topLevelItemCount(), 2);
        QCOMPARE(sources->topLevelItem(0)->text(1), QString("SQLite3 ODBC Driver"));
        sources->setCurrentItem(sources->topLevelItem(0));
        QCOMPARE(pick.ConnectionString(), QString("DSN=Lab"));
        sources->setCurrentItem(sources->topLevelItem(1));
        // A semicolon separates the attributes of a connection string, so a name that contains one
        // has to stand in braces.
        QCOMPARE(pick.ConnectionString(), QString("DSN={Plant;2}"));

        // Through the port, with a typed connection string to a laboratory file.
        Database& db = NewDatabase();
        const std::string lab = dir_.filePath("lab.sqlite").toStdString();
        kalvera::test::WriteOutsideDatabase(
            lab,
            std::string(kalvera::test::kStkpilesTable) +
                "insert into stkpiles values ('Actual 3', 'Lab', 90, 80, 20, 5, 3, 65, 1, 1, 1, 1, 1, 1, 1, "
                "9, 9, 9, 9, 9, 9, 9, 1, 9);");
        QtUserInterface ui;
        OnModal("kalvera::CSelectDataSource", [&](QDialog* dialog) {
            // The blanks around the typed string are deliberate: the refresh must connect in spite
            // of them.
            dialog->findChild<QLineEdit*>("connectionEdit")
                ->setText(QString::fromStdString("  " + kalvera::test::SqliteOdbcConnection(lab) + " "));
            dialog->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
        });
        // Queued before the call, because the dialog and the question that follows it both come up
        // inside RefreshActualStockpiles.
        QtUserInterface::SetNextAnswer(QMessageBox::Yes);
        const RefreshActualResult result = RefreshActualStockpiles(db, ui);
        QVERIFY(result.done);
        QCOMPARE(Number("SELECT [Quantity] FROM [Stockpile] WHERE [Name] = 'Actual 3'"), 90.0);
        QCOMPARE(QtUserInterface::History().back().id, msg::ReplaceActualStockpiles);

        // Cancel in the dialog asks nothing.
        QtUserInterface::ClearTestState();
        OnModal("kalvera::CSelectDataSource", [](QDialog* dialog) { dialog->reject(); });
        QVERIFY(!RefreshActualStockpiles(db, ui).done);
        QCOMPARE(QtUserInterface::History().size(), size_t(1));
    }

    void refreshCommandNamesMissingStockpilesAndShowsDriverErrors() {
        Database& db = NewDatabase();
        // Leaves the laboratory's row for Actual 2 without a stockpile to go to.
        db.Execute("DELETE FROM [Stockpile] WHERE [Name] = 'Actual 2'");
        const std::string lab = dir_.filePath("lab2.sqlite").toStdString();
        kalvera::test::WriteOutsideDatabase(
            lab, std::string(kalvera::test::kStkpilesTable) +
                     "insert into stkpiles (Name, Source, Quantity) values ('Actual 1', 'Lab', 5), "
                     "('Actual 2', 'Lab', 6);");
        QtUserInterface ui;
        // A queued data source stands in for the selection dialog, so no OnModal action is needed
        // here.
        QtUserInterface::SetNextDataSource(QString::fromStdString(kalvera::test::SqliteOdbcConnection(lab)));
        // Answers are used in the order queued: Yes for the replace question, then Ok for the
        // warning about the missing stockpile.
        QtUserInterface::SetNextAnswer(QMessageBox::Yes);
        QtUserInterface::SetNextAnswer(QMessageBox::Ok);
        // A name that is missing does not fail the refresh: Actual 1 is still written, and Actual
        // 2 is only reported.
        QVERIFY(RefreshActualCommand(db, ui).done);
        QCOMPARE(Number("SELECT [Quantity] FROM [Stockpile] WHERE [Name] = 'Actual 1'"), 5.0);
        const QtUserInterface::Shown& warning = QtUserInterface::History().back();
        QCOMPARE(warning.icon, QMessageBox::Warning);
        QVERIFY2(warning.text.contains("named Actual 2:"), qPrintable(warning.text));

        // A data source without the table: the driver's text, nothing written.
        QtUserInterface::ClearTestState();
        const std::string empty = dir_.filePath("empty.sqlite").toStdString();
        // The file is a valid database, so connecting works and the error comes from reading the
        // table that is not there.
        kalvera::test::WriteOutsideDatabase(empty, "create table other (x);");
        QtUserInterface::SetNextDataSource(
            QString::fromStdString(kalvera::test::SqliteOdbcConnection(empty)));
        QtUserInterface::SetNextAnswer(QMessageBox::Yes);
        QtUserInterface::SetNextAnswer(QMessageBox::Ok);
        QVERIFY(!RefreshActualCommand(db, ui).done);
        QCOMPARE(QtUserInterface::History().back().icon, QMessageBox::Critical);
        QVERIFY2(QtUserInterface::History().back().text.contains("stkpiles"),
                 qPrintable(QtUserInterface::History().back().text));
        // Still the 5 that the first refresh wrote; the failed one must not have emptied or
        // changed the row.
        QCOMPARE(Number("SELECT [Quantity] FROM [Stockpile] WHERE [Name] = 'Actual 1'"), 5.0);
    }

    // The question names the whole connect string, masked, wrapped inside the box instead of cut at its edge.
    void replaceQuestionWrapsTheConnectString() {
        // A data source name with server settings: no space or slash to wrap at.
        const std::string connect = "DSN=PlantLaboratoryActualStockpiles;UID=laboratory_reader;PWD=***;"
                                    "DATABASE=NorthQuarryActualStockpiles_December2026;APP=KalveraRefresh;"
                                    "WSID=CONTROLROOM01";
        QString shown;
        int labelWidth = 0, longestPiece = 0;
        // No answer is queued, so Ask puts up a real message box that can be measured while it is
        // visible.
        OnModal("QMessageBox", [&](QDialog* box) {
            // The object name Qt itself gives to the text label of a message box.
            auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            QVERIFY(label);
            QVERIFY(label->wordWrap());
            shown = label->text();
            labelWidth = label->width();
            // Laid out as a desktop whose message text can be selected draws it (breaking at word
            // boundaries only): an unbreakable piece juts out of the label and is cut.
            QTextDocument layout;
            layout.setDefaultFont(label->font());
            // A text document has a margin by default, which would count in its width and spoil
            // the comparison with the label.
            layout.setDocumentMargin(0);
            QTextOption wordsOnly;
            wordsOnly.setWrapMode(QTextOption::WordWrap);
            layout.setDefaultTextOption(wordsOnly);
            layout.setPlainText(label->text());
            layout.setTextWidth(labelWidth);
            // The width the laid-out text really needs. It exceeds the width set above when a
            // piece without a break is too long for one line.
            longestPiece = static_cast<int>(layout.idealWidth());
            static_cast<QMessageBox*>(box)->button(QMessageBox::Yes)->click();
        });
        QtUserInterface ui;
        QVERIFY(ui.Ask(msg::ReplaceActualStockpiles, {"lab", connect}));
        const QString expected =
            QString::fromStdString(FormatMessage(msg::ReplaceActualStockpiles, {"lab", connect}));
        // The label carries zero-width spaces (U+200B) as places to wrap. Without them it must
        // equal the plain message, and the history must hold the plain text from the start.
        QCOMPARE(QString(shown).remove(QChar(0x200B)), expected);
        QCOMPARE(QtUserInterface::History().back().text, expected);
        QVERIFY2(longestPiece <= labelWidth,
                 qPrintable(QStringLiteral("%1 %2").arg(longestPiece).arg(labelWidth)));
    }

    // Presses the same button twice on one open dialog: answered No it must leave the quantity at
    // 0, answered Yes it must write the laboratory's 44 t and 12 SiO2.
    void refreshActualButtonOfTheStockpileOptimization() {
        Database& db = NewDatabase();
        const std::string lab = dir_.filePath("lab3.sqlite").toStdString();
        kalvera::test::WriteOutsideDatabase(lab,
                                            std::string(kalvera::test::kStkpilesTable) +
                                                "insert into stkpiles (Name, Source, Quantity, SiO2) values "
                                                "('Actual 4', 'Lab', 44, 12);");
        QtUserInterface ui;
        COptimizeStockpiles dlg(db, ui, CSTKOptParameters{});
        QtUserInterface::SetNextDataSource(QString::fromStdString(kalvera::test::SqliteOdbcConnection(lab)));
        QtUserInterface::SetNextAnswer(QMessageBox::No);
        dlg.findChild<QPushButton*>("refreshActualButton")->click();
        QCOMPARE(QtUserInterface::History().back().id, msg::ReplaceActualStockpiles);
        QCOMPARE(Number("SELECT [Quantity] FROM [Stockpile] WHERE [Name] = 'Actual 4'"), 0.0);

        // Queued again, since the first press has used up the data source.
        QtUserInterface::SetNextDataSource(QString::fromStdString(kalvera::test::SqliteOdbcConnection(lab)));
        QtUserInterface::SetNextAnswer(QMessageBox::Yes);
        dlg.findChild<QPushButton*>("refreshActualButton")->click();
        QCOMPARE(Number("SELECT [Quantity] FROM [Stockpile] WHERE [Name] = 'Actual 4'"), 44.0);
        QCOMPARE(Number("SELECT [SiO2] FROM [Stockpile] WHERE [Name] = 'Actual 4'"), 12.0);
    }
};

QTEST_MAIN(TestActualStockpiles)
#include "TestActualStockpiles.moc"
