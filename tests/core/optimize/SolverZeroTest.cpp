#include "optimize/SolverZero.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace kalvera {
namespace {

// Rates d(figure)/d(value) judged on the figure's change over the limit's reach: the rounding a basis
// leaves of a 0 reads as 0 (never -0), a small rate that moves the figure visibly stays.
TEST(SolverZero, RatesAreZeroOnlyWithinTheRoundingOfTheFigureOverTheReach) {
    struct Case {
        const char* what;
        double rate, figureSize, reach;
        bool zero;
    } cases[] = {
        {"LSF min of a met MS target, 5e-12 per unit", -4.93e-12, 2.5, 0.15, true},
        {"CaO min of a met SiO2 target on another basis, 5e-6 per unit", 5.19e-6, 14.0, 40.0, true},
        {"tonnage of a met BTU target, 3e-12 per tonne", 3.03e-12, 6800.0, 3000.0, true},
        {"a rate of the size of a tiny figure is no rounding", -3e-13, 1e-11, 1.0, false},
        {"-0 reads as 0", -0.0, 1.0, 1.0, true},
        {"1e-4 SiO2 per tonne over 1000 t", 1e-4, 14.0, 1000.0, false},
        {"1.26e-6 of a cost of 1.3 per tonne over a 4000 t line", 1.26e-6, 1.3, 4000.0, false},
        {"1.2e-7 of a cost of 1.3 per tonne over 60000 t", -1.2e-7, 1.3, 60000.0, false},
        {"just within the rounding", 0.99e-4, 1.0, 1.0, true},
        {"just beyond it", 1.01e-4, 1.0, 1.0, false},
        {"a figure of 0 judges only 0", 1e-300, 0.0, 1.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const double judged = RateOrZero(c.rate, c.figureSize, c.reach);
        if (c.zero) {
            EXPECT_EQ(judged, 0.0);
            EXPECT_FALSE(std::signbit(judged));
        } else {
            EXPECT_EQ(judged, c.rate);
        }
    }
}

TEST(SolverZero, ValuesAreZeroWithinTheRoundingOfTheirScale) {
    // A distance to a target of 2.5 of 4e-16 is the target met; one of 1e-4 is not.
    EXPECT_EQ(SolverZeroed(4.44e-16, 2.5), 0.0);
    EXPECT_EQ(SolverZeroed(1e-4, 2.5), 1e-4);
    EXPECT_FALSE(std::signbit(SolverZeroed(-2e-7, 1.0)));
    // The scale's sign does not matter; its size does.
    EXPECT_TRUE(IsSolverZero(5e-7, -1.0));
    EXPECT_FALSE(IsSolverZero(5e-7, 0.1));
}

} // namespace
} // namespace kalvera
