// The server database dialog, the "Server..." choice of the project database's file prompt and the
// password prompt: the URI the fields make, the fields a kept URI fills, and a password that never
// reaches the URI, the history of what was shown, or the project file.
#include "app/CKalveraApp.h"
#include "app/CommandDispatcher.h"
#include "app/CommandTable.h"
#include "app/ShellDialogs.h"
#include "database/PgDatabase.h"
#include "database/ServerDatabaseDialog.h"
#include "database/ServerUri.h"
#include "messages/MessageTable.h"
#include "project/CKalveraDoc.h"
#include "widgets/QtUserInterface.h"

#include "GuiTestSupport.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <fstream>
#include <random>

using namespace kalvera;
using kalvera::test::Child;
using kalvera::test::OnModal;

namespace {

// Stops at the first recorded text that contains the wanted one. The match is a case-sensitive
// substring, so the tests use it both ways: to show that a text appeared and, negated, that a
// password did not. An empty text would match whichever entry comes first.
bool HistoryHolds(const QString& text) {
    for (const QtUserInterface::Shown& shown : QtUserInterface::History())
        if (shown.text.contains(text))
            return true;
    return false;
}

// Just the start path and the server choice vary between the tests, so a difference in the
// dialog's buttons can be put down to serverChoice.
FilePrompt DatabasePrompt(const std::string& initialPath, bool serverChoice) {
    FilePrompt prompt;
    prompt.titleId = msg::OpenProjectDatabaseTitle;
    prompt.filterId = msg::ProjectDatabaseFilter;
    prompt.defaultExtension = "kvdb";
    prompt.initialPath = initialPath;
    prompt.serverChoice = serverChoice;
    return prompt;
}

// The test run's server (written by its start script), or empty with the reason.
std::string TestServerUri(QString& reason) {
    // An unset variable and an empty one both give an empty array here, so either ends in the same
    // skip reason.
    const QByteArray state = qgetenv("KALVERA_PG_STATE");
    if (state.isEmpty()) {
        reason = QStringLiteral("no PostgreSQL test server (run through ctest)");
        return {};
    }
    // Only the first line counts, without its line end. If the file cannot be opened, getline
    // leaves the string empty, so a missing file and an empty one both lead to the reason below.
    std::string uri;
    std::getline(std::ifstream(state.toStdString() + "/uri"), uri);
    if (uri.empty()) {
        std::string why;
        // Without a reason file why stays empty and the message simply ends after the colon.
        std::getline(std::ifstream(state.toStdString() + "/reason"), why);
        reason = QStringLiteral("no PostgreSQL test server: ") + QString::fromStdString(why);
    }
    return uri;
}

// Compares raw bytes. A file that cannot be opened gives false as well, so a negated call proves
// something only next to a positive one on the same file, as in the project file checks of the
// last test.
bool FileHolds(const QString& path, const std::string& text) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.readAll().contains(QByteArray::fromStdString(text));
}

} // namespace

// The dialogs really open in these tests. A step set with OnModal works the dialog and closes it,
// so it has to be set before the call or click that brings the dialog up: that call returns only
// after the dialog is gone. The server test at the end runs unattended instead, on answers set in
// advance.
class TestServerDatabase : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls this once before the first test, and init before each one.
    void initTestCase() {
        test::UseFreshTestSettings();
        InstallShellDialogs();
    }
    void init() {
        // Drops what the last test left behind, so that an old text or an unused answer cannot
        // satisfy a check of the next one.
        QtUserInterface::ClearTestState();
        // Set for each test and not once, because the server test switches it on and a failed
        // check there returns before the line that switches it off.
        QtUserInterface::SetUnattended(false);
    }

    void fieldsMakeTheUri_data() {
        QTest::addColumn<QStringList>("fields"); // host, port, database, schema, user
        QTest::addColumn<QString>("sslmode");
        QTest::addColumn<QString>("uri");
        QTest::newRow("host")
            << QStringList{" db.plant ", "5433", "quarry", "North Pit", "planner"} << "require"
            << "postgresql://planner@db.plant:5433/quarry?options=-csearch_path%3D%22North%5C%20Pit%22"
               "&sslmode=require";
        // A socket folder cannot stand where a host name does, so it becomes the host parameter,
        // the user follows as a parameter too, and the part after the two slashes stays empty. The
        // & and = in the database name become %26 and %3D, which keeps the whole name one piece
        // and makes no password parameter of its tail.
        QTest::newRow("socket folder")
            << QStringList{"/run/postgresql", "", "q&password=x", "", "me"} << "prefer"
            << "postgresql:///q%26password%3Dx?host=%2Frun%2Fpostgresql&user=me"
               "&sslmode=prefer";
        // Empty fields leave nothing in the URI, not even a bare port or options; what remains is
        // the mode the box starts on.
        QTest::newRow("defaults") << QStringList{"", "", "", "", ""} << "prefer"
                                  << "postgresql:///?sslmode=prefer";
    }
    void fieldsMakeTheUri() {
        QFETCH(QStringList, fields);
        QFETCH(QString, sslmode);
        QFETCH(QString, uri);
        ServerDatabaseDialog dlg;
        // Read before anything is typed: this is the mode of a new dialog, which the row then
        // replaces.
        QCOMPARE(Child<QComboBox>(&dlg, "sslModeBox")->currentText(), QStringLiteral("prefer"));
        // Paired by index with the fields column, so both must keep the same order.
        const char* names[] = {"hostEdit", "portEdit", "databaseEdit", "schemaEdit", "userEdit"};
        // Typed key by key, because keys pass through a field's validator as a user's would, while
        // setText goes round it.
        for (int i = 0; i < 5; ++i)
            QTest::keyClicks(Child<QLineEdit>(&dlg, names[i]), fields[i]);
        Child<QComboBox>(&dlg, "sslModeBox")->setCurrentText(sslmode);
        QCOMPARE(dlg.Uri(), uri);
        // The dialog has no field for a password; that is asked for in a dialog of its own.
        QVERIFY(!dlg.findChild<QLineEdit*>(QStringLiteral("passwordEdit")));
    }

    // The dialog opens on what the project keeps; a password in a URI typed by hand goes nowhere, and a
    // parameter the fields cannot show survives.
    void keptUriFillsTheFields() {
        ServerDatabaseDialog dlg;
        // One URI with three cases: a password to be dropped, a connect_timeout that has no field,
        // and an encoded schema.
        dlg.SetUri(
            QStringLiteral("postgresql://u:s3cret@h:5433/q?connect_timeout=5&options=-csearch_path%3Dnorth"
                           "&sslmode=verify-full"));
        // The schema field gets just north, taken out of the decoded option -csearch_path=north.
        const std::pair<const char*, QString> shown[] = {{"hostEdit", "h"},
                                                         {"portEdit", "5433"},
                                                         {"databaseEdit", "q"},
                                                         {"schemaEdit", "north"},
                                                         {"userEdit", "u"}};
        for (const auto& [name, text] : shown)
            QCOMPARE(Child<QLineEdit>(&dlg, name)->text(), text);
        QCOMPARE(Child<QComboBox>(&dlg, "sslModeBox")->currentText(), QStringLiteral("verify-full"));
        // A single field is changed, so the other differences in the URI below come from composing
        // it anew: the password is gone, and connect_timeout, first in the old URI, now follows
        // the parameters that have fields.
        Child<QLineEdit>(&dlg, "databaseEdit")->setText(QStringLiteral("q2"));
        QCOMPARE(dlg.Uri(),
                 QStringLiteral("postgresql://u@h:5433/q2?options=-csearch_path%3Dnorth&sslmode=verify-full"
                                "&connect_timeout=5"));
        // A file path is no server: the fields start empty.
        dlg.SetUri(QStringLiteral("/data/plant.kvdb"));
        // The dialog was full a moment ago. SetUri has to clear the fields, the mode and the extra
        // connect_timeout as well, or they would turn up in the URI below.
        QVERIFY(Child<QLineEdit>(&dlg, "hostEdit")->text().isEmpty());
        QCOMPARE(dlg.Uri(), QStringLiteral("postgresql:///?sslmode=prefer"));
    }

    // The port is guarded twice: the field refuses letters while typing, and accept checks the
    // range.
    void portOutOfRangeKeepsTheDialogOpen() {
        ServerDatabaseDialog dlg;
        // Shown without a modal loop, so isVisible can tell a refused accept from one that closed
        // the dialog.
        dlg.show();
        auto* port = Child<QLineEdit>(&dlg, "portEdit");
        QTest::keyClicks(port, QStringLiteral("5432x"));
        QCOMPARE(port->text(), QStringLiteral("5432")); // letters never get in
        // setText does not ask the validator, so 70000 gets into the field and the range check in
        // accept is reached.
        port->setText(QStringLiteral("70000"));
        // The refusal is a message box of its own and takes its answer from here.
        QtUserInterface::SetNextAnswer(QMessageBox::Ok);
        dlg.accept();
        QVERIFY(dlg.isVisible());
        QVERIFY(HistoryHolds(QStringLiteral("from 1 to 65535")));
        // The same dialog with a valid port: a refusal must not spoil it for a second try.
        port->setText(QStringLiteral("5432"));
        dlg.accept();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
    }

    // "Server..." in the file dialog opens the server dialog on the current URI; its Cancel brings the file
    // dialog back. Other file prompts have no such button.
    void fileDialogOffersTheServer() {
        QtUserInterface ui;
        const std::string kept = "postgresql://planner@db.plant/quarry?sslmode=require";
        // The steps nest as the dialogs follow one another: the step for the server dialog is set
        // just before the click that leads to it.
        OnModal("QFileDialog", [](QDialog* files) {
            // A server URI is no file, so it must not appear as the preselected name; indexOf
            // gives -1 when it is absent.
            QVERIFY(static_cast<QFileDialog*>(files)->selectedFiles().join(QString()).indexOf("postgresql") <
                    0);
            OnModal("kalvera::ServerDatabaseDialog", [](QDialog* server) {
                QCOMPARE(Child<QLineEdit>(server, "hostEdit")->text(), QStringLiteral("db.plant"));
                // With just the schema changed, the resulting URI differs from the kept one by its
                // options parameter alone.
                Child<QLineEdit>(server, "schemaEdit")->setText(QStringLiteral("north"));
                server->accept();
            });
            Child<QPushButton>(files, "serverButton")->click();
        });
        // The prompt reads nothing from this variable that the test relies on; the start value
        // comes in the prompt itself, and the choice is written here.
        std::string path = kept;
        QVERIFY(ui.PromptForFileName(DatabasePrompt(kept, true), path));
        QCOMPARE(QString::fromStdString(path),
                 QStringLiteral(
                     "postgresql://planner@db.plant/quarry?options=-csearch_path%3Dnorth&sslmode=require"));

        // Becomes true in the innermost step, so it proves that cancelling the server dialog
        // brought a second file dialog; it is the Cancel of that one which ends the prompt.
        bool filesAgain = false;
        OnModal("QFileDialog", [&](QDialog* files) {
            OnModal("kalvera::ServerDatabaseDialog", [&](QDialog* server) {
                OnModal("QFileDialog", [&](QDialog* second) {
                    filesAgain = true;
                    second->reject();
                });
                server->reject();
            });
            Child<QPushButton>(files, "serverButton")->click();
        });
        // The first round wrote its result here. It is set back to show that a cancelled prompt
        // leaves the caller's path as it was.
        path = kept;
        QVERIFY(!ui.PromptForFileName(DatabasePrompt(kept, true), path));
        QVERIFY(filesAgain);
        QCOMPARE(path, kept);

        // Starts false, so the check at the end fails too if no file dialog came up.
        bool plain = false;
        OnModal("QFileDialog", [&](QDialog* files) {
            plain = !files->findChild<QPushButton*>(QStringLiteral("serverButton"));
            files->reject();
        });
        QVERIFY(!ui.PromptForFileName(DatabasePrompt("", false), path));
        QVERIFY(plain);
    }

    void passwordIsAskedHidden() {
        QtUserInterface ui;
        OnModal("kalvera::ServerPasswordDialog", [](QDialog* dlg) {
            auto* edit = Child<QLineEdit>(dlg, "passwordEdit");
            // Looked at before the typing, so the word goes into a field known to hide it.
            QCOMPARE(edit->echoMode(), QLineEdit::Password);
            QTest::keyClicks(edit, QStringLiteral("s3cret"));
            dlg->accept();
        });
        std::string password;
        // A name with a password in it is shown masked.
        QVERIFY(ui.PromptPassword("postgresql://u:old@h/q", password));
        // The typed word reaches the caller, while the history holds neither it nor the old one
        // from the URI, which is shown as ***.
        QCOMPARE(password, std::string("s3cret"));
        QVERIFY(HistoryHolds(QStringLiteral("Password for postgresql://u:***@h/q")));
        QVERIFY(!HistoryHolds(QStringLiteral("s3cret")));
        // A substring match on three letters: a prompt worded with "folder" would fail here as
        // well.
        QVERIFY(!HistoryHolds(QStringLiteral("old")));

        OnModal("kalvera::ServerPasswordDialog", [](QDialog* dlg) { dlg->reject(); });
        // Emptied so that the check below does not meet the word of the first round.
        password.clear();
        QVERIFY(!ui.PromptPassword("postgresql://u@h/q", password));
        QVERIFY(password.empty());
    }

    // The whole round on a server that wants a password: Create through the server choice, the status, the
    // project file, reopening it, and the refusals. The password is typed each time and kept nowhere.
    void serverProjectKeepsNoPassword() {
        QString reason;
        const std::string serverUri = TestServerUri(reason);
        if (serverUri.empty())
            QSKIP(qPrintable(reason));
        // From here the prompts are answered by what is set in advance. The two environment lines
        // that follow keep libpq from finding a password by itself, in a password file or in
        // PGPASSWORD; with one of those the program might connect without asking.
        QtUserInterface::SetUnattended(true);
        ::setenv("PGPASSFILE", "/nonexistent/kalvera-pgpass", 1);
        ::unsetenv("PGPASSWORD");
        // The test's own connection, used to prepare the role and the database. It has to stay
        // open to the end, because the advisory lock taken on it belongs to its session and is
        // released when that closes.
        PgDatabase admin;
        admin.Open(serverUri);
        // The server's one password role is shared with the other login tests: hold it while its
        // password is ours.
        admin.QueryValue("SELECT pg_advisory_lock(hashtext('kv_password_user'))");
        // New for each run, so a search for it cannot hit a text by chance. It holds no quote and
        // can go into the SQL as it is.
        const std::string secret = "kv-gui-" + std::to_string(std::random_device()()) + "-word";
        admin.Execute("ALTER ROLE kv_password_user PASSWORD '" + secret + "'");
        // The process id keeps runs at the same time apart. Lower-case letters, digits and
        // underscores need no quoting as an SQL name.
        const std::string name = "kv_gui_" + std::to_string(QCoreApplication::applicationPid());
        // Process ids come round again, so a database left by an earlier run may have this name;
        // FORCE also ends connections still open to it.
        admin.Execute("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
        // Owned by the role the program logs in as, so that Create may make its tables there.
        admin.Execute("CREATE DATABASE " + name + " OWNER kv_password_user");
        // Host, port and the other parts of the server's URI are kept. The database and the user
        // are replaced, so the program logs in as the role whose password was just set.
        std::optional<ServerFields> fields = ParseServerUri(serverUri);
        QVERIFY(fields);
        fields->database = name;
        fields->user = "kv_password_user";
        const std::string uri = ComposeServerUri(*fields);
        QTemporaryDir dir;
        const QString project = dir.filePath(QStringLiteral("server.kvr"));
        {
            // This application is gone before the project is opened again, so none of its objects
            // can supply the password later.
            CKalveraApp app;
            QVERIFY(app.InitInstance({}));
            QtUserInterface::ClearTestState();
            // One answer each for the file prompt, the password prompt and the status message.
            // They must be in place before Run, which asks for them on its way.
            QtUserInterface::SetNextFileName(QString::fromStdString(uri));
            QtUserInterface::SetNextPassword(QString::fromStdString(secret));
            QtUserInterface::SetNextAnswer(QMessageBox::Ok); // the status
            QVERIFY(app.Dispatcher().Run(cmd::DatabaseCreate));
            QVERIFY(app.Document().database.connected);
            QVERIFY(HistoryHolds(QStringLiteral("Password for ") + QString::fromStdString(uri)));
            QVERIFY(HistoryHolds(QStringLiteral("Connected database name: ") + QString::fromStdString(uri) +
                                 QStringLiteral("\nNumber of records in Blast table: 0")));
            QtUserInterface::SetNextFileName(project);
            QVERIFY(app.Dispatcher().Run(cmd::FileSaveAs));
            QVERIFY(FileHolds(project, uri));
            QVERIFY(!FileHolds(project, secret));
            QVERIFY(!HistoryHolds(QString::fromStdString(secret)));
        }
        // Reopened, the project asks for the password again; a wrong one or none is refused with the
        // server's reason, at once.
        const std::pair<std::optional<QString>, const char*> answers[] = {
            {QString::fromStdString(secret), nullptr},
            {QStringLiteral("not-the-word"), "password authentication failed"},
            {std::nullopt, "asks for a password"},
        };
        // A null refusal marks the answer that must connect, and an empty optional stands for a
        // cancelled password prompt. Each round clears the history first, so a refusal found in it
        // belongs to that round.
        for (const auto& [password, refusal] : answers) {
            QtUserInterface::ClearTestState();
            QtUserInterface::SetNextPassword(password);
            QtUserInterface::SetNextAnswer(QMessageBox::Ok);
            CKalveraApp app;
            // The project opens in all three rounds; a refused password leaves it open but
            // disconnected.
            QVERIFY(app.InitInstance({project}));
            QVERIFY(HistoryHolds(QStringLiteral("Password for ") + QString::fromStdString(uri)));
            QCOMPARE(app.Document().database.connected, refusal == nullptr);
            if (refusal) {
                QVERIFY(test::Shown(msg::CannotConnect));
                QVERIFY2(HistoryHolds(QLatin1String(refusal)), refusal);
            } else {
                // Create puts four records into this table, so the count shows that the tables
                // were really read.
                QVERIFY(HistoryHolds(QStringLiteral("Number of records in Stockpile table: 4")));
            }
            QVERIFY(!HistoryHolds(QString::fromStdString(secret)));
            QVERIFY(!HistoryHolds(QStringLiteral("not-the-word")));
            // Without the modified mark there is nothing to save when the application goes away at
            // the end of the round.
            app.Document().SetModifiedFlag(false);
        }
        QtUserInterface::SetUnattended(false);
        admin.Execute("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
    }
};

// Makes the QApplication the widgets need and runs the private slots in the order they are
// declared.
QTEST_MAIN(TestServerDatabase)
#include "TestServerDatabase.moc"
