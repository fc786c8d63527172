#pragma once

#include <cmath>

namespace kalvera {

// The solver moves its basic values by single-precision steps: a quantity within this share of the
// scale it is taken on is what the rounding left of a 0.
inline constexpr double kSolverRounding = 1e-6;

// Whether a value is the solver's rounding of 0 on the scale of the quantities it was found from.
inline bool IsSolverZero(double value, double scale) {
    return std::abs(value) <= kSolverRounding * std::abs(scale);
}

// The value, or 0 where it is the solver's rounding of one; never -0, which would print as such.
inline double SolverZeroed(double value, double scale) {
    return IsSolverZero(value, scale) ? 0.0 : value;
}

// A rate comes from duals good to the solver's optimality tolerance (1e-6 on reduced costs it keeps in
// single precision), which a limit's move multiplies by the tonnes its rows carry: across the limit's
// reach a rate moves the figure by this share of it before it is more than that leftover.
inline constexpr double kRateRounding = 1e-4;

// A rate d(figure)/d(value) is 0 where moving the value across its reach (the limit's width, or its own
// size where that is more) would move the figure by no more than the rounding of rates.
inline double RateOrZero(double rate, double figureSize, double reach) {
    return std::abs(rate * reach) <= kRateRounding * std::abs(figureSize) ? 0.0 : rate;
}

} // namespace kalvera
