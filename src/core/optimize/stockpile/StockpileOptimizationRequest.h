#pragma once

#include "optimize/OptimizationRequests.h"
#include "optimize/TonnageConstraintList.h"

#include <string>
#include <vector>

namespace kalvera {

// Constraints on the product and on what is left in the stockpiles; tonnage lines bound what is taken
// of a stockpile, several lines on one stockpile all holding.
struct StockpileOptimizationRequest {
    OptimizationObjective objective;
    ElementLimits product;
    ElementLimits left;
    std::vector<TonnageLine> tonnageLines; // in the order added
    std::vector<std::string> stockpiles;   // list entries ("[Name]='...'"), in list order
    std::vector<std::string> additives;
    bool operator==(const StockpileOptimizationRequest&) const = default;
};

} // namespace kalvera
