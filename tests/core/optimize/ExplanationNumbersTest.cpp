#include "optimize/ExplanationNumbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>

namespace kalvera {
namespace {

constexpr Measure T = Measure::Tonnes;
constexpr Measure G = Measure::Grade;
constexpr std::optional<double> kWithoutEnd = std::nullopt;

// The step a rate is told over and the change the planner reads over it.
TEST(ExplanationNumbers, StepsAreRoundUnitsOverWhichTheChangeReads) {
    struct Case {
        double rate;
        Measure measure;
        std::optional<double> reach;
        double step;
        const char* change;
    };
    const Case cases[] = {
        // A cost per tonne, real but tiny: as far as the limit holds, and past it only where no step
        // within it reads.
        {1.26388e-06, T, kWithoutEnd, 1e5, "0.126"},
        {1.26388e-06, T, 4000.0, 1000.0, "0.00126"},
        {1.26388e-06, T, 0.1, 100.0, "0.000126"},
        {1.26388e-06, T, 1000.0, 1000.0, "0.00126"}, // a step of just the reach is within it
        // Negative rates step as their size does and keep their sign.
        {-10.0 / 6000, T, 5000.0, 100.0, "-0.167"},
        {-10.2013, G, 0.02, 0.01, "-0.102"},
        {-9.5, G, 0.02, 0.01, "-0.095"},
        {-9.5, G, kWithoutEnd, 0.1, "-0.95"},
        // Large rates go down to the unit, never below it, and print whole.
        {10035.5, G, 0.0965, 0.001, "10"},
        {2.5e6, G, kWithoutEnd, 0.001, "2500"},
        {3.0e7, T, 10.0, 1.0, "30000000"},
        {1.375, T, 6666.7, 1.0, "1.38"},
        // A grade a tonne of heat: the step grows past 1 like tonnes do.
        {5.83333e-04, G, 360.0, 100.0, "0.0583"},
        // A rate of 0 is told over the measure's usual step.
        {0.0, T, 10.0, 1.0, "0"},
        {0.0, G, kWithoutEnd, 0.01, "0"},
    };
    for (const Case& c : cases) {
        const double step = ExplainedStep(c.rate, c.measure, c.reach);
        EXPECT_DOUBLE_EQ(step, c.step) << c.rate << " over " << c.reach.value_or(-1);
        EXPECT_EQ(ExplainedChange(c.rate * step), c.change) << c.rate;
    }
    // Rates too small for any step still read in fixed digits, never "e-".
    EXPECT_EQ(ExplainedChange(1.5e-18 * ExplainedStep(1.5e-18, T, kWithoutEnd)), "0.0015");
    EXPECT_EQ(ExplainedChange(1.5e-12), "0.0000000000015");
}

TEST(ExplanationNumbers, ValuesPrintToTheirMeasuresPrecision) {
    struct Case {
        double value;
        Measure measure;
        const char* text;
    };
    const Case cases[] = {
        // Tonnes to the reports' 0.01 t: the solver's rounding goes.
        {200.00000065, T, "200"},
        {999.8999999, T, "999.9"},
        {25502.5, T, "25502.5"},
        {230366.123, T, "230366.12"},
        {-0.001, T, "0"},
        {100000.0, T, "100000"},
        // Grades to five significant digits, whole parts kept, at most six decimals.
        {0.96, G, "0.96"},
        {1.80047, G, "1.8005"},
        {1.79952, G, "1.7995"},
        {43.33182, G, "43.332"},
        {6697.99, G, "6698"},
        {12345.678, G, "12346"},
        {1e7, G, "10000000"},
        {0.00759876, G, "0.007599"},
        {0.001, G, "0.001"},
        {-0.0383994, G, "-0.038399"},
        {3e-9, G, "0"},
        {-3e-9, G, "0"},
        {0.0, G, "0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExplainedValue(c.value, c.measure), c.text) << c.value;
}

TEST(ExplanationNumbers, ProbabilitiesNeverClaimACertaintyTheyDoNotHave) {
    const std::pair<double, const char*> cases[] = {
        {1.0, "100"}, {0.0, "0"},          {0.999999, "> 99.99"}, {0.99996, "> 99.99"},  {0.99994, "99.99"},
        {0.5, "50"},  {0.123456, "12.35"}, {0.00006, "0.01"},     {0.0000499, "< 0.01"}, {1e-12, "< 0.01"},
    };
    for (const auto& [probability, text] : cases)
        EXPECT_EQ(ExplainedPercentage(probability), text) << probability;
}

TEST(ExplanationNumbers, RelaxedValuesRoundAwayFromTheConflict) {
    struct Case {
        double from, to;
        Measure measure;
        const char* text;
    };
    const Case cases[] = {
        {0.4, 0.46113307, G, "0.46114"}, // a max loosened: rounded up
        {2.0, 1.23456, G, "1.2345"},     // a min loosened: rounded down
        {0.4, 0.461136, G, "0.46114"},   // nearest already lies beyond
        {5.0, 9.999951, G, "10"},        // rounding up carries into a new digit
        {1750, 1699.994, T, "1699.99"},  // tonnes down to the 0.01 t below
        {1750, 1699.9999994, T, "1700"}, // the solver's rounding of 1700 t is 1700 t
        {5000, 5000.0000004, T, "5000"}, {3000, 3100.004, T, "3100.01"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExplainedRelaxedValue(c.from, c.to, c.measure), c.text) << c.to;
}

} // namespace
} // namespace kalvera
