#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace kalvera {

// The analysis of every source is held in this order everywhere: arrays, table fields, lists, reports.
inline constexpr int kElementCount = 22;

enum Element : int {
    Titration = 0,
    SiO2 = 1,
    Al2O3 = 2,
    Fe2O3 = 3,
    CaO = 4,
    MgO = 5,
    LOI = 6,
    SO3 = 7,
    K2O = 8,
    Na2O = 9,
    TiO2 = 10,
    P2O5 = 11,
    MS = 12,
    MA = 13,
    LSF = 14,
    C3S = 15,
    C2S = 16,
    C3A = 17,
    NaEq = 18,
    CostFactor = 19,
    C4AF = 20,
    Cl = 21,
};

enum class ElementKind { Measured, Oxide, DerivedRatio, DerivedLinear, Economic };

// Label shown in lists and reports ("Cost Factor" for index 19).
std::string_view ElementLabel(int index);
// Name of the table field ("CostFactor" for index 19).
std::string_view ElementFieldName(int index);
ElementKind ElementKindOf(int index);

// Elements 0..11, 19 and 21 are tonnage-weighted averages in a blend.
bool IsAveragedElement(int index);
// Elements 12..18 and 20 are recomputed from the averaged oxides, never averaged.
bool IsDerivedElement(int index);

// The "Optimize:" list holds 0..20, the constraint list 0..21; a list position is the element index.
inline constexpr int kOptimizeElementCount = 21;
inline constexpr int kConstraintElementCount = 22;
std::optional<int> FindElementByLabel(std::string_view label, int listSize = kElementCount);

// An element value of exactly -1 (compared on the stored single-precision value) was never measured.
inline constexpr float kMissing = -1.0f;
inline bool IsMissing(float value) {
    return value == kMissing;
}

using Composition = std::array<float, kElementCount>;

// In-memory blast record of the blast dialogs.
struct BLAST {
    std::string Name;
    double Quantity = 0.0;
    Composition Values{};
};

} // namespace kalvera
