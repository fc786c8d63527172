#pragma once

#include "optimize/CheckSourcesHold.h"

#include <vector>

namespace kalvera {

class Database;

// What a save took from the blasts: the entries that left a blast reduced, and those that used one up.
struct BlastsTaken {
    int reduced = 0;
    int deleted = 0;
};

// The subtraction of a save whose takings passed CheckSourcesHold, inside its write transaction. Entry by
// entry in the order given, a blast taken from (more than kTakenTonnes) is backed up and then left with
// remainderOf(what it holds less what is taken), or deleted with its deviations when that is
// kRemainderKept or less; an entry whose blast is gone (used up by an earlier entry) is passed over.
// The blasts are read, backed up and written a few hundred to a statement.
BlastsTaken SubtractFromBlasts(Database& db, const std::vector<SourceTaking>& takings,
                               double (*remainderOf)(double) = nullptr);

} // namespace kalvera
