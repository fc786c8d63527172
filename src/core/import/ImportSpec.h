#pragma once

#include <array>
#include <string>

namespace kalvera {

inline constexpr int kImportSpecSlots = 50;
inline constexpr int kImportSpecPathLength = 255; // characters, without the terminator
inline constexpr int kImportSpecNameLength = 24;

// One fixed-column text layout: the columns of each field of an imported line.
// Only the first n slots are in use.
struct IMPORTSPEC {
    std::string path; // last file imported with this layout (UTF-8)
    int n = 0;
    std::array<std::string, kImportSpecSlots> name{}; // database field receiving the column
    std::array<int, kImportSpecSlots> position{};     // first column, counted from 1
    std::array<int, kImportSpecSlots> length{};       // number of columns
    std::array<int, kImportSpecSlots> decimals{};

    bool operator==(const IMPORTSPEC&) const = default;
};

IMPORTSPEC DefaultBlastImportSpec();
IMPORTSPEC DefaultStockpileImportSpec();

} // namespace kalvera
