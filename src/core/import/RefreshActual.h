#pragma once

#include <string>
#include <vector>

namespace kalvera {

class Database;
class UserInterface;

struct RefusedOutsideRow {
    std::string name;
    std::string reason; // the sentence naming the field
};

struct RefreshActualResult {
    bool done = false;                      // false when no data source was chosen or the user said No
    std::vector<std::string> refreshed;     // outside names written, in the order of the outside result
    std::vector<std::string> missing;       // outside names that have no local stockpile
    std::vector<RefusedOutsideRow> refused; // rows holding a value no door lets in, left unwritten
};

// The fixed read of the outside stockpile table: the four Actual stockpiles and nothing else.
extern const char* const kActualStockpilesQuery;

// "Refresh Actual": the user chooses a data source (ChooseDataSource of the port) and confirms 29113,
// which names the database and the connection string with its passwords masked. Each row of the outside
// table named "Actual 1" to "Actual 4" then replaces the first local stockpile of its name: Name,
// Source and Quantity, the analysis, and derived elements recomputed from the outside oxides (free lime
// 0); the local Cl stays. An outside Null keeps the local Source or Quantity and stores -1 for an
// element. A name without a local stockpile is listed in missing and the other rows are still written.
// A row whose Source is not valid UTF-8 or holds a control character, or whose number is no number,
// not finite, beyond a single field's range or a negative Quantity, is listed in refused with the
// reason, and its local stockpile is left as it is.
// The outside database is opened read-only and only read; the local writes are one transaction, so a
// failure (thrown as DatabaseError, the driver's diagnostics for the outside side) writes nothing.
RefreshActualResult RefreshActualStockpiles(Database& db, UserInterface& ui);

} // namespace kalvera
