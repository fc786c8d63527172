#pragma once

#include <optional>
#include <string_view>

namespace kalvera {

// Codes stored in the parameter objects; the "Optimize:" mode list shows them in another order.
enum class OptimizationMode : int {
    Minimize = -1,
    Maximize = 1,
    Target = 0,
    MaximizeTonnage = 2, // blast and coal optimizations only
};

inline constexpr int kModeListSize = 4;

// List position 0 "Minimize", 1 "Maximize", 2 "Target", 3 "Maximize Tonnage".
std::optional<OptimizationMode> ModeFromListPosition(int position);
int ListPositionOf(OptimizationMode mode);
std::string_view ModeLabel(OptimizationMode mode);
// The stored code; nullopt for a code that is no mode.
std::optional<OptimizationMode> ModeFromCode(int code);
// A mode label of the list, or nullopt.
std::optional<OptimizationMode> ModeFromLabel(std::string_view label);
inline constexpr int CodeOf(OptimizationMode mode) {
    return static_cast<int>(mode);
}

} // namespace kalvera
