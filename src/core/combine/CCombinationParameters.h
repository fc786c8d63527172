#pragma once

#include "chemistry/Elements.h"

#include <array>
#include <string>
#include <vector>

namespace kalvera {

// Last settings of "Combine Blasts", held by the document and stored in the project file
// (the selected list is not stored). At most one element carries the target.
struct CCombinationParameters {
    double tonnage = 0.0;
    std::array<double, kElementCount> targetValue{};
    std::array<int, kElementCount> targetSet{};
    std::array<std::string, kElementCount> targetLabel{};
    std::vector<std::string> selected; // blasts selected at the last "Combine"
    int filter = 0;
    double eastMin = 0.0, eastMax = 0.0;
    double northMin = 0.0, northMax = 0.0;
    double elevMin = 0.0, elevMax = 0.0;
    int costOn = 0;
    double costPercent = 0.0;
    int quantityOn = 1;
    double quantityPercent = 0.0;
    float combinedMax = 0.0f, combinedMin = 0.0f;
    int inventoryOn = 0;
    float inventoryMax = 0.0f, inventoryMin = 0.0f;
    std::string inventoryElement;
    std::string combinedElement;
    int combinedOn = 0;
    int ranking =
        0; // 0 combined grade closest, 1 inventory grade closest, 2 smallest combined std. deviation
    float combinedClosestValue = 0.0f;
    std::string stdElement;
    std::string combinedClosestElement;
    float inventoryClosestValue = 0.0f;
    std::string inventoryClosestElement;

    bool operator==(const CCombinationParameters&) const = default;
};

} // namespace kalvera
