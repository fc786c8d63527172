#pragma once

#include "chemistry/Elements.h"

#include <array>
#include <string>
#include <vector>

namespace kalvera {

// Last settings of the "Optimize Clinker" dialog, held by the document and stored in the project file
// (the four selection lists and the source-selection mode are not stored).
struct CClinkerOptParameters {
    virtual ~CClinkerOptParameters() = default;
    CClinkerOptParameters() = default;
    CClinkerOptParameters(const CClinkerOptParameters&) = default;
    CClinkerOptParameters& operator=(const CClinkerOptParameters&) = default;
    CClinkerOptParameters(CClinkerOptParameters&&) = default;
    CClinkerOptParameters& operator=(CClinkerOptParameters&&) = default;

    int mode = 1; // -1 Minimize, 1 Maximize, 0 Target
    std::string element = "Titration";
    double target = 0.0;  // percent of clinker
    double tonnage = 0.0; // requested clinker tonnes
    std::array<double, kElementCount> min{};
    std::array<double, kElementCount> max{};
    std::array<int, kElementCount> set{};
    std::array<std::string, kElementCount> label{};
    std::vector<std::string> selectedCrude;
    std::vector<std::string> selectedAdditives;
    std::vector<std::string> selectedCoal;
    std::vector<std::string> selectedStockpiles;
    int sourceMode = 0;                          // 0 "Crude + Coal", 1 "Stockpile + Additives + Coal"
    std::vector<std::string> tonnageConstraints; // "%.2lf<=%s<=%.2lf" lines in the order added

    bool operator==(const CClinkerOptParameters&) const = default;
};

} // namespace kalvera
