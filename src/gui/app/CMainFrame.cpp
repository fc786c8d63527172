/*
 * Builds the menus, toolbar and status bar around a map from command id to QAction, so a command's
 * menu item and button share one text, shortcut and enabled state. Triggering an action sends its
 * id to the dispatcher, while UpdateCommandUI asks the command table, with a fresh state from the
 * provider, what may be chosen. The menus have to be built first, because the toolbar, the status
 * bar and the recent file list look up actions made there. Closing and dropping files are passed
 * on to callbacks the owner may set.
 */
#include "app/CMainFrame.h"

#include "app/CKalveraView.h"
#include "app/CommandDispatcher.h"
#include "app/KeyboardLocks.h"
#include "app/Pictures.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QStatusBar>
#include <QToolBar>

namespace kalvera {

namespace {

// The length is passed explicitly because a string_view need not end in a null character.
QString Qs(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

QList<QKeySequence> Keys(std::initializer_list<const char*> keys) {
    QList<QKeySequence> out;
    for (const char* k : keys)
        out << QKeySequence(QString::fromLatin1(k));
    return out;
}

// Menu items that are a command: text and command id; an id of 0 is a separator.
struct Item {
    // Null for a separator, whose text is not read.
    const char* text;
    int id;
};

} // namespace

CMainFrame::CMainFrame(CommandDispatcher& dispatcher, StateProvider state, QWidget* parent)
    : QMainWindow(parent), dispatcher_(dispatcher), state_(std::move(state)) {
    setObjectName(QStringLiteral("mainFrame"));
    setWindowIcon(ApplicationIcon());
    setAcceptDrops(true);
    view_ = new CKalveraView(this);
    setCentralWidget(view_);
    // The order matters: BuildToolBar and BuildStatusBar dereference actions that BuildMenus
    // creates, and SetRecentFiles needs the placeholder and the recent file actions.
    BuildMenus();
    BuildToolBar();
    BuildStatusBar();
    SetRecentFiles({});
    UpdateCommandUI();
}

CMainFrame::~CMainFrame() = default;

// Looks up without creating an entry. The Build methods use the result unchecked, so an id has to
// go through MakeAction before they ask for it.
QAction* CMainFrame::Action(int id) const {
    const auto it = actions_.find(id);
    return it == actions_.end() ? nullptr : it->second;
}

// Creates the action for a command id, owned by the window, and enters it in actions_. Call it
// once per id: a second call would replace the map entry, and the earlier action would no longer
// be reached by UpdateCommandUI. To show a command in a second place, add the existing action
// there, as the toolbar does.
QAction* CMainFrame::MakeAction(int id, const QString& text) {
    auto* action = new QAction(text, this);
    action->setObjectName(QStringLiteral("command%1").arg(id));
    action->setData(id);
    // An id missing from the command table still gets an action, but one without prompt texts, and
    // UpdateCommandUI keeps it disabled.
    if (const CommandInfo* info = CommandTable::Find(id)) {
        action->setStatusTip(Qs(info->prompt));
        // Context help (Shift+F1, the toolbar's arrow) explains a button with its prompt.
        action->setWhatsThis(Qs(info->prompt));
        // With no tooltip of its own, an action falls back on one that Qt derives from its text.
        if (!info->tooltip.empty())
            action->setToolTip(Qs(info->tooltip));
    }
    // The id is captured by value, so the connection does not depend on the caller's variables.
    // The handler is looked up when the action fires, which lets handlers be registered after the
    // window is built.
    connect(action, &QAction::triggered, this, [this, id] { dispatcher_.Run(id); });
    actions_[id] = action;
    return action;
}

// A null parent puts the menu on the menu bar; otherwise it becomes a submenu of the parent.
QMenu* CMainFrame::AddMenu(QMenu* parent, const QString& title, const char* objectName) {
    QMenu* menu = parent ? parent->addMenu(title) : menuBar()->addMenu(title);
    menu->setObjectName(QLatin1String(objectName));
    // Enabling is re-evaluated whenever a menu opens, as well as after every command.
    connect(menu, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandUI);
    return menu;
}

void CMainFrame::BuildMenus() {
    // Turns a list of items into actions in the order given. Each command passes through
    // MakeAction here, so an id may appear in only one of these lists.
    auto fill = [this](QMenu* menu, std::initializer_list<Item> items) {
        for (const Item& item : items) {
            if (item.id == 0)
                menu->addSeparator();
            else
                menu->addAction(MakeAction(item.id, QString::fromLatin1(item.text)));
        }
    };

    fileMenu_ = AddMenu(nullptr, QStringLiteral("&File"), "fileMenu");
    fill(fileMenu_, {{"&New", cmd::FileNew},
                     {"&Open...", cmd::FileOpen},
                     {"&Save", cmd::FileSave},
                     {"Save &As...", cmd::FileSaveAs},
                     {nullptr, 0},
                     {"&Print...", cmd::FilePrint},
                     {"Print Pre&view", cmd::FilePrintPreview},
                     {"P&rint Setup...", cmd::FilePrintSetup}});
    recentSeparator_ = fileMenu_->addSeparator();
    // Shown, disabled, while the list is empty.
    recentPlaceholder_ = fileMenu_->addAction(QStringLiteral("Recent File"));
    recentPlaceholder_->setEnabled(false);
    // The recent file commands use consecutive ids starting at FileMru1. Their actions start
    // without text, and SetRecentFiles later names, shows or hides them by position.
    for (int i = 0; i < kRecentFileCount; ++i)
        fileMenu_->addAction(MakeAction(cmd::FileMru1 + i, QString()));
    fileMenu_->addSeparator();
    fill(fileMenu_, {{"E&xit", cmd::AppExit}});
    // Shortcuts are set only after the menu is filled, since Action returns null for an id that
    // has no action yet.
    Action(cmd::FileNew)->setShortcut(QKeySequence(QStringLiteral("Ctrl+N")));
    Action(cmd::FileOpen)->setShortcut(QKeySequence(QStringLiteral("Ctrl+O")));
    Action(cmd::FileSave)->setShortcut(QKeySequence(QStringLiteral("Ctrl+S")));
    Action(cmd::FilePrint)->setShortcut(QKeySequence(QStringLiteral("Ctrl+P")));
    // The platform's quit keys; a platform without key bindings (no desktop theme) gets the usual Ctrl+Q.
    QList<QKeySequence> quit = QKeySequence::keyBindings(QKeySequence::Quit);
    if (quit.isEmpty())
        quit << QKeySequence(Qt::CTRL | Qt::Key_Q);
    Action(cmd::AppExit)->setShortcuts(quit);

    QMenu* edit = AddMenu(nullptr, QStringLiteral("&Edit"), "editMenu");
    fill(edit, {{"&Undo", cmd::EditUndo},
                {nullptr, 0},
                {"Cu&t", cmd::EditCut},
                {"&Copy", cmd::EditCopy},
                {"&Paste", cmd::EditPaste}});
    // The first key of each list is the primary one, which the menu displays; the second works as
    // an alternative.
    Action(cmd::EditUndo)->setShortcuts(Keys({"Ctrl+Z", "Alt+Backspace"}));
    Action(cmd::EditCut)->setShortcuts(Keys({"Ctrl+X", "Shift+Del"}));
    Action(cmd::EditCopy)->setShortcuts(Keys({"Ctrl+C", "Ctrl+Ins"}));
    Action(cmd::EditPaste)->setShortcuts(Keys({"Ctrl+V", "Shift+Ins"}));

    QMenu* database = AddMenu(nullptr, QStringLiteral("&Database"), "databaseMenu");
    fill(database, {{"&Create", cmd::DatabaseCreate},
                    {"C&onnect", cmd::DatabaseConnect},
                    {"&Status", cmd::DatabaseStatus}});
    fill(AddMenu(database, QStringLiteral("&View Table"), "viewTableMenu"),
         {{"&Blasts", cmd::ViewBlasts},
          {"&Additives", cmd::ViewAdditives},
          {"&Stockpiles", cmd::ViewStockpiles},
          {"&Crude", cmd::ViewCrude},
          {"C&linker", cmd::ViewClinker},
          {"C&oal", cmd::ViewCoal}});
    fill(AddMenu(database, QStringLiteral("&Modify Table"), "modifyTableMenu"),
         {{"&Blast", cmd::ModifyBlast},
          {"&Additives", cmd::ModifyAdditives},
          {"&Stockpiles", cmd::ModifyStockpiles},
          {"&Crude", cmd::ModifyCrude},
          {"C&linker", cmd::ModifyClinker},
          {"C&oal", cmd::ModifyCoal}});
    fill(AddMenu(database, QStringLiteral("&Restore Backup"), "restoreBackupMenu"),
         {{"From &Blast backup", cmd::RestoreBlastBackup},
          {"From &Stockpile backup", cmd::RestoreStockpileBackup},
          {nullptr, 0},
          {"&Delete Blast backup table", cmd::DeleteBlastBackup},
          {"D&elete Stockpile backup table", cmd::DeleteStockpileBackup}});

    QMenu* import = AddMenu(nullptr, QStringLiteral("&Import"), "importMenu");
    fill(AddMenu(import, QStringLiteral("&Blast data"), "importBlastMenu"),
         {{"From &ASCII file", cmd::ImportBlastText}, {"From an &Excel Workbook", cmd::ImportBlastWorkbook}});
    fill(AddMenu(import, QStringLiteral("&Stockpile data"), "importStockpileMenu"),
         {{"From &ASCII File", cmd::ImportStockpileText},
          {"From an &Excel Workbook", cmd::ImportStockpileWorkbook}});

    fill(AddMenu(nullptr, QStringLiteral("&Settings"), "settingsMenu"),
         {{"&Clinker Process Parameters", cmd::ClinkerProcessParameters},
          {"Chemical &Equation Parameters", cmd::ChemicalEquationParameters}});

    fill(AddMenu(nullptr, QStringLiteral("&Optimize"), "optimizeMenu"),
         {{"&Blasts", cmd::OptimizeBlasts},
          {"&Stockpiles", cmd::OptimizeStockpiles},
          {"&Clinker", cmd::OptimizeClinker},
          {"&Analyse Blast Combinations", cmd::AnalyseBlastCombinations},
          {"C&oal", cmd::OptimizeCoal}});

    QMenu* viewMenu = AddMenu(nullptr, QStringLiteral("&View"), "viewMenu");
    fill(viewMenu, {{"&Toolbar", cmd::ViewToolbar},
                    {"&Status Bar", cmd::ViewStatusBar},
                    {nullptr, 0},
                    {"&Quarry Map", cmd::ViewQuarryMap}});
    // Made checkable before the toolbar and status bar are built, because those connect to
    // toggled, which only a checkable action emits.
    Action(cmd::ViewToolbar)->setCheckable(true);
    Action(cmd::ViewStatusBar)->setCheckable(true);

    fill(AddMenu(nullptr, QStringLiteral("&Help"), "helpMenu"),
         {{"&Help Topics", cmd::HelpFinder}, {nullptr, 0}, {"&About Kalvera...", cmd::AppAbout}});

    // Commands reached by their keys only.
    for (int id : {cmd::Help, cmd::ContextHelp, cmd::NextPane, cmd::PrevPane})
        addAction(MakeAction(id, QString()));
    // A shortcut works only while its action belongs to a widget, so these four, which are in no
    // menu, were added to the window itself.
    Action(cmd::Help)->setShortcut(QKeySequence(Qt::Key_F1));
    Action(cmd::ContextHelp)->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F1));
    Action(cmd::NextPane)->setShortcut(QKeySequence(Qt::Key_F6));
    Action(cmd::PrevPane)->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F6));
}

void CMainFrame::BuildToolBar() {
    toolBar_ = addToolBar(QStringLiteral("Standard"));
    toolBar_->setObjectName(QStringLiteral("mainToolBar"));
    toolBar_->setIconSize(QSize(16, 16));
    toolBar_->setMovable(true);
    toolBar_->setFloatable(true);
    toolBar_->setAllowedAreas(Qt::AllToolBarAreas);
    // A 0 stands for a separator. The ids must already have a menu action, since the button reuses
    // that action and only adds an icon to it.
    const int buttons[] = {cmd::FileNew,   cmd::FileOpen,
                           cmd::FileSave,  0,
                           cmd::EditCut,   cmd::EditCopy,
                           cmd::EditPaste, 0,
                           cmd::FilePrint, 0,
                           cmd::AppAbout,  cmd::ContextHelp};
    for (int id : buttons) {
        if (id == 0) {
            toolBar_->addSeparator();
            continue;
        }
        QAction* action = Action(id);
        action->setIcon(ToolbarIcon(id));
        toolBar_->addAction(action);
    }
    QAction* toggle = Action(cmd::ViewToolbar);
    // The tick and the toolbar follow each other, so hiding the bar by some other route also
    // clears the menu tick. This does not loop, because setting a state that already holds emits
    // no further signal.
    connect(toolBar_, &QToolBar::visibilityChanged, toggle, &QAction::setChecked);
    connect(toggle, &QAction::toggled, toolBar_, &QToolBar::setVisible);
    toggle->setChecked(true);
}

void CMainFrame::BuildStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("statusBar"));
    // A normal widget: a command's prompt shown as a temporary message covers it and it comes back after.
    auto* idle = new QLabel(QStringLiteral("For Help, press F1"), bar);
    idle->setObjectName(QStringLiteral("idleText"));
    bar->addWidget(idle, 1);
    lockPanes_ = new LockKeyPanes(bar);
    QAction* toggle = Action(cmd::ViewStatusBar);
    // Ticked before the connection is made, so this first change does not call setVisible on the
    // bar.
    toggle->setChecked(true);
    connect(toggle, &QAction::toggled, bar, &QStatusBar::setVisible);
}

void CMainFrame::UpdateCommandUI() {
    // Without a provider a default CommandState is used. The state is fetched once, so all actions
    // are judged by the same snapshot.
    const CommandState state = state_ ? state_() : CommandState{};
    for (auto& [id, action] : actions_)
        action->setEnabled(CommandTable::IsEnabled(id, state));
}

// Maps the list onto the fixed recent file actions: entry i goes to id FileMru1 + i, surplus
// entries get no action, and unused actions are hidden.
void CMainFrame::SetRecentFiles(const QStringList& files) {
    recentFiles_ = files;
    for (int i = 0; i < kRecentFileCount; ++i) {
        QAction* action = Action(cmd::FileMru1 + i);
        const bool used = i < files.size();
        action->setVisible(used);
        if (used) {
            // Relative to the working folder where that is shorter, as file lists usually show it.
            QString shown = QDir::current().relativeFilePath(files[i]);
            // A path that climbs out of the working folder is shown in full instead.
            if (shown.startsWith(QStringLiteral("..")))
                shown = QDir::toNativeSeparators(files[i]);
            // A single ampersand would be taken as a mnemonic mark, so it is doubled before the
            // menu's own mark is put in front. The first file, R&D.kvr in the working folder,
            // becomes "&1 R&&D.kvr" and is displayed as "1 R&D.kvr".
            shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
            // The file name is inserted last, so a percent sign followed by a digit in it is not
            // taken for a placeholder.
            action->setText(QStringLiteral("&%1 %2").arg(i + 1).arg(shown));
        }
    }
    recentPlaceholder_->setVisible(files.isEmpty());
    // The recent file rule depends on the number of files, so enabling is worked out again. That
    // number comes from the state provider, not from the list passed in.
    UpdateCommandUI();
}

void CMainFrame::SetDocumentTitle(const QString& projectName, bool modified) {
    // Qt replaces [*] with its modified mark while setWindowModified is true and removes it
    // otherwise; without the placeholder the mark could not be shown.
    setWindowTitle(QStringLiteral("Kalvera - %1[*]").arg(projectName));
    setWindowModified(modified);
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // With no callback set the window closes without asking.
    if (canClose && !canClose()) {
        event->ignore();
        return;
    }
    event->accept();
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
    // Only the presence of URLs is checked here; whether one of them is a local file is decided at
    // the drop.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event) {
    // One document at a time: the first local file is opened.
    for (const QUrl& url : event->mimeData()->urls()) {
        // Web addresses and other non-local URLs are passed over. If none is local, the drop is
        // not accepted and nothing is opened.
        if (url.isLocalFile()) {
            event->acceptProposedAction();
            if (fileDropped)
                fileDropped(url.toLocalFile());
            return;
        }
    }
}

} // namespace kalvera
