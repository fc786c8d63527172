/*
 * Carries everything one blast optimization is asked to do; blasts are held by name and read
 * later.
 */
#pragma once

#include "optimize/OptimizationRequests.h"

#include <string>
#include <vector>

namespace kalvera {

struct BlastOptimizationRequest {
    OptimizationObjective objective;
    ElementLimits limits;
    std::vector<std::string> blasts; // names, in selection order
    bool operator==(const BlastOptimizationRequest&) const = default;
};

} // namespace kalvera
