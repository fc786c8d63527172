#pragma once

#include "optimize/ElementConstraints.h"
#include "optimize/OptimizationModel.h"

#include <string>
#include <vector>

namespace kalvera {

// What one run asks, as the optimizers take it: the stored parameter objects keep the project file's
// shape (mode codes, labels, parallel slot arrays, tonnage lines as text); these are decoded from them
// once, at the edge that starts the run.

// What every optimization asks first: the mode, the element optimized (nullopt in Maximize Tonnage when
// none is chosen), the target and the requested tonnage; elementLabel is the choice as the "Optimize:"
// list showed it, which the report names.
struct OptimizationObjective {
    OptimizationRequest request;
    std::string elementLabel;
    bool operator==(const OptimizationObjective&) const = default;
};

// Throws std::invalid_argument, naming the element as shown, when the mode needs an element to optimize
// and the request has none.
void RequireOptimizedElement(const OptimizationObjective& objective);

} // namespace kalvera
