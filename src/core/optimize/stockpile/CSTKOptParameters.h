#pragma once

#include "chemistry/Elements.h"

#include <array>
#include <string>
#include <vector>

namespace kalvera {

// Last settings of the "Optimize Stockpiles" dialog, held by the document and stored in the project file
// (the two selection lists are not stored). Each group of 22 slots belongs to the elements in order;
// a slot is a constraint only while its in-use flag is 1.
struct CSTKOptParameters {
    virtual ~CSTKOptParameters() = default;
    CSTKOptParameters() = default;
    CSTKOptParameters(const CSTKOptParameters&) = default;
    CSTKOptParameters& operator=(const CSTKOptParameters&) = default;
    CSTKOptParameters(CSTKOptParameters&&) = default;
    CSTKOptParameters& operator=(CSTKOptParameters&&) = default;

    int mode = 1; // -1 Minimize, 1 Maximize, 0 Target
    std::string element = "Titration";
    double target = 0.0;
    double tonnage = 0.0;

    // Constraints on the product.
    std::array<double, kElementCount> productMin{};
    std::array<double, kElementCount> productMax{};
    std::array<int, kElementCount> productApplyOn{}; // 0 in every product slot ever set
    std::array<int, kElementCount> productSet{};
    std::array<std::string, kElementCount> productLabel{};

    // Constraints on what is left in the stockpiles.
    std::array<double, kElementCount> leftMin{};
    std::array<double, kElementCount> leftMax{};
    std::array<int, kElementCount> leftApplyOn{}; // 1 in every left slot ever set
    std::array<int, kElementCount> leftSet{};
    std::array<std::string, kElementCount> leftLabel{};

    std::vector<std::string> selectedStockpiles; // entries selected at the last run
    std::vector<std::string> selectedAdditives;
    int optimizeOn = 1;                          // 0 "On Product", 1 "On Stockpiles"
    std::vector<std::string> tonnageConstraints; // "%.2lf<=%s<=%.2lf" lines in the order added

    bool operator==(const CSTKOptParameters&) const = default;
};

} // namespace kalvera
