#pragma once

#include "optimize/Explanation.h"

#include <string>
#include <vector>

namespace kalvera {

class Database;

// The standard deviations of the measured elements of each named blast, from its stdBlast record; zeros
// for a blast without one (its grades are then taken as exact).
std::vector<MeasuredSigmas> ReadBlastSigmas(Database& db, const std::vector<std::string>& names);

} // namespace kalvera
