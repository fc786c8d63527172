/*
 * Holds one fixed table that gives each command its prompt, its tooltip and the rule for when it
 * can be chosen. Find supplies the texts when the main window makes its actions, and IsEnabled
 * combines a command's rule with the current CommandState whenever enabling is refreshed. Nothing
 * here changes at run time, so the answers depend only on the id and the state passed in. A new
 * command needs a row here, or its action stays disabled.
 */
#include "app/CommandTable.h"

#include <array>

namespace kalvera {

namespace {

using enum Enabling;

// Each row holds the id, the prompt, the tooltip and the enabling rule. The array's size is
// deduced from the rows, so adding one needs no count to be updated. Ids should be unique, because
// a lookup stops at the first match. An empty tooltip means that the main window sets none. The
// recent file rows cover FileMru1 to FileMru1 + 3, so a longer list would need more rows before
// its further entries could be enabled.
constexpr std::array kCommands{
    CommandInfo{cmd::FileNew, "Create a new document", "New", Always},
    CommandInfo{cmd::FileOpen, "Open an existing document", "Open", Always},
    CommandInfo{cmd::FileSave, "Save the active document", "Save", Always},
    CommandInfo{cmd::FileSaveAs, "Save the active document with a new name", "Save As", Always},
    CommandInfo{cmd::FilePrint, "Print the active document", "Print", Always},
    CommandInfo{cmd::FilePrintPreview, "Display full pages", "Print Preview", Always},
    CommandInfo{cmd::FilePrintSetup, "Change the printer and printing options", "Print Setup", Always},
    CommandInfo{cmd::FileMru1, "Open this document", "", RecentFile},
    CommandInfo{cmd::FileMru1 + 1, "Open this document", "", RecentFile},
    CommandInfo{cmd::FileMru1 + 2, "Open this document", "", RecentFile},
    CommandInfo{cmd::FileMru1 + 3, "Open this document", "", RecentFile},
    CommandInfo{cmd::AppExit, "Quit the application; prompts to save documents", "Exit", Always},
    CommandInfo{cmd::EditUndo, "Undo the last action", "Undo", Never},
    CommandInfo{cmd::EditCut, "Cut the selection and put it on the Clipboard", "Cut", Never},
    CommandInfo{cmd::EditCopy, "Copy the selection and put it on the Clipboard", "Copy", Never},
    CommandInfo{cmd::EditPaste, "Insert Clipboard contents", "Paste", Never},
    CommandInfo{cmd::DatabaseCreate, "Create a new database for this project", "", CreateConnect},
    CommandInfo{cmd::DatabaseConnect, "Connect the project to an existing database", "", CreateConnect},
    CommandInfo{cmd::DatabaseStatus, "Display connected database information", "", Connected},
    CommandInfo{cmd::ViewBlasts, "View the records of table Blasts", "", Connected},
    CommandInfo{cmd::ViewAdditives, "View the records of table Additives", "", Connected},
    CommandInfo{cmd::ViewStockpiles, "View the records of table Stockpiles", "", Connected},
    CommandInfo{cmd::ViewCrude, "View the contents of table Crude", "", Connected},
    CommandInfo{cmd::ViewClinker, "View the contents of table Clinker", "", Connected},
    CommandInfo{cmd::ViewCoal, "View the contents of table Coal", "", Connected},
    CommandInfo{cmd::ModifyBlast, "Modify the Blast table", "", Connected},
    CommandInfo{cmd::ModifyAdditives, "Modify the contents of table Additives", "", Connected},
    CommandInfo{cmd::ModifyStockpiles, "Modify the contents of table Stockpiles", "", Connected},
    CommandInfo{cmd::ModifyCrude, "Modify the contents of table Crude", "", Connected},
    CommandInfo{cmd::ModifyClinker, "Modify the contents of table Clinker", "", Connected},
    CommandInfo{cmd::ModifyCoal, "Modify the contents of table Coal", "", Connected},
    CommandInfo{cmd::RestoreBlastBackup, "Restore backed up blast records", "", Connected},
    CommandInfo{cmd::RestoreStockpileBackup, "Restore backed up Stockpile records", "", Connected},
    CommandInfo{cmd::DeleteBlastBackup, "Permanently delete the records of the backup blast table", "",
                Connected},
    CommandInfo{cmd::DeleteStockpileBackup, "Permanently delete the records of the backup stockpile table",
                "", Connected},
    CommandInfo{cmd::ImportBlastText, "Import Blast data from an ASCII file", "", Import},
    CommandInfo{cmd::ImportBlastWorkbook, "Import from an Excel workbook", "", Import},
    CommandInfo{cmd::ImportStockpileText, "Import Stockpile data from an ASCII file", "", Import},
    CommandInfo{cmd::ImportStockpileWorkbook, "Import from an Excel workbook", "", Import},
    CommandInfo{cmd::ClinkerProcessParameters, "Set clinker process parameters", "", Settings},
    CommandInfo{cmd::ChemicalEquationParameters, "Set chemical equation parameters", "", Settings},
    CommandInfo{cmd::OptimizeBlasts, "Start a Blast Optimization session", "", Connected},
    CommandInfo{cmd::OptimizeStockpiles, "Start a Stockpile Optimization session", "", Connected},
    CommandInfo{cmd::OptimizeClinker, "", "", Connected},
    CommandInfo{cmd::AnalyseBlastCombinations, "Performs exhaustive analysis of blast combinations", "",
                Connected},
    CommandInfo{cmd::OptimizeCoal, "Start a Coal Optimization session", "", Connected},
    CommandInfo{cmd::ViewQuarryMap, "Show the blasts on a map of the quarry", "Quarry Map", Connected},
    CommandInfo{cmd::ViewToolbar, "Show or hide the toolbar", "Toggle ToolBar", Always},
    CommandInfo{cmd::ViewStatusBar, "Show or hide the status bar", "Toggle StatusBar", Always},
    CommandInfo{cmd::HelpFinder, "List Help topics", "Help Topics", Always},
    CommandInfo{cmd::Help, "Display help for current task or command", "Help", Always},
    CommandInfo{cmd::ContextHelp, "Display help for clicked on buttons, menus and windows", "Help", Always},
    CommandInfo{cmd::AppAbout, "Display program information, version number and copyright", "About", Always},
    CommandInfo{cmd::NextPane, "Switch to the next window pane", "Next Pane", Always},
    CommandInfo{cmd::PrevPane, "Switch back to the previous window pane", "Previous Pane", Always},
};

} // namespace

// The span views the static table, so it stays valid for the whole run and costs no copy.
std::span<const CommandInfo> CommandTable::All() {
    return kCommands;
}

// Searches row by row, so the order of the table does not matter to callers. The pointer refers to
// the static table: it may be kept, must not be deleted, and is null for an unknown id.
const CommandInfo* CommandTable::Find(int id) {
    for (const auto& c : kCommands) {
        if (c.id == id)
            return &c;
    }
    return nullptr;
}

bool CommandTable::IsEnabled(int id, const CommandState& state) {
    const CommandInfo* c = Find(id);
    // An unknown id counts as disabled, so a command that was never entered in the table cannot be
    // chosen from a menu or by its key.
    if (!c)
        return false;
    // The switch has no default branch, which lets a compiler warn when a new rule is added to the
    // enumeration but not handled here.
    switch (c->rule) {
    case Always:
    case CreateConnect:
    case Settings:
        // These three rules ignore the state: creating or connecting a database and changing the
        // settings stay available with or without a connection.
        return true;
    case Connected:
    case Import:
        // Importing needs an open database just as viewing and modifying tables do, so both rules
        // come down to the same flag.
        return state.connected;
    case RecentFile:
        // The distance from FileMru1 is the entry's position in the list, counted from 0. With two
        // recent files, FileMru1 + 1 is enabled because 1 < 2, while FileMru1 + 2 is not because 2
        // < 2 is false.
        return id - cmd::FileMru1 < state.recentFileCount;
    case Never:
        // Undo, Cut, Copy and Paste have this rule, so their menu items, buttons and shortcuts
        // stay inactive whatever the state.
        return false;
    }
    // Reached only if a rule holds a value outside the cases above; such a command is treated as
    // disabled.
    return false;
}

} // namespace kalvera
