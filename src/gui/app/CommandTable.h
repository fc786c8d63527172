#pragma once

#include <span>
#include <string_view>

namespace kalvera {

// Command ids of the menus, the toolbar and the accelerators.
namespace cmd {
inline constexpr int FileNew = 57600;
inline constexpr int FileOpen = 57601;
inline constexpr int FileSave = 57603;
inline constexpr int FileSaveAs = 57604;
inline constexpr int FilePrintSetup = 57606;
inline constexpr int FilePrint = 57607;
inline constexpr int FilePrintPreview = 57609;
inline constexpr int FileMru1 = 57616; // the recent files are FileMru1 .. FileMru1 + 3
inline constexpr int AppExit = 57665;
inline constexpr int EditCopy = 57634;
inline constexpr int EditCut = 57635;
inline constexpr int EditPaste = 57637;
inline constexpr int EditUndo = 57643;
inline constexpr int AppAbout = 57664;
inline constexpr int HelpFinder = 57667;
inline constexpr int ContextHelp = 57669;
inline constexpr int Help = 57670;
inline constexpr int NextPane = 57680;
inline constexpr int PrevPane = 57681;
inline constexpr int ViewToolbar = 59392;
inline constexpr int ViewStatusBar = 59393;

inline constexpr int DatabaseCreate = 32771;
inline constexpr int DatabaseStatus = 32772;
inline constexpr int DatabaseConnect = 32774;
inline constexpr int ViewBlasts = 32775;
inline constexpr int ViewAdditives = 32777;
inline constexpr int ViewStockpiles = 32784;
inline constexpr int ViewCrude = 32799;
inline constexpr int ViewClinker = 32801;
inline constexpr int ViewCoal = 32797;
inline constexpr int ModifyBlast = 32787;
inline constexpr int ModifyAdditives = 32778;
inline constexpr int ModifyStockpiles = 32785;
inline constexpr int ModifyCrude = 32800;
inline constexpr int ModifyClinker = 32802;
inline constexpr int ModifyCoal = 32798;
inline constexpr int RestoreBlastBackup = 32804;
inline constexpr int RestoreStockpileBackup = 32805;
inline constexpr int DeleteBlastBackup = 32806;
inline constexpr int DeleteStockpileBackup = 32807;
inline constexpr int ImportBlastText = 32773;
inline constexpr int ImportBlastWorkbook = 32782;
inline constexpr int ImportStockpileText = 32794;
inline constexpr int ImportStockpileWorkbook = 32795;
inline constexpr int ClinkerProcessParameters = 32776;
inline constexpr int ChemicalEquationParameters = 32808;
inline constexpr int OptimizeBlasts = 32783;
inline constexpr int OptimizeStockpiles = 32786;
inline constexpr int OptimizeClinker = 32791;
inline constexpr int AnalyseBlastCombinations = 32796;
inline constexpr int OptimizeCoal = 32803;
inline constexpr int ViewQuarryMap = 32820;
} // namespace cmd

inline constexpr int kRecentFileCount = 4;

// Which state a command needs before it can be chosen.
enum class Enabling {
    Always,
    Connected,     // needs an open project database
    Import,        // the four imports: connected as well, with a rule of their own
    CreateConnect, // Database Create and Connect: always
    Settings,      // the two settings commands: always
    RecentFile,    // a recent-file entry that holds a file
    Never,         // Edit commands: there is nothing to edit in the main window
};

struct CommandInfo {
    int id;
    std::string_view prompt;  // status-bar text while the pointer is over the command
    std::string_view tooltip; // toolbar tooltip; empty when the command has none
    Enabling rule;
};

// What the enabling rules look at.
struct CommandState {
    bool connected = false;
    int recentFileCount = 0;
};

// The one place that decides which commands can be chosen; the menus, the toolbar and the accelerators
// all ask it.
class CommandTable {
public:
    static std::span<const CommandInfo> All();
    // nullptr for an id that is not a command.
    static const CommandInfo* Find(int id);
    static bool IsEnabled(int id, const CommandState& state);
};

} // namespace kalvera
