#pragma once

#include "app/CommandContext.h"
#include "app/CommandDispatcher.h"
#include "app/RecentFileList.h"

#include <QStringList>

#include <memory>

namespace kalvera {

class CKalveraDoc;
class CMainFrame;
class DatabaseCommands;
class FileCommands;
class ImportCommands;
class OptimizeCommands;
class QtUserInterface;
class SettingsCommands;
class TableCommands;

// The application: the one project document, the main window and the command handlers grouped by menu.
// A new group of commands is a class holding the CommandContext with a Register(CommandDispatcher&)
// that adds a handler per command id; the command table decides when it can be chosen.
class CKalveraApp {
public:
    CKalveraApp();
    ~CKalveraApp();

    // Start-up: the recent files, the main window, the project named on the command line (arguments
    // without the program name) or an empty one. False when the named project cannot be opened.
    bool InitInstance(const QStringList& arguments);

    CKalveraDoc& Document() { return *doc_; }
    CMainFrame& MainFrame() { return *frame_; }
    FileCommands& Files() { return *files_; }
    CommandDispatcher& Dispatcher() { return dispatcher_; }
    QtUserInterface& Ui() { return *ui_; }

private:
    void UpdateFrame();
    void OnAppAbout();
    void OnHelpTopics();

    std::unique_ptr<CKalveraDoc> doc_;
    std::unique_ptr<QtUserInterface> ui_;
    CommandContext context_;
    CommandDispatcher dispatcher_;
    RecentFileList recent_;
    std::unique_ptr<FileCommands> files_;
    std::unique_ptr<DatabaseCommands> database_;
    std::unique_ptr<TableCommands> tables_;
    std::unique_ptr<ImportCommands> import_;
    std::unique_ptr<SettingsCommands> settings_;
    std::unique_ptr<OptimizeCommands> optimize_;
    std::unique_ptr<CMainFrame> frame_;
};

} // namespace kalvera
