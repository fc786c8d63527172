/*
 * Puts questions, warnings, name and password prompts and file choices to the user, or answers
 * them from queues without opening a window. A request is first added to a history, then takes the
 * oldest answer queued for its kind, then falls back on a refusal when the program runs
 * unattended, and only after that opens a dialog. Queues, history and the unattended flag are one
 * static state shared by all instances, with no locking. The name, password, data source and
 * server dialogs come from a separately installed object; until there is one, those requests
 * choose nothing.
 */
#include "widgets/QtUserInterface.h"

#include "database/Odbc.h"
#include "database/RecordEdit.h"
#include "database/ServerUri.h"
#include "widgets/FileDialog.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLayout>
#include <QPushButton>
#include <QStringList>

namespace kalvera {

namespace {

// Each queue is used up from the front, one entry per request. In the queues of optionals an entry
// of nullopt plays a cancelled dialog, which is not the same as an empty queue.
struct TestState {
    std::deque<QMessageBox::StandardButton> answers;
    std::deque<std::optional<QString>> prompts;
    std::deque<std::optional<QString>> files;
    std::deque<std::optional<QString>> dataSources;
    std::deque<std::optional<QString>> passwords;
    std::vector<QtUserInterface::Shown> history;
    bool unattended = false;
};

TestState& State() {
    // Built on first use, so a call made during static initialisation elsewhere already finds it
    // ready.
    static TestState state;
    return state;
}

// Apart from the test state: clearing that between tests keeps the dialogs.
InterfaceDialogs*& Dialogs() {
    // Handed out as a reference to the pointer so that InstallDialogs can replace it; null until
    // then, which the prompts check before they use it.
    static InterfaceDialogs* dialogs = nullptr;
    return dialogs;
}

// The next queued answer of a prompt or dialog: nullopt when none is queued (the dialog is then shown
// unless unattended), otherwise whether it chose, with the chosen text in value.
std::optional<bool> TakeQueued(std::deque<std::optional<QString>>& queue, std::string& value) {
    if (queue.empty())
        return State().unattended ? std::optional<bool>(false) : std::nullopt;
    // Copied before the pop, which destroys the queued element. A queued cancel leaves value as
    // the caller set it.
    const std::optional<QString> answer = queue.front();
    queue.pop_front();
    if (answer)
        value = answer->toStdString();
    return answer.has_value();
}

// A long run without spaces (a connect string, a path) cannot wrap and is cut at the box's edge: let it
// break after its separators, and every kLongRun characters where it has none, with zero-width spaces.
QString Breakable(const QString& text) {
    constexpr qsizetype kLongRun = 40;
    const QChar zeroWidthSpace(0x200B);
    QString out;
    out.reserve(text.size() + text.size() / 8);
    // Counts the characters since the last place the line can break. A path of 100 letters gets
    // breaks after the 40th and the 80th; in "a/b" the slash gives one and starts the count again.
    qsizetype run = 0;
    for (const QChar c : text) {
        out += c;
        if (c.isSpace()) {
            run = 0;
            continue;
        }
        ++run;
        if (QStringView(u";/\\,=&|").contains(c) || run >= kLongRun) {
            out += zeroWidthSpace;
            run = 0;
        }
    }
    return out;
}

QString Text(int id, const MessageArgs& args) {
    return QString::fromStdString(FormatMessage(id, args));
}

} // namespace

void QtUserInterface::SetNextAnswer(QMessageBox::StandardButton answer) {
    // Answers add up rather than replace each other: two calls answer the next two boxes, in that
    // order. Nothing checks that a box offers the button queued for it.
    State().answers.push_back(answer);
}
void QtUserInterface::SetNextPromptValue(std::optional<QString> value) {
    State().prompts.push_back(std::move(value));
}
void QtUserInterface::SetNextFileName(std::optional<QString> path) {
    State().files.push_back(std::move(path));
}
void QtUserInterface::SetNextDataSource(std::optional<QString> connectionString) {
    State().dataSources.push_back(std::move(connectionString));
}
void QtUserInterface::SetNextPassword(std::optional<QString> password) {
    State().passwords.push_back(std::move(password));
}
std::vector<QtUserInterface::Shown>& QtUserInterface::History() {
    return State().history;
}
void QtUserInterface::ClearTestState() {
    // Whether the run is unattended is a setting of the whole run, so it is carried over the
    // reset; otherwise the next unanswered request would open a window and wait.
    const bool unattended = State().unattended;
    State() = TestState{};
    State().unattended = unattended;
}
void QtUserInterface::SetUnattended(bool unattended) {
    State().unattended = unattended;
}
void QtUserInterface::InstallDialogs(InterfaceDialogs* dialogs) {
    // Only the pointer is kept: the object stays the caller's and must live until another one, or
    // null, is installed.
    Dialogs() = dialogs;
}

QMessageBox::StandardButton QtUserInterface::Show(QMessageBox::Icon icon, int id, const QString& text,
                                                  QMessageBox::StandardButtons buttons, bool keepLines) {
    // Recorded before any answer is looked for, so the history also holds boxes that never open.
    // It gets the text as given, without the zero-width spaces added for display.
    State().history.push_back({icon, id, text});
    if (!State().answers.empty()) {
        const auto answer = State().answers.front();
        State().answers.pop_front();
        return answer;
    }
    if (State().unattended) {
        // The most cautious button offered wins: a box with Yes, No and Cancel gives Cancel, one
        // with Yes and No gives No, a plain notice gives Ok. A box offering none of the three is
        // still shown.
        for (auto b : {QMessageBox::Cancel, QMessageBox::No, QMessageBox::Ok}) {
            if (buttons.testFlag(b))
                return b;
        }
    }
    QMessageBox box(icon, QStringLiteral("Kalvera"), Breakable(text), buttons, parent_);
    if (keepLines) {
        // Preformatted text keeps runs of spaces and line ends and does not wrap. The escaping is
        // needed because rich text would take a "<" in the message for a tag.
        box.setTextFormat(Qt::RichText);
        box.setText(QStringLiteral("<p style=\"white-space:pre\">") + text.toHtmlEscaped() +
                    QStringLiteral("</p>"));
    }
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

bool QtUserInterface::Ask(int id, const MessageArgs& args) {
    // Anything but Yes counts as a refusal, so an unattended run answers false.
    return Show(QMessageBox::Question, id, Text(id, args), QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

void QtUserInterface::Inform(int id, const MessageArgs& args) {
    Show(QMessageBox::Information, id, Text(id, args), QMessageBox::Ok);
}

void QtUserInterface::Warn(int id, const MessageArgs& args) {
    Show(QMessageBox::Warning, id, Text(id, args), QMessageBox::Ok);
}

void QtUserInterface::WarnWithDetail(int id, const MessageArgs& args, const QString& buttonText,
                                     const std::function<void()>& detail) {
    // Show knows standard buttons only, so the steps of history, queue and unattended run are
    // repeated here for a box with a button of its own. A queued Help stands for pressing that
    // button.
    const QString text = Text(id, args);
    State().history.push_back({QMessageBox::Warning, id, text});
    bool pressed = false;
    if (!State().answers.empty()) {
        pressed = State().answers.front() == QMessageBox::Help;
        State().answers.pop_front();
    } else if (!State().unattended) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Kalvera"), Breakable(text), QMessageBox::Ok,
                        parent_);
        QPushButton* button = box.addButton(buttonText, QMessageBox::HelpRole);
        button->setObjectName(QStringLiteral("detailButton"));
        box.exec();
        // The result of exec does not identify a button added by text, so the clicked button
        // itself is compared.
        pressed = box.clickedButton() == button;
    }
    // Runs after the box has been closed and destroyed, so detail may open windows of its own.
    // Unattended, it runs only on a queued Help.
    if (pressed && detail)
        detail();
}

void QtUserInterface::WarnBecause(int id, const std::string& reason) {
    Show(QMessageBox::Warning, id, Text(id, {}) + QStringLiteral("\n\n") + QString::fromStdString(reason),
         QMessageBox::Ok);
}

void QtUserInterface::InformText(const std::string& text) {
    InformPlain(QString::fromStdString(text));
}

void QtUserInterface::InformPlain(const QString& text) {
    // Id 0 marks in the history a text that did not come from a numbered message.
    Show(QMessageBox::Information, 0, text, QMessageBox::Ok);
}

void QtUserInterface::InformLines(const QString& text) {
    Show(QMessageBox::Information, 0, text, QMessageBox::Ok, true);
}

void QtUserInterface::ShowError(const QString& text) {
    Show(QMessageBox::Critical, 0, text, QMessageBox::Ok);
}

bool QtUserInterface::PromptText(int promptId, const std::string& initial, std::string& value) {
    const QString prompt = Text(promptId, {});
    State().history.push_back({QMessageBox::NoIcon, promptId, prompt});
    // Set before anything can be cancelled: when the prompt returns false, value holds the initial
    // text, not what the caller had in it.
    value = initial;
    // A queued name is taken as it is, without the check below.
    if (const std::optional<bool> queued = TakeQueued(State().prompts, value))
        return *queued;
    if (!Dialogs())
        return false;
    // Every prompt asks for the name of a record: a name the table cannot take keeps the prompt open.
    auto check = [this](const QString& typed) {
        // The warning goes through Show, so a refused name adds to the history and uses up a
        // queued answer if there is one.
        const auto refused = CheckNameText("name", typed.toStdString());
        if (refused)
            Warn(refused->id, refused->args);
        return !refused;
    };
    QString typed = QString::fromStdString(initial);
    if (!Dialogs()->PromptName(parent_, prompt, check, typed))
        return false;
    value = typed.toStdString();
    return true;
}

bool QtUserInterface::PromptForFileName(const FilePrompt& prompt, std::string& path) {
    const QString initial = QString::fromStdString(prompt.initialPath);
    // A server URI is no file name for the file dialog: it fills the server dialog instead.
    const bool onServer = IsServerUri(prompt.initialPath);
    // Leaving the server dialog without a choice leads back to the file dialog; only a choice or
    // cancelling the file dialog ends the loop. Queued and unattended answers never ask for the
    // server, so they end it in the first pass.
    for (;;) {
        QString chosen;
        const FileChoice choice =
            ChooseFileOrServer(Text(prompt.titleId, {}), QtFileFilter(MessageText(prompt.filterId)),
                               QString::fromStdString(prompt.defaultExtension), prompt.save,
                               onServer ? QString() : initial, prompt.serverChoice, chosen);
        if (choice == FileChoice::Cancelled)
            return false;
        if (choice == FileChoice::File) {
            path = chosen.toStdString();
            return true;
        }
        // Set afresh in each pass, so text edited in a server dialog that was then cancelled is
        // not kept.
        QString uri = onServer ? initial : QString();
        if (Dialogs() && Dialogs()->ChooseServer(parent_, uri)) {
            path = uri.toStdString();
            return true;
        }
    }
}

bool QtUserInterface::PromptPassword(const std::string& databaseName, std::string& password) {
    const QString name = QString::fromStdString(DisplayedDatabaseName(databaseName));
    // The history names the database only; the password given is not recorded.
    State().history.push_back({QMessageBox::NoIcon, 0, QStringLiteral("Password for ") + name});
    if (const std::optional<bool> queued = TakeQueued(State().passwords, password))
        return *queued;
    if (!Dialogs())
        return false;
    QString typed;
    const bool given = Dialogs()->PromptPassword(parent_, name, typed);
    if (given)
        password = typed.toStdString();
    // The typed text goes no further than the caller, who wipes its own copy.
    typed.fill(QChar(0));
    return given;
}

bool QtUserInterface::ChooseDataSource(std::string& connectionString) {
    State().history.push_back({QMessageBox::NoIcon, 0, QStringLiteral("Select Data Source")});
    if (const std::optional<bool> queued = TakeQueued(State().dataSources, connectionString))
        return *queued;
    if (!Dialogs())
        return false;
    std::vector<odbc::DataSource> sources;
    try {
        // When this throws, sources stays empty and the selection dialog still opens after the
        // error has been shown.
        sources = odbc::OdbcEnvironment().DataSources();
    } catch (const odbc::OdbcError& e) {
        // Without the list a connection string can still be typed.
        ShowError(QString::fromStdString(e.what()));
    }
    QString chosen;
    if (!Dialogs()->SelectDataSource(parent_, sources, chosen))
        return false;
    connectionString = chosen.toStdString();
    return true;
}

bool QtUserInterface::ChooseFile(const QString& title, const QString& filter, const QString& defaultSuffix,
                                 bool save, const QString& initialPath, QString& path) {
    // Without the server button only a file or a cancel can come back. On false, path is
    // unchanged.
    return ChooseFileOrServer(title, filter, defaultSuffix, save, initialPath, false, path) ==
           FileChoice::File;
}

QtUserInterface::FileChoice QtUserInterface::ChooseFileOrServer(const QString& title, const QString& filter,
                                                                const QString& defaultSuffix, bool save,
                                                                const QString& initialPath, bool serverChoice,
                                                                QString& path) {
    State().history.push_back({QMessageBox::NoIcon, 0, title});
    // A queued answer is the name chosen, a server URI included.
    if (!State().files.empty()) {
        auto answer = State().files.front();
        State().files.pop_front();
        if (!answer)
            return FileChoice::Cancelled;
        path = *answer;
        return FileChoice::File;
    }
    if (State().unattended)
        return FileChoice::Cancelled;
    const std::unique_ptr<QFileDialog> dlg = NewFileDialog(parent_, title, initialPath);
    dlg->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // The open-type dialogs of the program do not insist on an existing file: the caller reports it.
    dlg->setFileMode(QFileDialog::AnyFile);
    // Undoes the join made by QtFileFilter. Splitting an empty filter still gives one empty entry,
    // so front() below has something to return.
    const QStringList filters = filter.split(QStringLiteral(";;"));
    dlg->setNameFilters(filters);
    dlg->selectNameFilter(filters.front());
    dlg->setDefaultSuffix(defaultSuffix);
    // One above Accepted, so that exec's result tells the server button from both accepting and
    // rejecting.
    constexpr int kServerChosen = QDialog::Accepted + 1;
    if (serverChoice) {
        auto* server = new QPushButton(QStringLiteral("&Server..."), dlg.get());
        server->setObjectName(QStringLiteral("serverButton"));
        server->setToolTip(QStringLiteral("A project database on a PostgreSQL server instead of a file"));
        // Push buttons in a dialog are auto-default; without this, Enter could press the server
        // button instead of accepting the file name.
        server->setAutoDefault(false);
        // done is public in QDialog but protected in QFileDialog, hence the cast; the call is
        // virtual and still reaches the file dialog's own version.
        QObject::connect(server, &QPushButton::clicked, dlg.get(),
                         [d = static_cast<QDialog*>(dlg.get())] { d->done(kServerChosen); });
        if (auto* buttons = dlg->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox")))
            buttons->addButton(server, QDialogButtonBox::ActionRole);
        else
            dlg->layout()->addWidget(server);
    }
    const int result = dlg->exec();
    if (result == kServerChosen)
        return FileChoice::Server;
    // Accepting with nothing selected counts as cancelling, which also keeps front() below off an
    // empty list.
    if (result != QDialog::Accepted || dlg->selectedFiles().isEmpty())
        return FileChoice::Cancelled;
    path = dlg->selectedFiles().front();
    return FileChoice::File;
}

QMessageBox::StandardButton QtUserInterface::AskSaveChanges(const QString& projectName) {
    // With Cancel among the buttons, an unattended run gets Cancel here, neither Yes nor No.
    return Show(QMessageBox::Warning, 0, QStringLiteral("Save changes to %1?").arg(projectName),
                QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
}

void QtUserInterface::WarnPlain(const QString& text) {
    Show(QMessageBox::Warning, 0, text, QMessageBox::Ok);
}

QString QtUserInterface::QtFileFilter(std::string_view filter) {
    const QStringList parts = QString::fromUtf8(filter.data(), static_cast<qsizetype>(filter.size()))
                                  .split(QLatin1Char('|'), Qt::SkipEmptyParts);
    QStringList out;
    // Parts go in pairs of description and patterns; a last part without a partner is dropped.
    // "Text|*.txt;*.log|All (*.*)|*.*" becomes "Text (*.txt *.log);;All (*.*)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString& desc = parts[i];
        const QString patterns = QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' '));
        // Qt takes the patterns from the parentheses; keep a description that already shows them.
        if (desc.contains(QLatin1Char('(') + patterns + QLatin1Char(')')))
            out << desc;
        else
            out << desc + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return out.join(QStringLiteral(";;"));
}

} // namespace kalvera
