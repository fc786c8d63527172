// The program's SQLite locks survive every file dialog that lists the project database's folder, so that
// another program cannot delete the write-ahead log under it and no write of either is lost.
#include "app/CKalveraApp.h"
#include "app/CommandDispatcher.h"
#include "app/CommandTable.h"
#include "database/Database.h"
#include "project/CKalveraDoc.h"
#include "widgets/PictureExport.h"
#include "widgets/QtUserInterface.h"

#include "GuiTestSupport.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QPainter>
#include <QPrintDialog>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

using namespace kalvera;
using kalvera::test::OnModal;

namespace {

// The POSIX locks this process holds on the file, each as "READ start+length" or "WRITE start+length",
// asked of the kernel with F_GETLK by a child process (a descriptor of our own would drop them on
// close). Not read from /proc/locks: the kernel hands that out a page per read, and every process's
// locks come and go between the pages, so on a busy machine a lock is listed twice or not at all.
QStringList LocksHeldOn(const QString& path) {
    struct Found {
        short type;
        long long start;
        long long length;
    };
    const QByteArray name = QFile::encodeName(path);
    int channel[2];
    if (::pipe(channel) != 0)
        return {QStringLiteral("no pipe")};
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child < 0)
        return {QStringLiteral("no child")};
    if (child == 0) {
        // Only async-signal-safe calls here: the parent has other threads.
        ::close(channel[0]);
        const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
        off_t from = 0;
        while (fd >= 0) {
            struct flock probe {};
            probe.l_type = F_WRLCK;
            probe.l_whence = SEEK_SET;
            probe.l_start = from;
            probe.l_len = 0;
            if (::fcntl(fd, F_GETLK, &probe) != 0 || probe.l_type == F_UNLCK)
                break;
            if (probe.l_pid == parent) {
                const Found found{probe.l_type, probe.l_start, probe.l_len};
                if (::write(channel[1], &found, sizeof found) != static_cast<ssize_t>(sizeof found))
                    break;
            }
            if (probe.l_len == 0)
                break;
            from = probe.l_start + probe.l_len;
        }
        ::_exit(0);
    }
    ::close(channel[1]);
    QStringList locks;
    Found found{};
    while (::read(channel[0], &found, sizeof found) == static_cast<ssize_t>(sizeof found))
        locks << QStringLiteral("%1 %2+%3")
                     .arg(found.type == F_RDLCK ? QStringLiteral("READ") : QStringLiteral("WRITE"))
                     .arg(found.start)
                     .arg(found.length);
    ::close(channel[0]);
    ::waitpid(child, nullptr, 0);
    return locks;
}

// Waits until model has typed every entry of folder: the moment a type lookup would have read a file.
void WaitUntilTyped(QFileSystemModel* model, const QString& folder, int atLeast) {
    const QModelIndex dir = model->index(folder);
    QTRY_VERIFY_WITH_TIMEOUT(model->rowCount(dir) >= atLeast, 20000); // a loaded machine lists slowly
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (int row = 0; row < model->rowCount(dir); ++row)
                if (model->type(model->index(row, 0, dir)).isEmpty())
                    return false;
            return true;
        }(),
        20000);
    QTest::qWait(300); // the icon and type lookups run on the model's own thread
}

// Shows the file dialog the program opens next on folder as a planner browsing it would (every file,
// detailed view), waits until each of the folder's files (at least that many) has its type, then cancels
// it.
void BrowseNextFileDialog(const QString& folder, int files, QStringList* listed) {
    OnModal("QFileDialog", [=](QDialog* dialog) {
        auto* fd = qobject_cast<QFileDialog*>(dialog);
        QVERIFY(fd);
        fd->setViewMode(QFileDialog::Detail);
        fd->setNameFilter(QStringLiteral("Every file (*)")); // as typing * in the name box does
        fd->setDirectory(folder);
        auto* model = fd->findChild<QFileSystemModel*>();
        QVERIFY(model);
        WaitUntilTyped(model, folder, files);
        if (QTest::currentTestFailed())
            return;
        // What the views show, which is what the planner can pick.
        auto* view = fd->findChild<QAbstractItemView*>(QStringLiteral("treeView"));
        QVERIFY(view);
        listed->clear();
        const QModelIndex root = view->rootIndex();
        for (int row = 0; row < view->model()->rowCount(root); ++row)
            *listed << view->model()->index(row, 0, root).data().toString();
        fd->reject();
    });
}

} // namespace

class TestDatabaseLocks : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    test::DatabasePlaces places_;

private slots:
    void initTestCase() {
        test::UseFreshTestSettings();
        QVERIFY(dir_.isValid());
        KALVERA_SKIP_WITHOUT_SERVER();
    }

    // On a server there are no file locks to keep: the same dialogs open and close without a word, and
    // the writes of both programs are kept all the same.
    void locksOutliveEveryFileDialogAndNoWriteIsLost() {
        const bool onServer = test::OnServer();
        const QString folder = dir_.path();
        const QString db = QString::fromStdString(places_.Make(folder, QStringLiteral("plant.kvdb")));
        const QString shm = db + QStringLiteral("-shm");
        QtUserInterface::ClearTestState();
        QtUserInterface::SetUnattended(true);
        auto app = std::make_unique<CKalveraApp>();
        QVERIFY(app->InitInstance({}));
        QtUserInterface::SetNextFileName(db);
        QtUserInterface::SetNextAnswer(QMessageBox::Ok); // the status message
        QVERIFY(app->Dispatcher().Run(cmd::DatabaseCreate));
        QVERIFY(app->Document().database.connected);
        QtUserInterface::SetNextFileName(dir_.filePath(QStringLiteral("plant.kvr")));
        QVERIFY(app->Dispatcher().Run(cmd::FileSaveAs));
        QVERIFY(onServer || QFileInfo::exists(shm));
        const QStringList dbLocks = onServer ? QStringList() : LocksHeldOn(db);
        const QStringList shmLocks = onServer ? QStringList() : LocksHeldOn(shm);
        QVERIFY(onServer || !dbLocks.isEmpty());
        QVERIFY(onServer || !shmLocks.isEmpty());

        // A second main window picks databases with the program's Create and Connect dialogs while the
        // first holds its own open.
        CKalveraApp other;
        QVERIFY(other.InitInstance({}));
        const std::pair<const char*, std::function<void()>> dialogs[] = {
            {"Open", [&] { app->Dispatcher().Run(cmd::FileOpen); }},
            {"Save As", [&] { app->Dispatcher().Run(cmd::FileSaveAs); }},
            {"Create", [&] { other.Dispatcher().Run(cmd::DatabaseCreate); }},
            {"Connect", [&] { other.Dispatcher().Run(cmd::DatabaseConnect); }},
            {"Import", [&] { app->Dispatcher().Run(cmd::ImportBlastText); }},
            {"Export",
             [&] {
                 ExportPicturePng(app->Ui(), QStringLiteral("Map"), QSize(10, 10),
                                  [](QPainter&, const QRect&) {});
             }},
        };
        QtUserInterface::SetUnattended(false);
        for (const auto& [kind, open] : dialogs) {
            qInfo("%s", kind);
            QStringList listed;
            BrowseNextFileDialog(folder, onServer ? 1 : 2, &listed);
            open();
            QVERIFY2(listed.contains(QStringLiteral("plant.kvr")), kind);
            if (onServer)
                continue;
            QCOMPARE(LocksHeldOn(db), dbLocks);
            QCOMPARE(LocksHeldOn(shm), shmLocks);
            QVERIFY2(listed.contains(QStringLiteral("plant.kvdb")), kind);
            // The log and index files are SQLite's own: nothing to pick there.
            QVERIFY2(!listed.contains(QStringLiteral("plant.kvdb-wal")), kind);
            QVERIFY2(!listed.contains(QStringLiteral("plant.kvdb-shm")), kind);
        }
        QtUserInterface::SetUnattended(true);
        for (const QtUserInterface::Shown& shown : QtUserInterface::History())
            QVERIFY2(shown.icon != QMessageBox::Critical && shown.icon != QMessageBox::Warning,
                     qPrintable(shown.text));

        // Another program writes and closes the database; then the program writes and exits. Both writes
        // are in the database afterwards.
        if (onServer) {
            Database second;
            second.Open(db.toStdString());
            second.Execute("UPDATE Stockpile SET Quantity = 71410 WHERE Name = 'Actual 2'");
        } else {
            const QString sqlite = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
            QVERIFY2(!sqlite.isEmpty(), "the sqlite3 shell is needed as the second program");
            QProcess second;
            second.start(sqlite, {db, QStringLiteral(
                                          "UPDATE Stockpile SET Quantity = 71410 WHERE Name = 'Actual 2';")});
            QVERIFY(second.waitForFinished(20000));
            QCOMPARE(second.exitCode(), 0);
            QVERIFY2(QFileInfo::exists(shm), "the second program removed the shared index under the program");
        }
        app->Document().database.db->Execute("UPDATE Stockpile SET Quantity = 500 WHERE Name = 'Actual 3'");
        app->Document().SetModifiedFlag(false);
        app.reset();

        Database check;
        check.Open(db.toStdString());
        QCOMPARE(check.QueryValue("SELECT Quantity FROM Stockpile WHERE Name = 'Actual 2'").ToDouble(),
                 71410.0);
        QCOMPARE(check.QueryValue("SELECT Quantity FROM Stockpile WHERE Name = 'Actual 3'").ToDouble(),
                 500.0);
    }

    // Qt's own print dialog lists the home folder for its "print to file" name, with Qt's stock type
    // lookup, and its "..." button opens Qt's stock file dialog there.
    void locksOutliveThePrintDialogInTheHomeFolder() {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QByteArray oldHome = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(home.path()));
        const auto restoreHome = qScopeGuard([&] { qputenv("HOME", oldHome); });
        const bool onServer = test::OnServer();
        const QString db = QString::fromStdString(places_.Make(home.path(), QStringLiteral("plant.kvdb")));
        const QString shm = db + QStringLiteral("-shm");
        QtUserInterface::ClearTestState();
        QtUserInterface::SetUnattended(true);
        CKalveraApp app;
        QVERIFY(app.InitInstance({}));
        QtUserInterface::SetNextFileName(db);
        QtUserInterface::SetNextAnswer(QMessageBox::Ok); // the status message
        QVERIFY(app.Dispatcher().Run(cmd::DatabaseCreate));
        QtUserInterface::SetNextFileName(home.filePath(QStringLiteral("plant.kvr")));
        QVERIFY(app.Dispatcher().Run(cmd::FileSaveAs));
        QVERIFY(onServer || QFileInfo::exists(shm));
        const QStringList dbLocks = onServer ? QStringList() : LocksHeldOn(db);
        const QStringList shmLocks = onServer ? QStringList() : LocksHeldOn(shm);
        QVERIFY(onServer || !dbLocks.isEmpty());
        QVERIFY(onServer || !shmLocks.isEmpty());

        QtUserInterface::SetUnattended(false);
        bool typed = false;
        OnModal("QPrintDialog", [&](QDialog* dialog) {
            auto* model = dialog->findChild<QFileSystemModel*>();
            QVERIFY(model);
            WaitUntilTyped(model, home.path(), onServer ? 1 : 4); // the project file, and the database's
            if (QTest::currentTestFailed())
                return;
            QStringList listed;
            BrowseNextFileDialog(home.path(), onServer ? 1 : 2, &listed);
            auto* browse = dialog->findChild<QToolButton*>(QStringLiteral("fileBrowser"));
            QVERIFY(browse);
            browse->click();
            QVERIFY(listed.contains(QStringLiteral("plant.kvr")));
            QVERIFY(onServer || listed.contains(QStringLiteral("plant.kvdb")));
            typed = !QTest::currentTestFailed();
            dialog->reject();
        });
        app.Dispatcher().Run(cmd::FilePrint);
        QtUserInterface::SetUnattended(true);
        QVERIFY(typed);
        if (!onServer) {
            QCOMPARE(LocksHeldOn(db), dbLocks);
            QCOMPARE(LocksHeldOn(shm), shmLocks);
        }
        app.Document().SetModifiedFlag(false);
    }
};

QTEST_MAIN(TestDatabaseLocks)
#include "TestDatabaseLocks.moc"
