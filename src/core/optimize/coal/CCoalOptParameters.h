#pragma once

#include <array>
#include <string>
#include <vector>

namespace kalvera {

// The coal element list: BTU, Ash, Humidity, Volatiles, Sulfur, then the ash chemistry SiO2..C4AF
// (coal index c >= 5 is element c - 4 of the element list).
inline constexpr int kCoalElementCount = 25;

// Last settings of the "Optimize Coal" dialog, held by the document and stored in the project file
// (the selection list is not stored).
struct CCoalOptParameters {
    virtual ~CCoalOptParameters() = default;
    CCoalOptParameters() = default;
    CCoalOptParameters(const CCoalOptParameters&) = default;
    CCoalOptParameters& operator=(const CCoalOptParameters&) = default;
    CCoalOptParameters(CCoalOptParameters&&) = default;
    CCoalOptParameters& operator=(CCoalOptParameters&&) = default;

    int mode = 1; // -1 Minimize, 1 Maximize, 0 Target, 2 Maximize Tonnage
    // Not a coal element: the "Optimize:" list starts with no choice.
    std::string element = "Titration";
    double target = 0.0;
    double tonnage = 0.0;
    std::array<double, kCoalElementCount> min{};
    std::array<double, kCoalElementCount> max{};
    std::array<int, kCoalElementCount> set{};
    std::array<std::string, kCoalElementCount> label{};
    std::vector<std::string> selected; // coal names selected at the last run

    bool operator==(const CCoalOptParameters&) const = default;
};

} // namespace kalvera
