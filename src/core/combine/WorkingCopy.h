#pragma once

#include "combine/CombinationAnalysis.h"
#include "optimize/CoordinateBox.h"

#include <string>
#include <vector>

namespace kalvera {

class Database;

// The combination analysis plans period after period on a copy of the blast tables (temp-Blast with
// temp-stdBlast), so that Blast is changed only when the planner writes the copy back. Each operation
// is one transaction: a failure half-way leaves the tables as they were.

// Replaces the working copy by every record of Blast, then of stdBlast, in stored order.
void FillWorkingCopy(Database& db);
// Drops the working copy (its standard deviations go with it through the cascading relation).
void EmptyTempBlast(Database& db);
// Replaces Blast and stdBlast by the working copy.
void WriteBackWorkingCopy(Database& db);

// The names of the source list, as the blast optimization lists the Blast table; `positiveOnly` keeps
// the blasts whose quantity is above 0 (the list made at opening).
std::vector<std::string> ListWorkingCopyNames(Database& db, bool filter, const CoordinateBox& box,
                                              bool positiveOnly);

// Each selected blast with its standard deviations, in the order given; names without a record in both
// tables of the working copy go to `leftOut`.
std::vector<CombinationBlast> ReadCombinationBlasts(Database& db, const std::vector<std::string>& names,
                                                    std::vector<std::string>& leftOut);

// Takes the pair's tonnages out of the working copy, first blast then second. A blast whose remainder is 0
// or less is deleted; a blast that got 0 t keeps its quantity. Returns the names deleted.
std::vector<std::string> TakeCombination(Database& db, const CSuccessfulComb& pair);

} // namespace kalvera
