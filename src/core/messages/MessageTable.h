#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kalvera {

// Numbered texts of the program: message boxes, prompts, file-dialog titles and filters.
namespace msg {
inline constexpr int OpenProjectDatabaseTitle = 26500;
inline constexpr int OpenBlastFileTitle = 26502;
inline constexpr int ImportBlastWorkbookTitle = 26503;
inline constexpr int OpenStockpileFileTitle = 26504;
inline constexpr int BlastLayoutTitle = 27000;
inline constexpr int StockpileLayoutTitle = 27001;
inline constexpr int ProjectDatabaseFilter = 27500;
inline constexpr int BlastFileFilter = 27501;
inline constexpr int WorkbookFilter = 27502;
inline constexpr int StockpileFileFilter = 27503;
inline constexpr int OverwriteDatabaseLink = 28000;
inline constexpr int CannotOverwriteDatabase = 28001;
inline constexpr int ConfirmDeleteRecords = 28002;
inline constexpr int NoDataSource = 28500;
inline constexpr int CannotConnect = 28502;
inline constexpr int MissingValue = 28503;
inline constexpr int ClinkerMissingLoi = 28504;
inline constexpr int Imported = 29000;
inline constexpr int ConstraintAlreadySet = 29100;
inline constexpr int SolverInitFailed = 29101;
inline constexpr int ConstraintsNotProcessed = 29102;
inline constexpr int Unbounded = 29103;
inline constexpr int Infeasible = 29104;
inline constexpr int NoConstraintOnTarget = 29105;
inline constexpr int StockpileNamePrompt = 29107;
inline constexpr int SelectTwoSources = 29108;
inline constexpr int CrudeNamePrompt = 29109;
inline constexpr int ClinkerNamePrompt = 29110;
inline constexpr int SubtractQuantities = 29111;
inline constexpr int CoalNamePrompt = 29112;
inline constexpr int ReplaceActualStockpiles = 29113;
inline constexpr int Degenerate = 29114;
inline constexpr int CannotDeleteActual = 29200;
inline constexpr int SuccessfulCombinations = 29301;
inline constexpr int UpdateBlastTable = 29302;
// Our own: a combination analysis refused before it runs.
inline constexpr int CombinationTonnage = 29303;
inline constexpr int CombinationRankingElement = 29304;
// Our own: the combination dialog closing on pairs taken and not written back.
inline constexpr int CombinationNotWrittenBack = 29305;
// Our own: a save refused because its sources changed since the optimization.
inline constexpr int SourceHoldsLess = 29400;
inline constexpr int SourceGone = 29401;
// Refusals of a name or source before it is written, so the engine's raw text never reaches the user.
inline constexpr int NameEmpty = 30700;
inline constexpr int NameTooLong = 30701;
inline constexpr int NameControlCharacter = 30702;
inline constexpr int BlastNameTaken = 30703;
// Our own: a text or a number that no door lets in, and the workbook cells left at their defaults.
inline constexpr int TextNotUtf8 = 30710;
inline constexpr int NotANumber = 30711;
inline constexpr int NumberNotFinite = 30712;
inline constexpr int NumberBeyondSingle = 30713;
inline constexpr int NegativeTonnage = 30714;
inline constexpr int CellsLeftAtDefaults = 30715;
} // namespace msg

using MessageArgs = std::vector<std::string>;

// The text of a numbered message as stored; empty for an unknown number.
std::string_view MessageText(int id);

// Fills "%1", "%2" ... from args by number and each "%d" from the next unused argument in order;
// "%%" stays as it is (the texts never contain a literal percent sign otherwise).
std::string FormatText(std::string_view text, const MessageArgs& args);
std::string FormatMessage(int id, const MessageArgs& args = {});

} // namespace kalvera
