#pragma once

#include "chemistry/Elements.h"
#include "optimize/SavePrompt.h"

#include <array>
#include <string>
#include <vector>

namespace kalvera {

class Database;
class UserInterface;

// What the stockpile results dialog saves: the selected entries in column order (stockpiles, then
// additives), the tonnes taken per column and the product composition.
struct CrudeSaveInput {
    std::vector<std::string> stockpileEntries;
    std::vector<std::string> additiveEntries;
    std::vector<double> tonnes;
    std::array<double, kElementCount> composition{};
};

struct CrudeSaveResult : RecordSaveResult {
    int stockpilesReduced = 0;
    int stockpilesDeleted = 0;
};

// "Crude..." of the stockpile results dialog: asks the name (29109) and whether to subtract (29111), then
// appends the Crude record (its quantity includes the additives) and, on Yes, backs up every stockpile
// taken from into backup-Stockpile and reduces it, or deletes it when 0.1 t or less is left; additives
// are never changed. All in one transaction, and on Yes every stockpile must still hold what is taken
// from it, or nothing is written. Cancel in the name prompt abandons the save.
CrudeSaveResult SaveCrude(Database& db, UserInterface& ui, const CrudeSaveInput& input);

} // namespace kalvera
