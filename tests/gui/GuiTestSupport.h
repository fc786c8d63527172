#pragma once

#include "TestServer.h"
#include "database/Database.h"
#include "database/DemoPlant.h"
#include "database/PgDatabase.h"
#include "database/Schema.h"
#include "messages/MessageTable.h"
#include "widgets/QtUserInterface.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace kalvera::test {

// Where a test program keeps its project databases. A program run for the server (KALVERA_TEST_ENGINE
// set to postgresql, as a test's second registration does) gives each one a database of its own on the
// test run's server, dropped by Drop or with the places; otherwise each is a file of the given name in
// the folder (not made yet).
class DatabasePlaces {
public:
    DatabasePlaces() = default;
    DatabasePlaces(const DatabasePlaces&) = delete;
    DatabasePlaces& operator=(const DatabasePlaces&) = delete;
    ~DatabasePlaces() { Drop(); }

    // Why a program run for the server cannot make its databases; empty when it can, or runs on files.
    static std::string Unavailable() {
        if (!OnServer())
            return {};
        std::string reason;
        const std::string server = TestServerUri(reason);
        if (server.empty())
            return reason;
        try {
            PgDatabase probe;
            probe.Open(server);
        } catch (const DatabaseError& e) {
            return std::string("the PostgreSQL test server does not answer: ") + e.what();
        }
        return {};
    }

    // What Database::Create and Open take for a new project database: the file's path or the URI.
    std::string Make(const QString& folder, const QString& fileName) {
        if (!OnServer())
            return (folder + QLatin1Char('/') + fileName).toStdString();
        std::string reason;
        const std::string server = TestServerUri(reason);
        if (server.empty())
            qFatal("%s", reason.c_str());
        try {
            return made_.Make(server, "kv_gui");
        } catch (const DatabaseError& e) {
            qFatal("the PostgreSQL test server does not answer: %s", e.what());
        }
    }

    // Drops the server databases made so far (their connections too).
    void Drop() { made_.DropAll(); }

private:
    TestServerDatabases made_;
};

// For initTestCase: a program run for the server skips every test, saying why, where it has none.
#define KALVERA_SKIP_WITHOUT_SERVER()                                                                        \
    do {                                                                                                     \
        const std::string unavailable = kalvera::test::DatabasePlaces::Unavailable();                        \
        if (!unavailable.empty())                                                                            \
            QSKIP(unavailable.c_str());                                                                      \
    } while (false)

// For a test of what only a database file has: skipped, saying so, in a run for the server.
#define KALVERA_FILE_ONLY(why)                                                                               \
    do {                                                                                                     \
        if (kalvera::test::OnServer())                                                                       \
            QSKIP("only a database file has this: " why);                                                    \
    } while (false)

// A new project database at path holding the demo plant, open.
inline std::unique_ptr<Database> NewDemoPlant(const std::string& path) {
    auto db = std::make_unique<Database>();
    db->Create(path);
    CreateProjectSchema(*db);
    BuildDemoPlant(*db);
    return db;
}

#ifdef KALVERA_CLI_PATH
// What `kalvera-cli optimize WHAT` prints for the request (written to requestPath) on the database: the
// report a dialog's report is compared with. A failed run ends the test program.
inline std::string CliOptimizeReport(const QString& what, const std::string& dbPath,
                                     const QString& requestPath, const QByteArray& request,
                                     const QStringList& more = {}) {
    QFile file(requestPath);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write the request");
    file.write(request);
    file.close();
    QProcess cli;
    cli.start(KALVERA_CLI_PATH, QStringList{"optimize", what, "--db", QString::fromStdString(dbPath),
                                            "--request", requestPath} +
                                    more);
    if (!cli.waitForFinished(20000) || cli.exitCode() != 0)
        qFatal("kalvera-cli failed: %s", cli.readAllStandardError().constData());
    return cli.readAllStandardOutput().toStdString();
}
#endif

// Settings in the test folders of QStandardPaths, emptied, so that no recent file or stored folder of a
// planner's (or of an earlier test) opens anything.
inline void UseFreshTestSettings() {
    QStandardPaths::setTestModeEnabled(true);
    QSettings(QStringLiteral("Local AppWizard-Generated Applications"), QStringLiteral("Kalvera")).clear();
}

// A dialog's widget by object name; a missing one ends the run, since every check after it would fail.
template <class T> T* Child(QWidget* parent, const char* name) {
    T* child = parent->findChild<T*>(name);
    if (!child)
        qFatal("no widget %s", name);
    return child;
}

inline void SetText(QWidget* dlg, const char* name, const QString& text) {
    Child<QLineEdit>(dlg, name)->setText(text);
}

// Whether the UI port showed or asked the numbered message since the last ClearTestState.
inline bool Shown(int id) {
    for (const QtUserInterface::Shown& s : QtUserInterface::History())
        if (s.id == id)
            return true;
    return false;
}

// Runs action on the first modal dialog of that class to appear (the dialog opened by the click that
// follows). Gives up after five seconds by rejecting whatever modal dialog is open, so a missing dialog
// fails the test instead of hanging it.
inline void OnModal(const char* className, std::function<void(QDialog*)> action) {
    auto* timer = new QTimer;
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    QObject::connect(timer, &QTimer::timeout, [=] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->inherits(className)) {
            timer->stop();
            timer->deleteLater();
            QPointer<QDialog> dialog = qobject_cast<QDialog*>(modal);
            action(dialog);
            // A failed check inside the action leaves its dialog open: close it so the test can end.
            if (QTest::currentTestFailed() && dialog && dialog->isVisible())
                dialog->reject();
        } else if (started->elapsed() > 5000) {
            timer->stop();
            timer->deleteLater();
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
        }
    });
    timer->start(5);
}

// What the "Why?" view of an infeasible request showed: its text and the relaxation chosen in it (empty
// where none starts so).
struct WhyShown {
    QString text;
    QString chosen;
};

// Presses the dialog's "Optimize" on an infeasible request and answers the message with "Why?": the
// relaxation whose line starts with `choice` is chosen, and then applied or the view cancelled. Whether
// the infeasible message was shown.
inline bool PressAndAnswerWhy(QWidget* dialog, const QString& choice, bool apply, WhyShown& shown) {
    shown = {};
    OnModal("kalvera::RelaxationChooser", [&shown, choice, apply](QDialog* chooser) {
        shown.text = Child<QPlainTextEdit>(chooser, "whyText")->toPlainText();
        auto* choices = Child<QListWidget>(chooser, "relaxationList");
        for (int row = 0; row < choices->count(); ++row)
            if (choices->item(row)->text().startsWith(choice))
                choices->setCurrentRow(row);
        if (choices->currentItem())
            shown.chosen = choices->currentItem()->text();
        if (apply)
            Child<QPushButton>(chooser, "applyButton")->click();
        else
            chooser->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Cancel)->click();
    });
    QtUserInterface::History().clear();
    QtUserInterface::SetNextAnswer(QMessageBox::Help);
    Child<QPushButton>(dialog, "optimizeButton")->click();
    return Shown(msg::Infeasible);
}

// Presses the dialog's "Optimize": whether its results dialog (of that class) opened; it is closed
// with OK.
inline bool PressGivesResults(QWidget* dialog, const char* resultsClass) {
    bool results = false;
    OnModal(resultsClass, [&results](QDialog* shown) {
        results = true;
        shown->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
    });
    Child<QPushButton>(dialog, "optimizeButton")->click();
    return results;
}

// The first button or label text of a dialog whose mnemonic another one already uses; empty when every
// mnemonic is its own.
inline QString DuplicateMnemonic(const QWidget* dialog) {
    QStringList texts;
    for (auto* button : dialog->findChildren<QAbstractButton*>())
        texts << button->text();
    for (auto* label : dialog->findChildren<QLabel*>())
        texts << label->text();
    QSet<QChar> seen;
    for (const QString& text : texts) {
        const qsizetype amp =
            QString(text).replace(QStringLiteral("&&"), QStringLiteral("__")).indexOf(QChar('&'));
        if (amp < 0 || amp + 1 >= text.size())
            continue;
        const QChar key = text[amp + 1].toLower();
        if (seen.contains(key))
            return text;
        seen.insert(key);
    }
    return {};
}

} // namespace kalvera::test
