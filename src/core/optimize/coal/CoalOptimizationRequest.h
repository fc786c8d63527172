#pragma once

#include "optimize/OptimizationRequests.h"

#include <string>
#include <vector>

namespace kalvera {

// The coal list's elements: the coal's own figures, then the chemistry of its ash (see CoalOptimization.h);
// limits and the element optimized are positions in that list.
struct CoalOptimizationRequest {
    OptimizationObjective objective;
    ElementLimits limits;
    std::vector<std::string> coals; // names, in selection order
    bool operator==(const CoalOptimizationRequest&) const = default;
};

} // namespace kalvera
