#pragma once

#include "app/CommandTable.h"

#include <QMainWindow>
#include <QStringList>

#include <functional>
#include <map>

class QAction;
class QLabel;
class QMenu;
class QToolBar;

namespace kalvera {

class CommandDispatcher;
class CKalveraView;
class LockKeyPanes;

// The main window: the menus, the toolbar and the status bar, all made of one QAction per command id.
// What a command does is the dispatcher's business; whether it can be chosen is the command table's.
class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    using StateProvider = std::function<CommandState()>;

    CMainFrame(CommandDispatcher& dispatcher, StateProvider state, QWidget* parent = nullptr);
    ~CMainFrame() override;

    // nullptr for an id without an action.
    QAction* Action(int id) const;
    CKalveraView* View() const { return view_; }
    LockKeyPanes* LockPanes() const { return lockPanes_; }

    // Applies the command table to every action; called after each command and when a menu opens.
    void UpdateCommandUI();
    void SetRecentFiles(const QStringList& files);
    // "Kalvera - <project name>", with the modified mark.
    void SetDocumentTitle(const QString& projectName, bool modified);

    // Asked before the window closes; false keeps it open (the save prompt was cancelled).
    std::function<bool()> canClose;
    // A project file dropped on the window.
    std::function<void(const QString& path)> fileDropped;

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QAction* MakeAction(int id, const QString& text);
    QMenu* AddMenu(QMenu* parent, const QString& title, const char* objectName);
    void BuildMenus();
    void BuildToolBar();
    void BuildStatusBar();

    CommandDispatcher& dispatcher_;
    StateProvider state_;
    std::map<int, QAction*> actions_;
    QStringList recentFiles_;
    QMenu* fileMenu_ = nullptr;
    QAction* recentPlaceholder_ = nullptr;
    QAction* recentSeparator_ = nullptr;
    QToolBar* toolBar_ = nullptr;
    CKalveraView* view_ = nullptr;
    LockKeyPanes* lockPanes_ = nullptr;
};

} // namespace kalvera
