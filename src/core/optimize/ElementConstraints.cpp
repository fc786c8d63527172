/*
 * Converts constraints between a list of limits and parallel arrays with one slot per list
 * position, and writes and reads the text line showing one constraint. ParseConstraintLabel counts
 * on the exact spacing that FormatConstraintLine writes, so the two must change together.
 */
#include "optimize/ElementConstraints.h"

#include <cstdio>
#include <stdexcept>

namespace kalvera {

int ElementConstraints::SetCount() const {
    int k = 0;
    for (int flag : set)
        if (flag != 0)
            ++k;
    return k;
}

ElementConstraints SlotsOf(const ElementLimits& limits, size_t count) {
    ElementConstraints slots(count);
    for (const ElementLimit& limit : limits) {
        const auto e = static_cast<size_t>(limit.element);
        // Must precede the indexing below. A repeated position passes, and its later limit
        // overwrites the earlier one.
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

std::string FormatConstraintLine(double min, std::string_view label, double max) {
    // A string_view need not end in a null, which %s requires, hence the copy.
    const std::string name(label);
    const int size = std::snprintf(nullptr, 0, "%.2lf <= %s <= %.2lf", min, name.c_str(), max);
    std::string line(static_cast<size_t>(size), '\0');
    // The extra byte is the terminating null, written over the string's own.
    std::snprintf(line.data(), line.size() + 1, "%.2lf <= %s <= %.2lf", min, name.c_str(), max);
    return line;
}

std::optional<std::string> ParseConstraintLabel(std::string_view line) {
    const size_t equal = line.find('=');
    if (equal == std::string_view::npos)
        return std::nullopt;
    const size_t less = line.find('<', equal + 1);
    // Keeps the unsigned length below from wrapping.
    if (less == std::string_view::npos || less < equal + 3)
        return std::nullopt;
    const size_t start = equal + 2;
    // In "1.00 <= CaO <= 2.00" equal is 6 and less is 12, so 3 characters are taken from position
    // 8: "CaO".
    const size_t length = less - equal - 3;
    if (start + length > line.size())
        return std::nullopt;
    return std::string(line.substr(start, length));
}

} // namespace kalvera
