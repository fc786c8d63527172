#pragma once

#include "chemistry/Elements.h"
#include "database/Variant.h"
#include "optimize/CoordinateBox.h"
#include "optimize/ModeFields.h"
#include "optimize/SelectionRestore.h"
#include "optimize/blast/BlastOptimization.h"
#include "optimize/blast/COptimizationParameters.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace kalvera {

class Database;

// The rules of the "Optimize Blasts" dialog that need no window: the Qt dialog and the command line
// both go through these.

// Reads each blast by exact name, in the order given. A name that is no longer in the Blast table gives
// a record with an empty name, quantity 0 and every value 0, so that positions stay those of the names.
std::vector<BLAST> ReadSelectedBlasts(Database& db, const std::vector<std::string>& names);

struct BoundQuery {
    std::string sql;
    std::vector<Variant> values;
};
// The names (and quantities) of a blast table's source list ordered by name; with the filter on only those
// inside the box, bounds included. The bounds are bound values, so that no number is ever formatted into
// the query text. The combination analysis lists its working copy (temp-Blast) the same way.
BoundQuery BlastNameQuery(bool filter, const CoordinateBox& box, std::string_view table = "Blast");
std::vector<std::string> ListBlastNames(Database& db, bool filter, const CoordinateBox& box);
long CountBlasts(Database& db);

// "Blasts", or "Blasts (filtered)" when the list holds fewer names than the table has records.
std::string BlastListLabel(size_t listed, long tableCount);

// The running total of the selected blasts. Unlike a blend it weighs a missing value (-1) in like any
// other: it is a quick look at the selection, not a result.
struct RunningTotal {
    double quantity = 0.0;
    std::array<double, kElementCount> values{};
};
RunningTotal ComputeRunningTotal(const std::vector<BLAST>& blasts);
// "Quantity %.2lf; Titration %.2f; ..." or empty with no blast selected.
std::string RunningTotalText(const std::vector<BLAST>& blasts);

// The box around every blast; 1e39 / -1e39 when the table is empty.
CoordinateBox BlastExtents(Database& db);

// What "Optimize" reads from the dialog; it goes into the parameter object before anything is checked.
struct BlastOptimizeFields {
    int modeListPosition = 1;
    std::string element;
    double target = 0.0;
    double tonnage = 0.0;
    std::vector<std::string> selected; // in list order
};
void StoreOptimizeFields(const BlastOptimizeFields& fields, COptimizationParameters& parameters);

// One press of "Optimize" on the request: reads the selected blasts, builds, writes P1 to the debug
// file (when a path is given), solves and reports.
struct BlastOptimizeOutcome {
    std::vector<BLAST> blasts; // as read, in selection order
    BlastOptimizationRun run;
};
BlastOptimizeOutcome RunBlastOptimization(Database& db, const BlastOptimizationRequest& request,
                                          const std::vector<std::string>& constraintLines,
                                          const std::string& debugFilePath);
// Its first half, all of it that touches the database: run.result.message is set when there is nothing
// to solve (fewer than two blasts). The dialog solves the blasts read off its own thread.
BlastOptimizeOutcome ReadBlastsToOptimize(Database& db, const std::vector<std::string>& selected);

} // namespace kalvera
