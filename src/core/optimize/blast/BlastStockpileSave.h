#pragma once

#include "chemistry/Elements.h"
#include "optimize/CheckSourcesHold.h"
#include "optimize/SavePrompt.h"

#include <array>
#include <string>
#include <vector>

namespace kalvera {

class Database;
class UserInterface;

// What the blast results dialog saves: the selected blasts in selection order with the tonnes taken
// from each (0 for a blast the blend does not use) and the blend composition.
struct BlastStockpileInput {
    std::vector<std::string> blasts;
    std::vector<double> tonnes;
    std::array<double, kElementCount> composition{};
};

struct BlastStockpileSaveResult : RecordSaveResult {
    int blastsReduced = 0;
    int blastsDeleted = 0;
};

// "Stockpile" of the blast results dialog: asks the name (29107) and whether to subtract (29111), then
// appends the Stockpile record and, on Yes, backs up and reduces or deletes every blast taken from, all
// in one transaction. On Yes every blast taken from must still hold its tonnes (CheckSourcesHold),
// otherwise the save is refused with a message and writes nothing. Cancel in the name prompt, or a name
// the table cannot take (refused with its message), saves nothing and asks nothing more. A database
// failure is thrown with nothing written.
BlastStockpileSaveResult SaveBlastStockpile(Database& db, UserInterface& ui,
                                            const BlastStockpileInput& input);

} // namespace kalvera
