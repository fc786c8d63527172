#pragma once

#include "chemistry/Elements.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kalvera {

// Per position of a dialog's constraint element list (the element index for every list but the coal
// one): whether a constraint is set, its bounds and the label shown in its list line.
struct ElementConstraints {
    std::vector<int> set;
    std::vector<double> min;
    std::vector<double> max;
    std::vector<std::string> label;

    explicit ElementConstraints(size_t count = kConstraintElementCount)
        : set(count, 0), min(count, 0.0), max(count, 0.0), label(count) {}

    size_t Count() const { return set.size(); }
    bool IsSet(size_t e) const { return e < set.size() && set[e] != 0; }
    // Number of set constraints (k of the programs).
    int SetCount() const;

    bool operator==(const ElementConstraints&) const = default;
};

// One constraint of a request: the element (its position in the optimizer's constraint element list)
// between min and max. label is the text the stored slot carries.
struct ElementLimit {
    int element = 0;
    double min = 0.0;
    double max = 0.0;
    std::string label;
    bool operator==(const ElementLimit&) const = default;
};
// One per constrained element; the programs get their rows in this order, which the stored slots give
// as element order.
using ElementLimits = std::vector<ElementLimit>;

// The set slots as limits in element order, and the slots of a list of `count` positions back (throws
// std::invalid_argument for a limit outside the list).
ElementLimits LimitsOf(const ElementConstraints& constraints);
ElementConstraints SlotsOf(const ElementLimits& limits, size_t count);

// The parameter objects keep the constraints as four parallel arrays named min, max, set and label.
template <class Parameters> ElementConstraints ConstraintsOf(const Parameters& p) {
    ElementConstraints c(p.set.size());
    for (size_t e = 0; e < c.Count(); ++e) {
        c.set[e] = p.set[e];
        c.min[e] = p.min[e];
        c.max[e] = p.max[e];
        c.label[e] = p.label[e];
    }
    return c;
}

template <class Parameters> void StoreConstraints(const ElementConstraints& c, Parameters& p) {
    for (size_t e = 0; e < c.Count() && e < p.set.size(); ++e) {
        p.set[e] = c.set[e];
        p.min[e] = c.min[e];
        p.max[e] = c.max[e];
        p.label[e] = c.label[e];
    }
}

// "%.2lf <= %s <= %.2lf": minimum, label, maximum.
std::string FormatConstraintLine(double min, std::string_view label, double max);

// The label of a list line: the text from two characters after the first "=" to three characters before
// the next "<" after it. Nullopt when the line has no such "=" and "<" (labels never hold a "<").
std::optional<std::string> ParseConstraintLabel(std::string_view line);

} // namespace kalvera
