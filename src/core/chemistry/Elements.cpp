/*
 * Holds the fixed table that gives each element index its label, field name and kind, and answers
 * questions about an index. The lookups read the table, whereas the derived and averaged tests
 * work from the enum values, so a new element has to be fitted into both.
 */
#include "chemistry/Elements.h"

namespace kalvera {

namespace {

struct ElementInfo {
    std::string_view label;
    std::string_view field;
    ElementKind kind;
};

// Row order must follow the Element enum, because the index is the sole link between them. A row
// too few would still compile and leave an empty last entry.
constexpr std::array<ElementInfo, kElementCount> kElements{{
    {"Titration", "Titration", ElementKind::Measured},
    {"SiO2", "SiO2", ElementKind::Oxide},
    {"Al2O3", "Al2O3", ElementKind::Oxide},
    {"Fe2O3", "Fe2O3", ElementKind::Oxide},
    {"CaO", "CaO", ElementKind::Oxide},
    {"MgO", "MgO", ElementKind::Oxide},
    {"LOI", "LOI", ElementKind::Measured},
    {"SO3", "SO3", ElementKind::Oxide},
    {"K2O", "K2O", ElementKind::Oxide},
    {"Na2O", "Na2O", ElementKind::Oxide},
    {"TiO2", "TiO2", ElementKind::Oxide},
    {"P2O5", "P2O5", ElementKind::Oxide},
    {"MS", "MS", ElementKind::DerivedRatio},
    {"MA", "MA", ElementKind::DerivedRatio},
    {"LSF", "LSF", ElementKind::DerivedRatio},
    {"C3S", "C3S", ElementKind::DerivedLinear},
    {"C2S", "C2S", ElementKind::DerivedLinear},
    {"C3A", "C3A", ElementKind::DerivedLinear},
    {"NaEq", "NaEq", ElementKind::DerivedLinear},
    {"Cost Factor", "CostFactor", ElementKind::Economic},
    {"C4AF", "C4AF", ElementKind::DerivedLinear},
    {"Cl", "Cl", ElementKind::Measured},
}};

} // namespace

std::string_view ElementLabel(int index) {
    // at() throws std::out_of_range for a bad index; a negative one turns into a huge size_t and
    // throws too.
    return kElements.at(static_cast<size_t>(index)).label;
}
std::string_view ElementFieldName(int index) {
    return kElements.at(static_cast<size_t>(index)).field;
}
ElementKind ElementKindOf(int index) {
    return kElements.at(static_cast<size_t>(index)).kind;
}

bool IsDerivedElement(int index) {
    // C4AF (20) needs its own test because CostFactor (19), which is not derived, lies between it
    // and NaEq (18).
    return (index >= MS && index <= NaEq) || index == C4AF;
}
bool IsAveragedElement(int index) {
    return index >= 0 && index < kElementCount && !IsDerivedElement(index);
}

std::optional<int> FindElementByLabel(std::string_view label, int listSize) {
    // The match is exact, including case. A list size of 21 stops before index 21, so "Cl" is not
    // found there.
    for (int i = 0; i < listSize && i < kElementCount; ++i) {
        if (kElements[static_cast<size_t>(i)].label == label)
            return i;
    }
    return std::nullopt;
}

} // namespace kalvera
