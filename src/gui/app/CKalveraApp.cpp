/*
 * Ties together the document, the command handlers, the dispatcher and the main window. The
 * constructor registers the handlers that need no window; InitInstance then creates the window,
 * hands it to the shared context and opens a project. After that a menu choice goes through the
 * dispatcher to a handler, and UpdateFrame brings the title, the recent files and the enabling up
 * to date.
 */
#include "app/CKalveraApp.h"

#include "app/CAboutDlg.h"
#include "app/CMainFrame.h"
#include "app/CommandTable.h"
#include "app/DatabaseCommands.h"
#include "app/FileCommands.h"
#include "app/FileTypes.h"
#include "app/ImportCommands.h"
#include "app/KalveraApplication.h"
#include "app/OptimizeCommands.h"
#include "app/SettingsCommands.h"
#include "app/ShellDialogs.h"
#include "app/TableCommands.h"
#include "project/CKalveraDoc.h"
#include "widgets/EnterKey.h"
#include "widgets/HelpDialog.h"
#include "widgets/QtUserInterface.h"
#include "widgets/ScreenFit.h"

#include <QAction>
#include <QGuiApplication>
#include <QScreen>
#include <QWhatsThis>

namespace kalvera {

// Members are built in the order the class declares them, so doc_ and ui_ exist before context_
// binds references to them, and recent_ exists before FileCommands receives it. Reordering the
// declarations would break this. The context's window stays null until InitInstance sets it.
CKalveraApp::CKalveraApp()
    : doc_(std::make_unique<CKalveraDoc>()),
      ui_(std::make_unique<QtUserInterface>()), context_{*doc_, *ui_, nullptr},
      files_(std::make_unique<FileCommands>(context_, recent_)),
      database_(std::make_unique<DatabaseCommands>(context_)),
      tables_(std::make_unique<TableCommands>(context_)), import_(std::make_unique<ImportCommands>(context_)),
      settings_(std::make_unique<SettingsCommands>(context_)),
      optimize_(std::make_unique<OptimizeCommands>(context_)) {
    UseOwnFileTypes(); // for tests, which make their own application object
    InstallShellDialogs();
    auto showError = [this](const std::string& text) { ui_->ShowError(QString::fromStdString(text)); };
    dispatcher_.SetErrorReporter(showError);
    KalveraApplication::SetErrorReporter(showError);
    dispatcher_.SetAfterCommand([this] { UpdateFrame(); });
    files_->Register(dispatcher_);
    database_->Register(dispatcher_);
    tables_->Register(dispatcher_);
    import_->Register(dispatcher_);
    settings_->Register(dispatcher_);
    optimize_->Register(dispatcher_);
    dispatcher_.Register(cmd::AppAbout, [this] { OnAppAbout(); });
    dispatcher_.Register(cmd::HelpFinder, [this] { OnHelpTopics(); });
    dispatcher_.Register(cmd::Help, [this] { OnHelpTopics(); });
    dispatcher_.Register(cmd::ContextHelp, [] { QWhatsThis::enterWhatsThisMode(); });
    files_->changed = [this] { UpdateFrame(); };
}

// The window goes before the document: closing the database is the document's last act.
CKalveraApp::~CKalveraApp() {
    // This reporter is kept outside the object and captures this, so it is cleared before the
    // members it uses are destroyed.
    KalveraApplication::SetErrorReporter({});
    frame_.reset();
}

bool CKalveraApp::InitInstance(const QStringList& arguments) {
    InstallEnterKeyRule();
    InstallScreenFitRule();
    recent_.Load();
    // The window's constructor already calls this state provider, so the recent list is loaded
    // first and the lambda must not touch frame_, which is still null at that moment.
    frame_ = std::make_unique<CMainFrame>(dispatcher_, [this] {
        return CommandState{doc_->database.connected, static_cast<int>(recent_.Files().size())};
    });
    context_.window = frame_.get();
    ui_->SetParent(frame_.get());
    // Exit only asks the window to close, so it passes through closeEvent and the canClose
    // question set below.
    dispatcher_.Register(cmd::AppExit, [this] { frame_->close(); });
    frame_->canClose = [this] { return files_->SaveModified(); };
    frame_->fileDropped = [this](const QString& path) { files_->OpenDocumentFile(path); };

    // The first argument that is not an option names the project to open.
    QString project;
    for (const QString& arg : arguments) {
        if (!arg.startsWith(QLatin1Char('-'))) {
            project = arg;
            break;
        }
    }
    if (project.isEmpty())
        files_->OnFileNew();
    else if (!files_->OpenDocumentFile(project))
        return false;
    // Without a window manager (a virtual display) maximizing does nothing; start at the screen's size.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        frame_->setGeometry(screen->availableGeometry());
    frame_->showMaximized();
    UpdateFrame();
    return true;
}

void CKalveraApp::UpdateFrame() {
    // The dispatcher's after-command hook is installed in the constructor, so it can fire before
    // InitInstance has made a window.
    if (!frame_)
        return;
    frame_->SetDocumentTitle(files_->Title(), doc_->IsModified());
    // This also re-evaluates which commands are enabled, because SetRecentFiles ends with
    // UpdateCommandUI.
    frame_->SetRecentFiles(recent_.Files());
}

void CKalveraApp::OnAppAbout() {
    CAboutDlg dlg(frame_.get());
    dlg.exec();
}

void CKalveraApp::OnHelpTopics() {
    HelpDialog dlg(frame_.get());
    dlg.exec();
}

} // namespace kalvera
