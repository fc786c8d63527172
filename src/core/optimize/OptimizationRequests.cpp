#include "optimize/OptimizationRequests.h"

#include <stdexcept>

namespace kalvera {

ElementConstraints SlotsOf(const ElementLimits& limits, size_t count) {
    ElementConstraints slots(count);
    for (const ElementLimit& limit : limits) {
        const auto e = static_cast<size_t>(limit.element);
        if (limit.element < 0 || e >= count)
            throw std::invalid_argument("a constraint on list position " + std::to_string(limit.element) +
                                        " of a list of " + std::to_string(count));
        slots.set[e] = 1;
        slots.min[e] = limit.min;
        slots.max[e] = limit.max;
        slots.label[e] = limit.label;
    }
    return slots;
}

ElementLimits LimitsOf(const ElementConstraints& constraints) {
    ElementLimits limits;
    for (size_t e = 0; e < constraints.Count(); ++e)
        if (constraints.IsSet(e))
            limits.push_back(
                {static_cast<int>(e), constraints.min[e], constraints.max[e], constraints.label[e]});
    return limits;
}

void RequireOptimizedElement(const OptimizationObjective& objective) {
    if (!objective.request.element && objective.request.mode != OptimizationMode::MaximizeTonnage)
        throw std::invalid_argument("unknown element to optimize \"" + objective.elementLabel + "\"");
}

} // namespace kalvera
