#pragma once

#include "optimize/SavePrompt.h"
#include "optimize/coal/CoalOptimization.h"

#include <string>
#include <vector>

namespace kalvera {

class Database;
class UserInterface;

struct CoalSaveInput {
    std::vector<std::string> names; // the selected coals, in column order
    std::vector<double> tonnes;     // taken per coal
    CoalMixValues composition{};
};

struct CoalSaveResult : RecordSaveResult {
    int coalsReduced = 0;
    int coalsDeleted = 0;
};

// "Save" of the coal results dialog: asks the name (29112) and whether to subtract (29111), appends the
// Coal record (its Cl keeps the table default) and, on Yes, reduces each coal taken from, or deletes it
// when 0.1 t or less is left; coal has no backup table. One transaction, and on Yes every coal must still
// hold what is taken from it, or nothing is written. Cancel in the name prompt abandons the save.
CoalSaveResult SaveCoalMix(Database& db, UserInterface& ui, const CoalSaveInput& input);

} // namespace kalvera
