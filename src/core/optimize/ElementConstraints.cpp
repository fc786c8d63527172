#include "optimize/ElementConstraints.h"

#include <cstdio>

namespace kalvera {

int ElementConstraints::SetCount() const {
    int k = 0;
    for (int flag : set)
        if (flag != 0)
            ++k;
    return k;
}

namespace {

struct SlotArrays {
    std::array<double, kElementCount>& min;
    std::array<double, kElementCount>& max;
    std::array<int, kElementCount>& applyOn;
    std::array<int, kElementCount>& set;
    std::array<std::string, kElementCount>& label;
};

SlotArrays SlotsOf(CSTKOptParameters& p, StockpileGroup group) {
    if (group == StockpileGroup::Product)
        return {p.productMin, p.productMax, p.productApplyOn, p.productSet, p.productLabel};
    return {p.leftMin, p.leftMax, p.leftApplyOn, p.leftSet, p.leftLabel};
}

} // namespace

ElementConstraints ConstraintsOf(const CSTKOptParameters& p, StockpileGroup group) {
    const SlotArrays slots = SlotsOf(const_cast<CSTKOptParameters&>(p), group);
    ElementConstraints c(kElementCount);
    for (size_t e = 0; e < c.Count(); ++e) {
        c.set[e] = slots.set[e];
        c.min[e] = slots.min[e];
        c.max[e] = slots.max[e];
        c.label[e] = slots.label[e];
    }
    return c;
}

void StoreConstraints(const ElementConstraints& c, CSTKOptParameters& p, StockpileGroup group) {
    const SlotArrays slots = SlotsOf(p, group);
    for (size_t e = 0; e < c.Count() && e < slots.set.size(); ++e) {
        slots.set[e] = c.set[e];
        slots.min[e] = c.min[e];
        slots.max[e] = c.max[e];
        slots.label[e] = c.label[e];
        if (c.set[e] != 0)
            slots.applyOn[e] = static_cast<int>(group);
    }
}

std::string FormatConstraintLine(double min, std::string_view label, double max) {
    const std::string name(label);
    const int size = std::snprintf(nullptr, 0, "%.2lf <= %s <= %.2lf", min, name.c_str(), max);
    std::string line(static_cast<size_t>(size), '\0');
    std::snprintf(line.data(), line.size() + 1, "%.2lf <= %s <= %.2lf", min, name.c_str(), max);
    return line;
}

std::optional<std::string> ParseConstraintLabel(std::string_view line) {
    const size_t equal = line.find('=');
    if (equal == std::string_view::npos)
        return std::nullopt;
    const size_t less = line.find('<', equal + 1);
    if (less == std::string_view::npos || less < equal + 3)
        return std::nullopt;
    const size_t start = equal + 2;
    const size_t length = less - equal - 3;
    if (start + length > line.size())
        return std::nullopt;
    return std::string(line.substr(start, length));
}

} // namespace kalvera
