#include "optimize/ExplanationText.h"

#include <gtest/gtest.h>

namespace kalvera {
namespace {

using Kind = LimitRow::Kind;
using Bound = ExplainedLimit::Bound;

ExplainedLimit Limit(Kind kind, Bound bound, double value, bool binding, ExplainedLimit::Side up,
                     ExplainedLimit::Side down, int element = -1) {
    ExplainedLimit limit;
    limit.kind = kind;
    limit.bound = bound;
    limit.value = value;
    limit.element = element;
    limit.binding = binding;
    limit.up = up;
    limit.down = down;
    return limit;
}

ModelInput SilicaRequest() {
    ModelInput input;
    input.sources = {BoundedSource("Low", 800, {}, 0, 800), BoundedSource("High", 900, {}, 0, 900)};
    input.request.mode = OptimizationMode::Minimize;
    input.request.element = SiO2;
    input.request.tonnage = 1700;
    input.constraints.push_back(ElementLimit{CaO, 30, 48, "CaO"});
    return input;
}

// How rates of nothing read: a side that ends at the value finds no blend, a rate of 0 leaves the figure
// as it is, and with no limit holding the blend the others are headed so.
TEST(ExplanationText, RatesOfNothingReadInThePlannersWords) {
    const ModelInput input = SilicaRequest();
    Explanation explanation;
    explanation.optimal = true;
    explanation.figure = 12.5;
    // The tonnage is all the sources hold: no more is possible, less lowers the silica.
    explanation.limits = {
        Limit(Kind::Tonnage, Bound::Equal, 1700, true, {0.0, 1700.0}, {4e-4, 900.0}),
        Limit(Kind::Element, Bound::Max, 48, false, {0.0, std::nullopt}, {0.0, 43.4}, CaO),
    };
    explanation.sources = {{"Low", 800, std::nullopt, std::nullopt}, {"High", 0, 0.0, std::nullopt}};
    EXPECT_EQ(ExplanationText(explanation, input, DefaultElementLabel),
              "The optimum: SiO2 12.5\n"
              "Limits that hold the blend:\n"
              "  requested tonnage 1700 t holds the blend: no blend meets the request with more; each 100 t "
              "less lowers SiO2 by 0.04, down to 900 t\n"
              "Other limits:\n"
              "  CaO max 48: each 0.01 more leaves SiO2 as it is, without end; each 0.01 less leaves SiO2 as "
              "it is, down to 43.4\n"
              "Sources left out:\n"
              "  High: each tonne forced in leaves SiO2 as it is\n");

    explanation.limits.erase(explanation.limits.begin());
    const std::string none = ExplanationText(explanation, input, DefaultElementLabel);
    EXPECT_EQ(none.rfind("The optimum: SiO2 12.5\nNo limit holds the blend:\n  CaO max 48: ", 0), 0u) << none;
}

// The solver's rounding goes from range ends and relaxations, which read to the reports' 0.01 t, and a
// small rate is told over round tonnes that show its change within the room it has.
TEST(ExplanationText, FiguresReadRoundAndSmallRatesOverStepsThatShowThem) {
    ModelInput input = SilicaRequest();
    input.sources[1].upperBound = 5000;
    Explanation explanation;
    explanation.optimal = true;
    explanation.figure = 12.4999999;
    ExplainedLimit low =
        Limit(Kind::SourceMax, Bound::Max, 800, true, {-2.5e-6, 1000.00000065}, {-2.5e-6, 199.9999996});
    low.source = 0;
    explanation.limits = {low};
    // High has room for 5000 t but could displace only the 800 t blended.
    explanation.sources = {{"Low", 800, std::nullopt, std::nullopt}, {"High", 0, 1e-4, std::nullopt}};
    EXPECT_EQ(
        ExplanationText(explanation, input, DefaultElementLabel),
        "The optimum: SiO2 12.5\n"
        "Limits that hold the blend:\n"
        "  Low max 800 t holds the blend: each 100 t more lowers SiO2 by 0.00025, up to 1000 t; each 100 t "
        "less raises SiO2 by 0.00025, down to 200 t\n"
        "Sources left out:\n"
        "  High: each 100 t forced in changes SiO2 by 0.01\n");

    Explanation conflict;
    conflict.infeasible = true;
    const ExplainedLimit tonnage = Limit(Kind::Tonnage, Bound::Equal, 1750, true, {}, {});
    conflict.conflict = {tonnage};
    conflict.relaxations = {{tonnage, 1750, 1699.9999994}};
    EXPECT_EQ(ExplanationText(conflict, input, DefaultElementLabel),
              "These limits cannot all hold:\n"
              "  requested tonnage 1750 t\n"
              "Any one of these changes alone makes the request possible:\n"
              "  requested tonnage 1750 t -> 1700 t\n");
}

} // namespace
} // namespace kalvera
