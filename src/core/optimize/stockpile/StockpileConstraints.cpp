/*
 * Copies element constraints between the dialog's stored parameters and the ElementConstraints
 * form used by the constraint list. Both directions pick their arrays through GroupSlots, so the
 * product and left groups share the same copying code.
 */
#include "optimize/stockpile/StockpileConstraints.h"

namespace kalvera {

namespace {

// Holds references, so writing through it changes the parameters object, which must outlive it.
struct SlotArrays {
    std::array<double, kElementCount>& min;
    std::array<double, kElementCount>& max;
    std::array<int, kElementCount>& applyOn;
    std::array<int, kElementCount>& set;
    std::array<std::string, kElementCount>& label;
};

SlotArrays GroupSlots(CSTKOptParameters& p, StockpileGroup group) {
    if (group == StockpileGroup::Product)
        return {p.productMin, p.productMax, p.productApplyOn, p.productSet, p.productLabel};
    return {p.leftMin, p.leftMax, p.leftApplyOn, p.leftSet, p.leftLabel};
}

} // namespace

ElementConstraints ConstraintsOf(const CSTKOptParameters& p, StockpileGroup group) {
    // The cast only lets GroupSlots serve both directions; the slots are just read here.
    const SlotArrays slots = GroupSlots(const_cast<CSTKOptParameters&>(p), group);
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
    const SlotArrays slots = GroupSlots(p, group);
    for (size_t e = 0; e < c.Count() && e < slots.set.size(); ++e) {
        slots.set[e] = c.set[e];
        slots.min[e] = c.min[e];
        slots.max[e] = c.max[e];
        slots.label[e] = c.label[e];
        // The enumerator's value is itself the stored code, so renumbering StockpileGroup would
        // change the stored parameters.
        if (c.set[e] != 0)
            slots.applyOn[e] = static_cast<int>(group);
    }
}

} // namespace kalvera
