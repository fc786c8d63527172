#pragma once

#include "chemistry/Elements.h"

#include <array>
#include <string>
#include <vector>

namespace kalvera {

// Last settings of the "Optimize Blasts" dialog, held by the document and stored in the project file.
// Field order is the stored order.
struct COptimizationParameters {
    int mode = 1; // Maximize
    std::string element = "Titration";
    double target = 0.0;
    double tonnage = 0.0;
    std::array<double, kElementCount> min{};
    std::array<double, kElementCount> max{};
    std::array<int, kElementCount> set{};
    std::array<std::string, kElementCount> label{};
    std::vector<std::string> selected;   // blasts selected at the last "Optimize"
    std::vector<std::string> secondList; // carried and stored, not used by the blast optimization
    int filter = 0;                      // 1 when the coordinate filter is on
    double eastMin = 0.0, eastMax = 0.0;
    double northMin = 0.0, northMax = 0.0;
    double elevMin = 0.0, elevMax = 0.0;

    bool operator==(const COptimizationParameters&) const = default;
};

} // namespace kalvera
