#pragma once

#include "messages/UserInterface.h"

#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <deque>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace kalvera {

namespace odbc {
struct DataSource;
}

// The two dialogs the adapter opens are dialogs of the program, above the toolkit; the shell installs
// them (QtUserInterface::InstallDialogs) so that the toolkit includes none of them.
class InterfaceDialogs {
public:
    virtual ~InterfaceDialogs() = default;
    // The name prompt over parent, opening on value. check refuses a typed text and keeps the prompt open.
    // True with the accepted text in value; false when cancelled.
    virtual bool PromptName(QWidget* parent, const QString& prompt, std::function<bool(const QString&)> check,
                            QString& value) = 0;
    // The choice of an outside data source among sources, or a connection string typed freely. True with
    // the connection string in connectionString; false when cancelled.
    virtual bool SelectDataSource(QWidget* parent, const std::vector<odbc::DataSource>& sources,
                                  QString& connectionString) = 0;
    // The server database dialog, opening on uri (a server URI, or empty). True with the URI it made in
    // uri; false when cancelled.
    virtual bool ChooseServer(QWidget* parent, QString& uri) {
        (void)parent;
        (void)uri;
        return false;
    }
    // The hidden password prompt of a server database. True with the typed text in password.
    virtual bool PromptPassword(QWidget* parent, const QString& databaseName, QString& password) {
        (void)parent;
        (void)databaseName;
        (void)password;
        return false;
    }
};

// The desktop side of the UI port: message boxes with the numbered texts, the name prompt and the file
// dialogs. Tests queue answers beforehand (SetNextAnswer and friends); a queued answer is used instead of
// showing the box, and everything asked or shown is kept in History() either way.
class QtUserInterface : public UserInterface {
public:
    explicit QtUserInterface(QWidget* parent = nullptr) : parent_(parent) {}
    void SetParent(QWidget* parent) { parent_ = parent; }

    bool Ask(int id, const MessageArgs& args = {}) override;
    void Inform(int id, const MessageArgs& args = {}) override;
    void Warn(int id, const MessageArgs& args = {}) override;
    void WarnBecause(int id, const std::string& reason) override;
    void InformText(const std::string& text) override;
    bool PromptText(int promptId, const std::string& initial, std::string& value) override;
    // A prompt with the server choice has a "Server..." button beside Open: it opens the server dialog,
    // whose Cancel comes back to the files.
    bool PromptForFileName(const FilePrompt& prompt, std::string& path) override;
    // Never kept in History(), which holds the database's name only.
    bool PromptPassword(const std::string& databaseName, std::string& password) override;
    // Our data-source dialog over the configured ODBC data sources.
    bool ChooseDataSource(std::string& connectionString) override;

    // The engine's text of a failed command, with the stop icon.
    void ShowError(const QString& text);
    // An information box of the program's own text (not a numbered message).
    void InformPlain(const QString& text);
    // The same for lines that must not wrap (equations): the box grows to the longest line.
    void InformLines(const QString& text);
    // A numbered warning with a second button (e.g. "Why?") that runs detail after the box has closed;
    // a queued answer of QMessageBox::Help stands for pressing it.
    void WarnWithDetail(int id, const MessageArgs& args, const QString& buttonText,
                        const std::function<void()>& detail);
    // A warning of the program's own text (a project file that cannot be read or written).
    void WarnPlain(const QString& text);
    // The save prompt of a modified project: Yes, No or Cancel.
    QMessageBox::StandardButton AskSaveChanges(const QString& projectName);
    // A file dialog with Qt's filter form; false when cancelled.
    bool ChooseFile(const QString& title, const QString& filter, const QString& defaultSuffix, bool save,
                    const QString& initialPath, QString& path);

    // The prompt and data-source dialogs every adapter opens; the caller keeps them alive. Until they are
    // installed a prompt or data-source choice that is not answered from the queue counts as cancelled.
    static void InstallDialogs(InterfaceDialogs* dialogs);

    // "Desc|*.ext|Desc2|*.ext2||" into Qt's "Desc (*.ext);;Desc2 (*.ext2)".
    static QString QtFileFilter(std::string_view filter);

    struct Shown {
        QMessageBox::Icon icon = QMessageBox::NoIcon; // NoIcon for prompts and file dialogs
        int id = 0;                                   // 0 for texts without a number
        QString text;
    };
    // Answers for the next boxes, prompts, file and data-source dialogs, in order; nullopt cancels.
    static void SetNextAnswer(QMessageBox::StandardButton answer);
    static void SetNextPromptValue(std::optional<QString> value);
    static void SetNextFileName(std::optional<QString> path);
    static void SetNextDataSource(std::optional<QString> connectionString);
    static void SetNextPassword(std::optional<QString> password);
    static std::vector<Shown>& History();
    // Tests: a box, prompt or file dialog without a queued answer is not shown but answered as if
    // cancelled (No, Cancel or OK for a box with only OK), so that a missing answer cannot hang a run.
    static void SetUnattended(bool unattended);
    static void ClearTestState();

private:
    enum class FileChoice { Cancelled, File, Server };
    FileChoice ChooseFileOrServer(const QString& title, const QString& filter, const QString& defaultSuffix,
                                  bool save, const QString& initialPath, bool serverChoice, QString& path);
    QMessageBox::StandardButton Show(QMessageBox::Icon icon, int id, const QString& text,
                                     QMessageBox::StandardButtons buttons, bool keepLines = false);

    QPointer<QWidget> parent_;
};

} // namespace kalvera
