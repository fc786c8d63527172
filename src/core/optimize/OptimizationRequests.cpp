/*
 * Stops a run whose request names no element to optimize, unless it maximizes tonnage, which needs
 * none.
 */
#include "optimize/OptimizationRequests.h"

#include <stdexcept>

namespace kalvera {

void RequireOptimizedElement(const OptimizationObjective& objective) {
    if (!objective.request.element && objective.request.mode != OptimizationMode::MaximizeTonnage)
        throw std::invalid_argument("unknown element to optimize \"" + objective.elementLabel + "\"");
}

} // namespace kalvera
