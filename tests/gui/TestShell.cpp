// The main window over a real project database: enabling, the database commands, the project file
// commands, the save prompt and the one error handler of the commands.
#include "app/CKalveraApp.h"
#include "app/CKalveraView.h"
#include "app/CMainFrame.h"
#include "app/CommandTable.h"
#include "app/FileCommands.h"
#include "app/KalveraApplication.h"
#include "app/KeyboardLocks.h"
#include "database/Database.h"
#include "database/DatabaseError.h"
#include "database/PgDatabase.h"
#include "database/ServerUri.h"
#include "messages/MessageTable.h"
#include "project/CKalveraDoc.h"
#include "widgets/HelpDialog.h"
#include "widgets/QtUserInterface.h"

#include "GuiTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QToolBar>
#include <QWhatsThisClickedEvent>

using namespace kalvera;
using kalvera::test::OnModal;

namespace {

// Commands expected to be enabled exactly while a project database is connected. CheckEnabling
// covers what is listed here, so a new database command has to be added by hand.
const int kConnectedOnly[] = {cmd::DatabaseStatus,
                              cmd::ViewBlasts,
                              cmd::ViewAdditives,
                              cmd::ViewStockpiles,
                              cmd::ViewCrude,
                              cmd::ViewClinker,
                              cmd::ViewCoal,
                              cmd::ModifyBlast,
                              cmd::ModifyAdditives,
                              cmd::ModifyStockpiles,
                              cmd::ModifyCrude,
                              cmd::ModifyClinker,
                              cmd::ModifyCoal,
                              cmd::RestoreBlastBackup,
                              cmd::RestoreStockpileBackup,
                              cmd::DeleteBlastBackup,
                              cmd::DeleteStockpileBackup,
                              cmd::ImportBlastText,
                              cmd::ImportBlastWorkbook,
                              cmd::ImportStockpileText,
                              cmd::ImportStockpileWorkbook,
                              cmd::OptimizeBlasts,
                              cmd::OptimizeStockpiles,
                              cmd::OptimizeClinker,
                              cmd::AnalyseBlastCombinations,
                              cmd::OptimizeCoal};
// Expected to be enabled with and without a connected database.
const int kAlways[] = {cmd::FileNew,
                       cmd::FileOpen,
                       cmd::FileSave,
                       cmd::FileSaveAs,
                       cmd::FilePrint,
                       cmd::FilePrintPreview,
                       cmd::FilePrintSetup,
                       cmd::AppExit,
                       cmd::DatabaseCreate,
                       cmd::DatabaseConnect,
                       cmd::ClinkerProcessParameters,
                       cmd::ChemicalEquationParameters,
                       cmd::ViewToolbar,
                       cmd::ViewStatusBar,
                       cmd::HelpFinder,
                       cmd::AppAbout};
// Expected to be disabled in both states.
const int kNever[] = {cmd::EditUndo, cmd::EditCut, cmd::EditCopy, cmd::EditPaste};

// Shows every menu once, as a user opening them would, so that enabling is re-evaluated there too.
void OpenMenus(CMainFrame& frame) {
    // The signal is emitted by hand, so nothing pops up on the screen. The search goes through
    // children of children, which takes in the submenus too.
    for (QMenu* menu : frame.findChildren<QMenu*>()) {
        emit menu->aboutToShow();
    }
}

QString LastText() {
    // An empty history gives an empty text, as back() needs at least one entry.
    const auto& h = QtUserInterface::History();
    return h.empty() ? QString() : h.back().text;
}

} // namespace

// Each test starts its own application, but they share one folder, so the file and database names
// differ from test to test. The tests run unattended: an answer has to be set before the command
// that asks for it.
class TestShell : public QObject {
    Q_OBJECT

private:
    // Removed with its contents when the test object goes.
    QTemporaryDir dir_;
    // Declared after dir_ and so destroyed before it, while the folder still exists.
    test::DatabasePlaces places_;
    QString Path(const char* name) const { return dir_.filePath(QLatin1String(name)); }
    // A new project database's name: a file in the test's folder, or in a run for the server a URI of a
    // database of its own there.
    QString Db(const char* name) { return QString::fromStdString(places_.Make(dir_.path(), name)); }
    // The URI with a password, where the database is on the server: the test server trusts its socket
    // and never asks for one, so the one given is there only to be kept out of sight.
    static QString WithPassword(const QString& db) {
        // The password is joined on with an ampersand, so the URI must already have a parameter. A
        // file name comes back unchanged.
        return test::OnServer() ? db + QStringLiteral("&password=") + kPassword : db;
    }
    static constexpr const char* kPassword = "not-to-be-shown";
    // In a run on files the word is never handed to the program, so this check has something to
    // find only in a run on the server.
    static bool PasswordShown() {
        for (const QtUserInterface::Shown& shown : QtUserInterface::History())
            if (shown.text.contains(QLatin1String(kPassword)))
                return true;
        return false;
    }

    void CheckEnabling(CMainFrame& frame, bool connected) {
        // Opening the menus has to come first, since the commands are enabled or disabled as a
        // menu is about to show.
        OpenMenus(frame);
        // A failure names the command by its number and returns from this helper, not from the
        // test that called it; the test counts as failed all the same.
        for (int id : kConnectedOnly)
            QVERIFY2(frame.Action(id)->isEnabled() == connected, qPrintable(QString::number(id)));
        for (int id : kAlways)
            QVERIFY2(frame.Action(id)->isEnabled(), qPrintable(QString::number(id)));
        for (int id : kNever)
            QVERIFY2(!frame.Action(id)->isEnabled(), qPrintable(QString::number(id)));
    }

    // A project database made by the Create command, answering its file prompt.
    void CreateDatabase(CKalveraApp& app, const QString& path) {
        // Both answers are set before Run, which uses them on its way: the name for the file
        // prompt, Ok for the status that follows a successful Create. The project must not be
        // connected yet, or Create would first ask about replacing its database and take the Ok
        // for that.
        QtUserInterface::SetNextFileName(path);
        QtUserInterface::SetNextAnswer(QMessageBox::Ok); // the status message
        QVERIFY(app.Dispatcher().Run(cmd::DatabaseCreate));
        QVERIFY(app.Document().database.connected);
    }

private slots:
    void initTestCase() {
        test::UseFreshTestSettings();
        QVERIFY(dir_.isValid());
        // A skip in initTestCase passes over the whole class, so no test has to ask for the server
        // again.
        KALVERA_SKIP_WITHOUT_SERVER();
    }
    void init() {
        QtUserInterface::SetUnattended(true);
        // Answers and texts of the test before are dropped, so that back() and front() on the
        // history speak of this test.
        QtUserInterface::ClearTestState();
    }

    void startsDisconnectedWithTheIdleText() {
        CKalveraApp app;
        QVERIFY(app.InitInstance({}));
        CMainFrame& frame = app.MainFrame();
        QVERIFY(frame.isVisible());
        // The [*] is Qt's place for the modified mark. windowTitle returns it as written whether
        // the mark shows or not, so these comparisons say nothing about the modified state.
        QCOMPARE(frame.windowTitle(), QStringLiteral("Kalvera - Kalvera[*]"));
        CheckEnabling(frame, false);
        auto* idle = frame.findChild<QLabel*>(QStringLiteral("idleText"));
        QVERIFY(idle);
        QCOMPARE(idle->text(), QStringLiteral("For Help, press F1"));
        QCOMPARE(frame.Action(cmd::DatabaseStatus)->statusTip(),
                 QStringLiteral("Display connected database information"));
        QCOMPARE(frame.Action(cmd::FileNew)->toolTip(), QStringLiteral("New"));
        // The pointer over a command shows its prompt; leaving it brings the idle text back.
        QVERIFY(frame.Action(cmd::DatabaseCreate)->showStatusText(&frame));
        QCOMPARE(frame.statusBar()->currentMessage(),
                 QStringLiteral("Create a new database for this project"));
        // The idle text gives way while a message is shown and comes back when it is cleared,
        // checked below.
        QVERIFY(idle->isHidden());
        frame.statusBar()->clearMessage();
        QVERIFY(!idle->isHidden());
        QCOMPARE(frame.Action(cmd::FileNew)->shortcut(), QKeySequence(QStringLiteral("Ctrl+N")));
        auto* toolBar = frame.findChild<QToolBar*>(QStringLiteral("mainToolBar"));
        QVERIFY(toolBar);
        QCOMPARE(toolBar->actions().size(), 12); // nine buttons and three gaps
        QVERIFY(toolBar->actions().contains(frame.Action(cmd::ContextHelp)));
        QCOMPARE(app.Document().IsModified(), false);
    }

    // The lock panes light as the keyboard's locks are on, read again when a lock key is pressed; where
    // the state cannot be read they stay dimmed.
    void lockPanesFollowTheKeyboard() {
        CKalveraApp app;
        QVERIFY(app.InitInstance({}));
        CMainFrame& frame = app.MainFrame();
        auto pane = [&frame](const char* key) {
            return frame.findChild<QLabel*>(QStringLiteral("indicator") + QLatin1String(key));
        };
        // The value in the middle is that of NUM, which is off while CAP and SCRL are on.
        KeyboardLocks locks{true, false, true};
        // The reader refers to the variable above, so a later change there alters what is read,
        // but not when. Setting a reader makes the panes read at once, which is why the checks
        // follow with no key press.
        frame.LockPanes()->SetReader([&locks] { return std::optional<KeyboardLocks>(locks); });
        QVERIFY(pane("CAP")->isEnabled());
        QVERIFY(!pane("NUM")->isEnabled());
        QVERIFY(pane("SCRL")->isEnabled());
        locks = {false, true, false};
        // The sent key switches no real lock; it makes the panes read again. All three values were
        // turned round, so each pane has to change.
        QTest::keyClick(&frame, Qt::Key_NumLock);
        QVERIFY(!pane("CAP")->isEnabled());
        QVERIFY(pane("NUM")->isEnabled());
        QVERIFY(!pane("SCRL")->isEnabled());
        // An empty optional means that the state cannot be read. NUM was lit a moment ago and must
        // go out, which shows that the last known state is not kept.
        frame.LockPanes()->SetReader([] { return std::optional<KeyboardLocks>(); });
        QVERIFY(!pane("NUM")->isEnabled());
    }

    void createConnectsStatusAndNewDisconnects() {
        CKalveraApp app;
        QVERIFY(app.InitInstance({}));
        // On the server this name carries the password, which the status and the history must not
        // show.
        const QString db = WithPassword(Db("create.kvdb"));
        CreateDatabase(app, db);
        QVERIFY(app.Document().IsModified());
        CheckEnabling(app.MainFrame(), true);

        // The status names the database as it is shown: a server's URI with its password masked.
        QtUserInterface::SetNextAnswer(QMessageBox::Ok);
        QVERIFY(app.Dispatcher().Run(cmd::DatabaseStatus));
        const QString status = LastText();
        // A new database has an empty Blast table but four records in Stockpile, so the two counts
        // tell the tables apart.
        QVERIFY2(status.contains(QStringLiteral("Number of records in Blast table: 0")), qPrintable(status));
        QVERIFY(status.contains(QStringLiteral("Number of records in Stockpile table: 4")));
        // The line break is part of the expected start, so the name has to end where its masked
        // form ends and nothing of the real URI can follow it.
        QVERIFY2(status.startsWith(QStringLiteral("Connected database name: ") +
                                   QString::fromStdString(DisplayedDatabaseName(db.toStdString())) + "\n"),
                 qPrintable(status));
        QVERIFY(!PasswordShown());

        // Answering No at 28000 changes nothing.
        app.Document().SetModifiedFlag(false);
        // No file name is set, because after No the command must stop before its file prompt.
        QtUserInterface::SetNextAnswer(QMessageBox::No);
        // True means that the command ended without an error, not that it did something. A command
        // stopped by an error gives false, as engineErrorIsShownAndTheProgramGoesOn shows.
        QVERIFY(app.Dispatcher().Run(cmd::DatabaseCreate));
        QCOMPARE(QtUserInterface::History().back().id, msg::OverwriteDatabaseLink);
        QVERIFY(app.Document().database.connected);
        QVERIFY(!app.Document().IsModified());

        // File New: disconnected again, nothing to save after the prompt was answered No.
        app.Document().SetModifiedFlag(true);
        // No to the save question throws the changes away and goes on; Cancel would stop the
        // command.
        QtUserInterface::SetNextAnswer(QMessageBox::No);
        QVERIFY(app.Dispatcher().Run(cmd::FileNew));
        QVERIFY(!app.Document().database.connected);
        // The path goes too. A refused connection, in contrast, keeps it, as
        // connectRulesAndFailures checks.
        QVERIFY(app.Document().database.path.empty());
        CheckEnabling(app.MainFrame(), false);
    }

    void connectRulesAndFailures() {
        const QString db = Db("connect.kvdb");
        {
            // A first application makes the database and is gone before the second one connects to
            // it. With the modified mark off it leaves nothing to save.
            CKalveraApp maker;
            QVERIFY(maker.InitInstance({}));
            CreateDatabase(maker, db);
            maker.Document().SetModifiedFlag(false);
        }
        CKalveraApp app;
        QVERIFY(app.InitInstance({}));
        // Cleared after the start-up, so that front() below is the first thing Connect shows.
        QtUserInterface::History().clear();
        QtUserInterface::SetNextFileName(db);
        QtUserInterface::SetNextAnswer(QMessageBox::Ok); // status
        QVERIFY(app.Dispatcher().Run(cmd::DatabaseConnect));
        // File prompts are recorded in the history too, by their title.
        QCOMPARE(QtUserInterface::History().front().text, QStringLiteral("Open Kalvera Project Database"));
        QVERIFY(app.Document().database.connected);
        QVERIFY(app.Document().IsModified());
        CheckEnabling(app.MainFrame(), true);

        // Yes at 28000, then Cancel in the file dialog: disconnected and not marked modified.
        app.Document().SetModifiedFlag(false);
        // Yes gives up the present link before a new database is chosen, so Cancel in the file
        // dialog, the empty optional below, does not bring it back.
        QtUserInterface::SetNextAnswer(QMessageBox::Yes);
        QtUserInterface::SetNextFileName(std::nullopt);
        QVERIFY(app.Dispatcher().Run(cmd::DatabaseConnect));
        QVERIFY(!app.Document().database.connected);
        QVERIFY(!app.Document().IsModified());
        CheckEnabling(app.MainFrame(), false);

        // A file that is not a database, or a server database of another program: 28502, disconnected, the
        // refused path kept, modified.
        const QString bogus = Db("bogus.kvdb");
        QString why;
        // The refusal must have a real cause on either side. On the server the database exists but
        // holds just a table of something else; as a file it is plain text. The expected reason
        // differs accordingly.
        if (test::OnServer()) {
            PgDatabase other;
            other.Open(bogus.toStdString());
            other.Execute("CREATE TABLE notes (line text)");
            why = QStringLiteral("The database holds none of the tables of a project database.");
        } else {
            QFile f(bogus);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("not a database at all, just text\n");
            // Closed before Connect opens it, so that the text is out of the buffer and in the
            // file.
            f.close();
            why = QStringLiteral("file is not a database");
        }
        QtUserInterface::SetNextFileName(bogus);
        QtUserInterface::SetNextAnswer(QMessageBox::Ok);
        QVERIFY(app.Dispatcher().Run(cmd::DatabaseConnect));
        QCOMPARE(QtUserInterface::History().back().id, msg::CannotConnect);
        // The message ends in a blank line and then the reason, so the general refusal and its
        // cause can both be read.
        QVERIFY2(QtUserInterface::History().back().text.endsWith(QStringLiteral("\n\n") + why),
                 qPrintable(QtUserInterface::History().back().text));
        QVERIFY(!app.Document().database.connected);
        // The refused name stays in the document although nothing is connected, and that is why
        // the project counts as modified here while Cancel above left it unmarked.
        QCOMPARE(QString::fromStdString(app.Document().database.path), bogus);
        QVERIFY(app.Document().IsModified());

        // An older database without the blast backups connects, and its status names what it lacks.
        {
            // This connection is closed at the end of the block, before the application opens the
            // same database. The brackets are needed because the table names contain a hyphen.
            Database older;
            older.Open(db.toStdString());
            older.Execute("DROP TABLE [backup-Blast]");
            older.Execute("DROP TABLE [backup-stdBlast]");
        }
        QtUserInterface::SetNextFileName(db);
        QtUserInterface::SetNextAnswer(QMessageBox::Ok);
        QVERIFY(app.Dispatcher().Run(cmd::DatabaseConnect));
        QVERIFY(app.Document().database.connected);
        // Missing tables do not stop the connection; the warning stands at the end of the status
        // message.
        QVERIFY(QtUserInterface::History().back().text.endsWith(QStringLiteral(
            "lacks the tables backup-Blast and backup-stdBlast; the commands that use them will fail.")));
        CheckEnabling(app.MainFrame(), true);
    }

    void saveOpenRecentAndTitle() {
        const QString db = WithPassword(Db("project.kvdb"));
        const QString project = Path("project.kvr");
        {
            // Writes the project and is gone at the end of the block, so what the second
            // application knows comes from the file.
            CKalveraApp app;
            QVERIFY(app.InitInstance({}));
            CreateDatabase(app, db);
            QtUserInterface::SetNextFileName(project);
            QVERIFY(app.Dispatcher().Run(cmd::FileSaveAs));
            QVERIFY(!app.Document().IsModified());
            QCOMPARE(app.MainFrame().windowTitle(), QStringLiteral("Kalvera - project.kvr[*]"));
            // Saving under a new name puts the project into the recent list at once, before it has
            // ever been opened.
            QVERIFY(app.MainFrame().Action(cmd::FileMru1)->isVisible());
            QVERIFY(app.MainFrame().Action(cmd::FileMru1)->text().endsWith(QStringLiteral("project.kvr")));
        }
        // A server's password stays out of the project file: the server's password file or the
        // environment gives it when the project opens.
        {
            QFile saved(project);
            QVERIFY(saved.open(QIODevice::ReadOnly));
            // A search through the raw bytes, so it finds the word wherever in the file it might
            // stand.
            QVERIFY(!saved.readAll().contains(kPassword));
        }
        // Opened from the command line: reconnected, the status message shown while it opens.
        QtUserInterface::SetNextAnswer(QMessageBox::Ok);
        CKalveraApp app;
        QVERIFY(app.InitInstance({project}));
        QVERIFY(app.Document().database.connected);
        QVERIFY(QtUserInterface::History().back().text.contains(QStringLiteral("Connected database name:")));
        CheckEnabling(app.MainFrame(), true);
        QCOMPARE(app.MainFrame().windowTitle(), QStringLiteral("Kalvera - project.kvr[*]"));

        // The recent list holds four projects, newest first; opening one moves it up.
        for (const char* name : {"a.kvr", "b.kvr", "c.kvr", "d.kvr"}) {
            QtUserInterface::SetNextFileName(Path(name));
            QVERIFY(app.Dispatcher().Run(cmd::FileSaveAs));
        }
        QVERIFY(app.MainFrame().Action(cmd::FileMru1 + 3)->isVisible());
        QVERIFY(app.MainFrame().Action(cmd::FileMru1 + 3)->text().endsWith(QStringLiteral("a.kvr")));
        QVERIFY(app.MainFrame().Action(cmd::FileMru1)->text().endsWith(QStringLiteral("d.kvr")));
        QtUserInterface::SetNextAnswer(QMessageBox::Ok); // status on reconnecting
        // a.kvr moves from the fourth place to the first. It was saved from the connected project,
        // so opening it connects again and shows the status.
        QVERIFY(app.Dispatcher().Run(cmd::FileMru1 + 3));
        QVERIFY(app.MainFrame().Action(cmd::FileMru1)->text().endsWith(QStringLiteral("a.kvr")));
        QCOMPARE(app.MainFrame().windowTitle(), QStringLiteral("Kalvera - a.kvr[*]"));

        // A project file cut short, whose database is reachable, opened over a connected project: only the
        // refusal is shown, saying that the open project stays, and it does.
        {
            // The block closes both files, so the shortened copy is complete on disk before it is
            // opened.
            QFile whole(Path("b.kvr"));
            QVERIFY(whole.open(QIODevice::ReadOnly));
            const QByteArray bytes = whole.readAll();
            QFile cut(Path("cut.kvr"));
            QVERIFY(cut.open(QIODevice::WriteOnly));
            // One missing byte has to be enough for the refusal.
            cut.write(bytes.left(bytes.size() - 1));
        }
        QtUserInterface::History().clear();
        QtUserInterface::SetNextFileName(Path("cut.kvr"));
        QtUserInterface::SetNextAnswer(QMessageBox::Ok);
        // The command deals with the refusal itself, so Run still gives true.
        QVERIFY(app.Dispatcher().Run(cmd::FileOpen));
        // An exact count: a status message or a password prompt from the cut file's database would
        // make it three.
        QCOMPARE(QtUserInterface::History().size(), std::size_t{2}); // the file dialog, then the refusal
        QCOMPARE(QtUserInterface::History().back().icon, QMessageBox::Warning);
        QVERIFY(QtUserInterface::History().back().text.endsWith(
            QStringLiteral("The current project stays open.")));
        // Connection and title are both those of a.kvr, so the refused file replaced no part of
        // the open project.
        QVERIFY(app.Document().database.connected);
        QCOMPARE(app.MainFrame().windowTitle(), QStringLiteral("Kalvera - a.kvr[*]"));

        // A project file that cannot be read named on the command line ends the start-up.
        QtUserInterface::SetNextAnswer(QMessageBox::Ok);
        CKalveraApp failing;
        // A start-up that fails is reported as false after its message, which takes the Ok set
        // above.
        QVERIFY(!failing.InitInstance({Path("missing.kvr")}));
    }

    void savePromptOnExit() {
        CKalveraApp app;
        QVERIFY(app.InitInstance({}));
        CMainFrame& frame = app.MainFrame();
        // Not modified: closes without a question.
        QVERIFY(frame.close());
        QVERIFY(QtUserInterface::History().empty());

        // Closing has hidden the frame, but the application object is still there, so the window
        // can be shown again for the next case.
        frame.show();
        app.Document().SetModifiedFlag(true);
        QtUserInterface::SetNextAnswer(QMessageBox::Cancel);
        // close() gives false when the window refuses to go, which is how Cancel has to end.
        QVERIFY(!frame.close());
        QVERIFY(frame.isVisible());
        QCOMPARE(LastText(), QStringLiteral("Save changes to Kalvera?"));

        // Yes saves through Save As first.
        QtUserInterface::SetNextAnswer(QMessageBox::Yes);
        // The project has no file yet, so Yes leads on to Save As, which takes its name from here.
        QtUserInterface::SetNextFileName(Path("onexit.kvr"));
        QVERIFY(frame.close());
        QVERIFY(QFile::exists(Path("onexit.kvr")));
        // The saving came before the closing: the file exists and the modified mark is gone.
        QVERIFY(!app.Document().IsModified());
    }

    void engineErrorIsShownAndTheProgramGoesOn() {
        CKalveraApp app;
        QVERIFY(app.InitInstance({}));
        CreateDatabase(app, Db("broken.kvdb"));
        // Drops the table behind the program's back. The command stays enabled, since the project
        // is connected, and fails when it reaches the table.
        app.Document().database.db->Execute("DROP TABLE [backup-Stockpile]");
        QtUserInterface::SetNextAnswer(QMessageBox::Ok);
        // False tells that an error ended the command. The error itself does not come out of Run;
        // it was shown as a message.
        QVERIFY(!app.Dispatcher().Run(cmd::DeleteStockpileBackup));
        // Refers to an entry in the history, so it has to be read before the next command adds to
        // it.
        const auto& shown = QtUserInterface::History().back();
        QCOMPARE(shown.icon, QMessageBox::Critical);
        QVERIFY2(shown.text.contains(QStringLiteral("backup-Stockpile")), qPrintable(shown.text));
        // The next command runs as usual.
        QtUserInterface::SetNextAnswer(QMessageBox::Ok);
        // The connection has to survive the error: the status is read from the same database.
        QVERIFY(app.Dispatcher().Run(cmd::DatabaseStatus));
        QVERIFY(LastText().contains(QStringLiteral("Connected database name:")));
    }

    void engineErrorInADialogButtonIsShownAndTheDialogStays() {
        CKalveraApp app;
        QVERIFY(app.InitInstance({}));
        QDialog dlg(&app.MainFrame());
        auto* button = new QPushButton(QStringLiteral("Restore"), &dlg);
        // Thrown from a slot and so outside the dispatcher, whose handler cannot catch it. It
        // travels up through the event delivery to the application object that main makes.
        QObject::connect(button, &QPushButton::clicked, [] { throw DatabaseError("database is locked", 5); });
        // Shown without a modal loop, so the test goes on here and can click the button itself.
        dlg.show();
        QtUserInterface::SetNextAnswer(QMessageBox::Ok);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(QtUserInterface::History().back().icon, QMessageBox::Critical);
        QCOMPARE(LastText(), QStringLiteral("database is locked"));
        // The error ends the slot and not the dialog, so the user can try again or close it.
        QVERIFY(dlg.isVisible());
    }

    void droppedProjectFileIsOpened() {
        const QString project = Path("dropped.kvr");
        {
            // Saving an empty project is enough, as the test is about the way the file comes in
            // and not about its contents.
            CKalveraApp maker;
            QVERIFY(maker.InitInstance({}));
            QtUserInterface::SetNextFileName(project);
            QVERIFY(maker.Dispatcher().Run(cmd::FileSaveAs));
        }
        CKalveraApp app;
        QVERIFY(app.InitInstance({}));
        // The events below keep just a pointer to this object, so it must outlive both.
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(project)});
        // Sent straight to the frame in the order of a real drag. The enter has to be accepted,
        // because without that Qt would deliver no drop.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&app.MainFrame(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&app.MainFrame(), &drop);
        // The dropped URL has to end up as the same absolute path a file prompt would give.
        QCOMPARE(app.Files().PathName(), QFileInfo(project).absoluteFilePath());
        QCOMPARE(app.MainFrame().windowTitle(), QStringLiteral("Kalvera - dropped.kvr[*]"));
    }

    void aboutAndHelpOpenAndClose() {
        CKalveraApp app;
        QVERIFY(app.InitInstance({}));
        for (int id : {cmd::AppAbout, cmd::HelpFinder, cmd::FilePrintPreview, cmd::FilePrintSetup}) {
            // Stays null if no dialog comes up, which the last branch below relies on.
            QString seen;
            // Set before Run, because the timer fires inside the modal loop that Run starts. The
            // reject at its end lets Run return.
            QTimer::singleShot(0, [&] {
                if (auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                    seen = dlg->windowTitle();
                    // Labels and browser are looked up by name and simply missing in the other
                    // dialogs, so one step serves the four commands.
                    if (auto* version = dlg->findChild<QLabel*>(QStringLiteral("versionLabel")))
                        seen += QLatin1Char('|') + version->text();
                    // Adds the title of the page and then 1 or 0 for whether its text mentions
                    // Database. That is where the 1 at the end of the expected "Kalvera Help
                    // Topics1" comes from.
                    if (auto* help = dlg->findChild<QTextBrowser*>(QStringLiteral("helpBrowser")))
                        seen += QLatin1Char('|') + help->documentTitle() +
                                QString::number(help->toPlainText().contains(QStringLiteral("Database")));
                    dlg->reject();
                }
            });
            QVERIFY(app.Dispatcher().Run(id));
            if (id == cmd::AppAbout)
                QCOMPARE(seen, QStringLiteral("About Kalvera|Kalvera Version 1.16"));
            else if (id == cmd::HelpFinder)
                QCOMPARE(seen, QStringLiteral("Kalvera Help Topics|Kalvera Help Topics1"));
            else
                QVERIFY2(!seen.isNull(), "no dialog"); // the platform's print preview and page setup
        }
    }

    // The guide: every page is listed in the resources, reachable from the topics by links, and every
    // link leads to a page that exists.
    void guidePagesAreLinkedAndComplete() {
        HelpDialog dlg;
        const QStringList pages = QDir(QStringLiteral(":/help")).entryList({QStringLiteral("*.html")});
        // A lower bound, so that pages missing from the resources are noticed at once while new
        // ones may be added freely.
        QVERIFY(pages.size() >= 9);
        // Pages are marked when they are queued, not when they are read. A page with several links
        // to it is thus read once, and pages that link to each other do not keep the walk going.
        QSet<QString> reached{QStringLiteral("index.html")};
        QStringList queue{QStringLiteral("index.html")};
        // The first group is the page, the second an optional anchor with its # sign. A link to an
        // anchor on the same page, such as href="#top", does not match, because the page part
        // needs at least one character.
        const QRegularExpression href(QStringLiteral("href=\"([^\"#]+)(#[^\"]*)?\""));
        while (!queue.isEmpty()) {
            const QString page = queue.takeFirst();
            QFile file(QStringLiteral(":/help/") + page);
            // Pages are read as files from the resources and not through the browser, so the raw
            // HTML can be searched.
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(page));
            const QString html = QString::fromUtf8(file.readAll());
            QVERIFY2(html.contains(QStringLiteral("<title>")), qPrintable(page));
            for (auto it = href.globalMatch(html); it.hasNext();) {
                const QRegularExpressionMatch link = it.next();
                const QString target = link.captured(1);
                QVERIFY2(pages.contains(target), qPrintable(page + " links to " + target));
                // Drops the # sign: settings.html#equations gives the page settings.html and the
                // anchor equations. Without an anchor the text stays empty and the next check is
                // passed over.
                const QString anchor = link.captured(2).mid(1);
                if (!anchor.isEmpty()) {
                    QFile linked(QStringLiteral(":/help/") + target);
                    QVERIFY(linked.open(QIODevice::ReadOnly));
                    // The anchor has to be written as name="..." in the linked page; one given as
                    // an id would not be found.
                    QVERIFY2(linked.readAll().contains(("name=\"" + anchor + "\"").toUtf8()),
                             qPrintable(page + " links to " + target + "#" + anchor));
                }
                if (!reached.contains(target)) {
                    reached.insert(target);
                    queue << target;
                }
            }
        }
        // The other direction: the walk has shown that the links lead to pages, this shows that no
        // page was left out.
        for (const QString& page : pages)
            QVERIFY2(reached.contains(page), qPrintable(page + " is not reachable from the topics"));
    }

    // F1 in a dialog opens its page of the guide; a link in a What's This note opens the page too.
    void f1InADialogOpensItsGuidePage() {
        CKalveraApp app;
        QVERIFY(app.InitInstance({}));
        QtUserInterface::SetNextAnswer(QMessageBox::Ok);
        QString shown;
        // Runs inside the modal loop of the equations dialog that the last command opens. From
        // there the steps nest: F1 opens the help, whose step closes it and sends the link, which
        // opens the help again, and that step closes both the help and the settings dialog.
        QTimer::singleShot(0, [&] {
            auto* settings = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            QVERIFY(settings);
            QCOMPARE(DialogHelpPage(settings), QStringLiteral("settings.html#equations"));
            // Set before the key press further down, which is what opens the help.
            OnModal("kalvera::HelpDialog", [&](QDialog* help) {
                shown = static_cast<HelpDialog*>(help)->Browser()->source().toString();
                help->reject();
                // What's This: a control's note links to the same page.
                auto* field = settings->findChild<QLineEdit*>();
                QVERIFY(field &&
                        field->whatsThis().contains(QStringLiteral("href=\"settings.html#equations\"")));
                // This step adds its half to shown after a bar, so the comparison at the end fails
                // if the link opened nothing.
                OnModal("kalvera::HelpDialog", [&](QDialog* again) {
                    shown +=
                        QLatin1Char('|') + static_cast<HelpDialog*>(again)->Browser()->source().toString();
                    again->reject();
                    // Ends the modal loop of the outer dialog, so the command at the end of the
                    // test can return.
                    settings->reject();
                });
                // Stands for a click on the link in the note; the event carries the address as it
                // is written there.
                QWhatsThisClickedEvent click(QStringLiteral("settings.html#equations"));
                QApplication::sendEvent(field, &click);
            });
            settings->activateWindow();
            // Keys go to the widget with the focus, so the window has to be active first. Where
            // nothing in it has the focus, the dialog itself gets the key.
            QVERIFY(QTest::qWaitForWindowActive(settings));
            QTest::keyClick(settings->focusWidget() ? settings->focusWidget() : settings, Qt::Key_F1);
        });
        // Starts the whole sequence above and returns after both help dialogs and the settings
        // dialog are closed.
        QVERIFY(app.Dispatcher().Run(cmd::ChemicalEquationParameters));
        QCOMPARE(shown,
                 QStringLiteral("qrc:/help/settings.html#equations|qrc:/help/settings.html#equations"));
    }

    // Every menu and every command in it can be reached with its own letter; Exit has the quit keys.
    void menusHaveUniqueMnemonicsAndExitQuits() {
        CKalveraApp app;
        QVERIFY(app.InitInstance({}));
        CMainFrame& frame = app.MainFrame();
        // Gives the letter after the first single &, in lower case because the keys make no
        // difference: "E&xit" gives x. A double && is a real ampersand and is blanked out first.
        // With no &, or one at the very end, the result is null.
        auto mnemonic = [](const QString& text) -> QChar {
            const QString plain = QString(text).replace(QStringLiteral("&&"), QStringLiteral("__"));
            const qsizetype amp = plain.indexOf(QLatin1Char('&'));
            return amp < 0 || amp + 1 >= plain.size() ? QChar() : plain[amp + 1].toLower();
        };
        // The letters have to differ within one menu; the same letter may come back in another, as
        // a new set is started for each call.
        auto checkUnique = [&](const QList<QAction*>& actions, const QString& where) {
            QSet<QChar> seen;
            for (QAction* action : actions) {
                // Separators, the recent-file placeholder and the hidden recent entries.
                if (action->isSeparator() || !action->isVisible() ||
                    (!action->isEnabled() && !action->menu() && !action->data().isValid()))
                    continue;
                const QChar key = mnemonic(action->text());
                // A failure names the menu and the command, since one check serves them all.
                QVERIFY2(!key.isNull(), qPrintable(where + QStringLiteral(": ") + action->text()));
                QVERIFY2(!seen.contains(key), qPrintable(where + QStringLiteral(": ") + action->text()));
                seen.insert(key);
            }
        };
        checkUnique(frame.menuBar()->actions(), QStringLiteral("menu bar"));
        int menus = 0;
        // Finds submenus as well, so they are checked as menus of their own in addition to their
        // entry in the menu above.
        for (QMenu* menu : frame.findChildren<QMenu*>()) {
            if (menu->objectName().isEmpty())
                continue; // Qt's own menus (the toolbar's context menu)
            ++menus;
            checkUnique(menu->actions(), menu->title());
        }
        // Menus without an object name are passed over, so this lower bound keeps the loop from
        // passing with nothing checked.
        QVERIFY(menus >= 13);
        // A platform may have no standard quit key, in which case Ctrl+Q is expected; otherwise
        // Exit must have the platform's keys and no others.
        const QList<QKeySequence> platform = QKeySequence::keyBindings(QKeySequence::Quit);
        const QList<QKeySequence> exitKeys = frame.Action(cmd::AppExit)->shortcuts();
        if (platform.isEmpty())
            QCOMPARE(exitKeys, QList<QKeySequence>{QKeySequence(QStringLiteral("Ctrl+Q"))});
        else
            QCOMPARE(exitKeys, platform);
    }

    void fileFiltersInQtForm_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("qt");
        // The filters come from the message table itself, so a change of their wording there has
        // to be followed here.
        QTest::newRow("project database") << QString::fromUtf8(MessageText(msg::ProjectDatabaseFilter))
                                          << QStringLiteral("Kalvera files (*.kvdb)");
        QTest::newRow("two kinds") << QString::fromUtf8(MessageText(msg::BlastFileFilter))
                                   << QStringLiteral("Blast data files (*.rsv);;Blast data files (*.txt)");
        // Name and patterns are separated by bars, and the two at the end close the list. The
        // semicolon between the patterns becomes a blank, and patterns the name does not show are
        // added in brackets.
        QTest::newRow("patterns not shown")
            << QStringLiteral("Data|*.a;*.b||") << QStringLiteral("Data (*.a *.b)");
    }
    void fileFiltersInQtForm() {
        QFETCH(QString, filter);
        QFETCH(QString, qt);
        QCOMPARE(QtUserInterface::QtFileFilter(filter.toStdString()), qt);
    }

    void splashMargins_data() {
        QTest::addColumn<QSize>("area");
        QTest::addColumn<QRect>("picture");
        // The margin is a tenth of each side: 100 and 50 here, taken off at both ends, which
        // leaves 800 by 400.
        QTest::newRow("even") << QSize(1000, 500) << QRect(100, 50, 800, 400);
        // The tenths are cut to whole numbers: 109 gives 10 and 59 gives 5, so the picture is 109
        // - 20 = 89 wide and 59 - 10 = 49 high.
        QTest::newRow("truncated") << QSize(109, 59) << QRect(10, 5, 89, 49);
        // A tenth of 9 is 0 in whole numbers, so there is no margin and the picture fills the
        // area.
        QTest::newRow("narrower than 10") << QSize(9, 9) << QRect(0, 0, 9, 9);
    }
    void splashMargins() {
        QFETCH(QSize, area);
        QFETCH(QRect, picture);
        // A static function of sizes alone, so it needs no window and no application.
        QCOMPARE(CKalveraView::SplashRect(area), picture);
    }
};

// The program's own application object, so that errors escaping a dialog's button reach its handler.
int main(int argc, char** argv) {
    // Has to exist before any widget is made, and it outlives the test object declared after it.
    KalveraApplication app(argc, argv);
    TestShell test;
    // Gives 0 when no test failed, which becomes the exit code of the program.
    return QTest::qExec(&test, argc, argv);
}
#include "TestShell.moc"
