#pragma once

#include <cstdint>
#include <string>

namespace kalvera {

class Database;

// What the demo plant holds, for its callers to report.
struct DemoPlantSummary {
    int blasts = 0;
    int stockpiles = 0;
    int additives = 0;
    int crudes = 0;
    int clinkers = 0;
    int coals = 0;
};

// Fills a new, empty project database with a synthetic but plausible plant: a quarry of blasts on a
// mine grid grading from high-lime limestone to marl, with their standard deviations; stockpiles built
// from them; corrective additives; kiln feeds; clinkers; coals. The same seed gives the same plant.
DemoPlantSummary BuildDemoPlant(Database& db, std::uint32_t seed = 20261218);

// A new project database at `path` holding the demo plant, or nothing: it is built whole in a file
// beside `path` (path + ".building", left by an interrupted run and replaced by the next) and renamed
// into place. An existing file at `path` is replaced. False, with nothing changed, when that file is
// open in another program; engine failures are thrown, with `path` unchanged. On a server (a URI) the
// plant goes only into a database that holds no project tables, never replacing one, in one transaction.
bool CreateDemoPlantDatabase(const std::string& path, DemoPlantSummary* summary = nullptr,
                             std::uint32_t seed = 20261218);

} // namespace kalvera
