#pragma once

#include "combine/CombinationAnalysis.h"
#include "optimize/CoordinateBox.h"

#include <string>
#include <utility>
#include <vector>

namespace kalvera {

class Database;
class UserInterface;

// What a write-back did; nothing was written when it was refused.
struct WriteBackResult {
    bool refused = false;
    int blastsReduced = 0;
    int blastsDeleted = 0;
};

// The working copy of one combination run (one opening of the dialog, one command): Blast and stdBlast
// copied into temporary tables of this connection, which no other connection sees or changes, so that
// two runs at once never share a copy. The tables carry the names temp-Blast and temp-stdBlast and so,
// on this connection, stand in front of the file's tables of those names: every reader of temp-Blast
// here (the source list, View Source) reads this copy. One copy per connection at a time.
//
// The copy lives as long as this object; the tables also go with the connection. Write-back applies
// only what the taken pairs took, to the live records, so that what other programs saved or imported
// meanwhile stands.
class WorkingCopy {
public:
    // Copies Blast and stdBlast as they stand at one moment; a copy left on the connection is replaced.
    explicit WorkingCopy(Database& db);
    ~WorkingCopy();
    WorkingCopy(const WorkingCopy&) = delete;
    WorkingCopy& operator=(const WorkingCopy&) = delete;

    // Takes the pair's tonnages out of the copy, first blast then second. A blast whose remainder is 0
    // or less is deleted; a blast that got 0 t keeps its quantity. Returns the names deleted.
    std::vector<std::string> Take(const CSuccessfulComb& pair);

    // True while pairs were taken that no write-back has applied.
    bool HasUnwrittenTakings() const;

    // "Update Blast Table": subtracts what the taken pairs took from the live Blast records in one write
    // transaction, after the save rule (a blast gone or holding less refuses the whole write-back with
    // its message) and after copying each touched blast to the backup tables; a blast left with 0.1 t or
    // less is deleted. Records nobody took from are not touched. The copy stays as it is for further
    // periods; what was written counts as written.
    WriteBackResult WriteBack(UserInterface& ui);

    // Drops the copy now, so that a failure can be told; the destructor does it otherwise and keeps
    // quiet about a failure (the connection drops the tables when it closes).
    void Close();

private:
    Database& db_;
    bool open_ = false;
    // Tonnes taken per blast since the last write-back, in the order first taken.
    std::vector<std::pair<std::string, double>> taken_;
};

// Empties the file's shared temp-Blast and temp-stdBlast tables, which no run uses any longer: the
// blast optimization's OK still clears what an older program may have left there.
void EmptyTempBlast(Database& db);

// The names of the source list from the connection's working copy, as the blast optimization lists the
// Blast table; `positiveOnly` keeps the blasts whose quantity is above 0 (the list made at opening).
std::vector<std::string> ListWorkingCopyNames(Database& db, bool filter, const CoordinateBox& box,
                                              bool positiveOnly);

// Each selected blast with its standard deviations from the connection's working copy, in the order
// given; names without a record in both of its tables go to `leftOut`.
std::vector<CombinationBlast> ReadCombinationBlasts(Database& db, const std::vector<std::string>& names,
                                                    std::vector<std::string>& leftOut);

} // namespace kalvera
