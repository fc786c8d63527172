#pragma once

#include "app/CommandContext.h"

#include <QString>

#include <functional>

namespace kalvera {

class CommandDispatcher;
class RecentFileList;

// The File menu: new, open, save and save as of the project file, the recent files, the save prompt,
// and the printing of the view.
class FileCommands {
public:
    FileCommands(CommandContext& context, RecentFileList& recent);

    void Register(CommandDispatcher& dispatcher);

    // Each asks to save a modified project first; false when that was cancelled or the step failed.
    bool OnFileNew();
    void OnFileOpen();
    bool OpenDocumentFile(const QString& path);
    bool OnFileSave();
    bool OnFileSaveAs();
    // Asks whether to save a modified project; false when the user cancels or the save fails.
    bool SaveModified();

    // The project's name for the title bar.
    QString Title() const;
    const QString& PathName() const { return path_; }

    // The title or the recent files changed.
    std::function<void()> changed;

private:
    bool DoSave(const QString& path);
    void OpenRecent(int index);
    void OnFilePrint();
    void OnFilePrintPreview();
    void OnFilePrintSetup();
    void Changed() const;

    CommandContext& ctx_;
    RecentFileList& recent_;
    QString path_;
};

} // namespace kalvera
