/*
 * Converts modes between list position, stored code and label by searching two arrays that share
 * one index. A mode added or moved must change in both: position 2 is Target, with label "Target"
 * and code 0.
 */
#include "optimize/OptimizationMode.h"

#include <array>

namespace kalvera {
namespace {

constexpr std::array<OptimizationMode, kModeListSize> kListOrder = {
    OptimizationMode::Minimize, OptimizationMode::Maximize, OptimizationMode::Target,
    OptimizationMode::MaximizeTonnage};
constexpr std::array<std::string_view, kModeListSize> kLabels = {"Minimize", "Maximize", "Target",
                                                                 "Maximize Tonnage"};

} // namespace

std::optional<OptimizationMode> ModeFromListPosition(int position) {
    if (position < 0 || position >= kModeListSize)
        return std::nullopt;
    return kListOrder[static_cast<size_t>(position)];
}

// A mode missing from the list falls back to position 0, so ModeLabel always has a valid index.
int ListPositionOf(OptimizationMode mode) {
    for (int i = 0; i < kModeListSize; ++i)
        if (kListOrder[static_cast<size_t>(i)] == mode)
            return i;
    return 0;
}

std::string_view ModeLabel(OptimizationMode mode) {
    return kLabels[static_cast<size_t>(ListPositionOf(mode))];
}

// Codes are not positions: code 2 is MaximizeTonnage, at position 3, and code 3 gives nullopt.
std::optional<OptimizationMode> ModeFromCode(int code) {
    for (OptimizationMode mode : kListOrder)
        if (CodeOf(mode) == code)
            return mode;
    return std::nullopt;
}

// The match is exact, including case.
std::optional<OptimizationMode> ModeFromLabel(std::string_view label) {
    for (int i = 0; i < kModeListSize; ++i)
        if (kLabels[static_cast<size_t>(i)] == label)
            return kListOrder[static_cast<size_t>(i)];
    return std::nullopt;
}

} // namespace kalvera
