#pragma once

#include "chemistry/ChemistryCoefficients.h"
#include "chemistry/ClinkerProcessParameters.h"
#include "combine/CCombinationParameters.h"
#include "optimize/blast/COptimizationParameters.h"
#include "optimize/clinker/CClinkerOptParameters.h"
#include "optimize/coal/CCoalOptParameters.h"
#include "optimize/stockpile/CSTKOptParameters.h"

#include <cstddef>
#include <type_traits>

namespace kalvera {

// The one list of each parameter object's and settings object's stored fields, in the project file's order
// and under the names of the data model: the project file's reader and writer, `project show`, the command
// line's request reader and the settings dialogs all visit it, so a field is named once.
//
// A visitor has
//   template <class T> void Field(const char* name, T& value);   // int, bool, double, float,
//                                                                // std::string, std::vector<std::string>
//   template <class... T> void Slots(std::size_t count, SlotField<T>... fields);
// where a slot group is several arrays of `count` values that the file interleaves index by index
// (min[0], max[0], label[0], set[0], min[1], ...). T may be const when the object is.
template <class T> struct SlotField {
    const char* name;
    T* values;
};

namespace fields {

template <class A> auto Slot(const char* name, A& array) {
    return SlotField<std::remove_reference_t<decltype(array[0])>>{name, array.data()};
}

// mode, element, target and tonnage open every optimization's object.
template <class P, class V> void Head(P& p, V& v) {
    v.Field("mode", p.mode);
    v.Field("element", p.element);
    v.Field("target", p.target);
    v.Field("tonnage", p.tonnage);
}

template <class P, class V> void Box(P& p, V& v) {
    v.Field("eastMin", p.eastMin);
    v.Field("eastMax", p.eastMax);
    v.Field("northMin", p.northMin);
    v.Field("northMax", p.northMax);
    v.Field("elevMin", p.elevMin);
    v.Field("elevMax", p.elevMax);
}

} // namespace fields

template <class P, class V>
requires std::is_same_v<std::remove_const_t<P>, COptimizationParameters>
void VisitFields(P& p, V& v) {
    fields::Head(p, v);
    v.Slots(kElementCount, fields::Slot("min", p.min), fields::Slot("max", p.max),
            fields::Slot("label", p.label), fields::Slot("set", p.set));
    v.Field("filter", p.filter);
    fields::Box(p, v);
}

template <class P, class V>
requires std::is_same_v<std::remove_const_t<P>, CSTKOptParameters>
void VisitFields(P& p, V& v) {
    fields::Head(p, v);
    v.Slots(kElementCount, fields::Slot("productMin", p.productMin), fields::Slot("productMax", p.productMax),
            fields::Slot("productLabel", p.productLabel), fields::Slot("productSet", p.productSet),
            fields::Slot("productApplyOn", p.productApplyOn));
    v.Slots(kElementCount, fields::Slot("leftMin", p.leftMin), fields::Slot("leftMax", p.leftMax),
            fields::Slot("leftLabel", p.leftLabel), fields::Slot("leftSet", p.leftSet),
            fields::Slot("leftApplyOn", p.leftApplyOn));
    v.Field("optimizeOn", p.optimizeOn);
    v.Field("tonnageConstraints", p.tonnageConstraints);
}

template <class P, class V>
requires std::is_same_v<std::remove_const_t<P>, CClinkerOptParameters>
void VisitFields(P& p, V& v) {
    fields::Head(p, v);
    v.Slots(kElementCount, fields::Slot("min", p.min), fields::Slot("max", p.max),
            fields::Slot("label", p.label), fields::Slot("set", p.set));
    v.Field("tonnageConstraints", p.tonnageConstraints);
}

template <class P, class V>
requires std::is_same_v<std::remove_const_t<P>, CCoalOptParameters>
void VisitFields(P& p, V& v) {
    fields::Head(p, v);
    v.Slots(kCoalElementCount, fields::Slot("min", p.min), fields::Slot("max", p.max),
            fields::Slot("label", p.label), fields::Slot("set", p.set));
}

template <class P, class V>
requires std::is_same_v<std::remove_const_t<P>, CCombinationParameters>
void VisitFields(P& p, V& v) {
    v.Field("tonnage", p.tonnage);
    v.Slots(kElementCount, fields::Slot("targetValue", p.targetValue),
            fields::Slot("targetLabel", p.targetLabel), fields::Slot("targetSet", p.targetSet));
    v.Field("filter", p.filter);
    fields::Box(p, v);
    v.Field("costOn", p.costOn);
    v.Field("costPercent", p.costPercent);
    v.Field("quantityOn", p.quantityOn);
    v.Field("quantityPercent", p.quantityPercent);
    v.Field("combinedMax", p.combinedMax);
    v.Field("combinedMin", p.combinedMin);
    v.Field("inventoryOn", p.inventoryOn);
    v.Field("inventoryMax", p.inventoryMax);
    v.Field("inventoryMin", p.inventoryMin);
    v.Field("inventoryElement", p.inventoryElement);
    v.Field("combinedElement", p.combinedElement);
    v.Field("combinedOn", p.combinedOn);
    v.Field("ranking", p.ranking);
    v.Field("combinedClosestValue", p.combinedClosestValue);
    v.Field("stdElement", p.stdElement);
    v.Field("combinedClosestElement", p.combinedClosestElement);
    v.Field("inventoryClosestValue", p.inventoryClosestValue);
    v.Field("inventoryClosestElement", p.inventoryClosestElement);
}

template <class P, class V>
requires std::is_same_v<std::remove_const_t<P>, ClinkerProcessParameters>
void VisitFields(P& p, V& v) {
    v.Field("fixedLoi", p.fixedLoi);
    v.Field("so3Kept", p.so3Kept);
    v.Field("k2oKept", p.k2oKept);
    v.Field("na2oKept", p.na2oKept);
    v.Field("energyFactor", p.energyFactor);
    v.Field("ashRecovery", p.ashRecovery);
    v.Field("freeLime", p.freeLime);
}

// The file keeps the formulas in another order than the struct declares them, each formula's
// coefficients together.
template <class P, class V>
requires std::is_same_v<std::remove_const_t<P>, ChemistryCoefficients>
void VisitFields(P& p, V& v) {
    v.Field("c2sCaO", p.c2sCaO);
    v.Field("c2sSiO2", p.c2sSiO2);
    v.Field("c2sAl2O3", p.c2sAl2O3);
    v.Field("c2sFe2O3", p.c2sFe2O3);
    v.Field("c2sUseFreeLime", p.c2sUseFreeLime);
    v.Field("c3aAl2O3", p.c3aAl2O3);
    v.Field("c3aFe2O3", p.c3aFe2O3);
    v.Field("naEqK2O", p.naEqK2O);
    v.Field("naEqNa2O", p.naEqNa2O);
    v.Field("c4afFe2O3", p.c4afFe2O3);
    v.Field("lsfCaO", p.lsfCaO);
    v.Field("lsfSiO2", p.lsfSiO2);
    v.Field("lsfAl2O3", p.lsfAl2O3);
    v.Field("lsfFe2O3", p.lsfFe2O3);
    v.Field("c3sCaO", p.c3sCaO);
    v.Field("c3sSiO2", p.c3sSiO2);
    v.Field("c3sAl2O3", p.c3sAl2O3);
    v.Field("c3sFe2O3", p.c3sFe2O3);
    v.Field("c3sUseFreeLime", p.c3sUseFreeLime);
}

} // namespace kalvera
