#pragma once

#include "combine/CCombinationParameters.h"
#include "optimize/CClinkerOptParameters.h"
#include "optimize/CCoalOptParameters.h"
#include "optimize/COptimizationParameters.h"
#include "optimize/CSTKOptParameters.h"

#include <cstddef>
#include <type_traits>

namespace kalvera {

// The one list of each parameter object's stored fields, in the project file's order and under the names
// of the data model: the project file's reader and writer, `project show` and the command line's request
// reader all visit it, so a field is named once.
//
// A visitor has
//   template <class T> void Field(const char* name, T& value);   // int, double, float, std::string,
//                                                                // std::vector<std::string>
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

} // namespace kalvera
