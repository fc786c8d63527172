/*
 * Checks how a blend result is turned into chart rows. One test runs the blast optimizer on two
 * hand-made blasts and hands its result, with the same request, to BlastChart. The other calls
 * ChartSectionOf directly with a value callback, so a missing value can be fed in without solving
 * anything. In both, the rows of the constrained elements come first and the optimized element,
 * where there is one, follows them.
 */
#include "optimize/chart/BlendChart.h"
#include "optimize/blast/BlastOptimization.h"
#include "project/ParameterRequests.h"

#include <gtest/gtest.h>

namespace kalvera {
namespace {

BLAST Blast(std::string name, float cao, float sio2) {
    BLAST b;
    b.Name = std::move(name);
    b.Quantity = 1000.0;
    b.Values.fill(1.0f);
    b.Values[CaO] = cao;
    b.Values[SiO2] = sio2;
    return b;
}

COptimizationParameters CaoBetween45And50(OptimizationMode mode, double target = 0.0) {
    COptimizationParameters p;
    p.mode = CodeOf(mode);
    p.element = "SiO2";
    p.target = target;
    // Well below the 1000 t each blast holds, so availability never limits the mix and CaO alone
    // decides it.
    p.tonnage = 100.0;
    p.set[CaO] = 1;
    p.min[CaO] = 45.0;
    p.max[CaO] = 50.0;
    return p;
}

// Limestone and marl: the most silica the blend can hold is where CaO sits on its lower limit.
TEST(BlendChart, RowsOfABlastOptimizationMarkTheLimitItSitsOn) {
    // With a lime share x the blend has CaO = 40 + 15x and SiO2 = 20 - 15x. CaO = 45 gives x = 1/3
    // and therefore SiO2 = 15, the values expected below.
    const std::vector<BLAST> blasts = {Blast("marl", 40.0f, 20.0f), Blast("lime", 55.0f, 5.0f)};
    const COptimizationParameters p = CaoBetween45And50(OptimizationMode::Maximize);
    const BlastOptimizationRun run = OptimizeBlasts(RequestOf(p), blasts, {"45.00 <= CaO <= 50.00"});
    ASSERT_FALSE(run.result.message);

    const BlendChart chart = BlastChart(RequestOf(p), run.result);
    ASSERT_EQ(chart.sections.size(), 1u);
    const std::vector<ChartRow>& rows = chart.sections[0].rows;
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].label, "CaO");
    ASSERT_TRUE(rows[0].value);
    EXPECT_NEAR(*rows[0].value, 45.0, 1e-6);
    EXPECT_EQ(rows[0].min, 45.0);
    EXPECT_EQ(rows[0].max, 50.0);
    EXPECT_TRUE(rows[0].bindingMin);
    EXPECT_FALSE(rows[0].bindingMax);
    EXPECT_FALSE(rows[0].optimized);

    EXPECT_EQ(rows[1].label, "SiO2");
    EXPECT_TRUE(rows[1].optimized);
    ASSERT_TRUE(rows[1].value);
    EXPECT_NEAR(*rows[1].value, 15.0, 1e-6);
    EXPECT_FALSE(rows[1].target);
    EXPECT_FALSE(rows[1].min);

    // In Target mode the optimized row carries the target; CaO then lies inside its band.
    const COptimizationParameters t = CaoBetween45And50(OptimizationMode::Target, 10.0);
    const BlastOptimizationRun targeted = OptimizeBlasts(RequestOf(t), blasts, {"45.00 <= CaO <= 50.00"});
    ASSERT_FALSE(targeted.result.message);
    const std::vector<ChartRow> targetRows = BlastChart(RequestOf(t), targeted.result).sections[0].rows;
    ASSERT_EQ(targetRows.size(), 2u);
    EXPECT_EQ(targetRows[1].target, 10.0);
    EXPECT_NEAR(*targetRows[1].value, 10.0, 1e-6);
    EXPECT_NEAR(*targetRows[0].value, 50.0, 1e-6); // 10 % silica needs two thirds limestone
    // 40 + 15 * 2/3 = 50, so the target puts CaO on its upper limit.
    EXPECT_TRUE(targetRows[0].bindingMax);
}

TEST(BlendChart, MissingValuesAndModesWithoutAnOptimizedElement) {
    const ElementLimits c = {{CaO, 40, 50, "CaO"}, {MgO, 0, 3, "MgO"}};
    const std::vector<std::string> labels = {"Titration", "SiO2", "Al2O3", "Fe2O3", "CaO", "MgO"};
    // -1 stands for a missing value. It also lies below MgO's minimum of 0, so a plain comparison
    // with the limits would misjudge it.
    const auto value = [](size_t e) { return e == MgO ? -1.0 : 44.0; };

    const ChartSection tonnage =
        ChartSectionOf("Blend", c, labels, value, OptimizationMode::MaximizeTonnage, SiO2, 0.0);
    ASSERT_EQ(tonnage.rows.size(), 2u); // no optimized element when tonnage is what is maximized
    EXPECT_EQ(tonnage.rows[0].value, 44.0);
    EXPECT_FALSE(tonnage.rows[0].bindingMin || tonnage.rows[0].bindingMax);
    EXPECT_FALSE(tonnage.rows[1].value); // a missing value is no value, and binds nothing
    EXPECT_FALSE(tonnage.rows[1].bindingMin);

    const ChartSection minimize =
        ChartSectionOf("Blend", c, labels, value, OptimizationMode::Minimize, SiO2, 0.0);
    ASSERT_EQ(minimize.rows.size(), 3u);
    EXPECT_EQ(minimize.rows[2].label, "SiO2");
    // The 0.0 passed as target is ignored outside Target mode; the row must not show it as a
    // target of zero.
    EXPECT_FALSE(minimize.rows[2].target);

    // The comparison has a tolerance: solver rounding still counts as on the limit, a real gap of
    // 0.01 does not.
    EXPECT_TRUE(OnLimit(45.0 + 1e-9, 45.0));
    EXPECT_FALSE(OnLimit(45.01, 45.0));
}

} // namespace
} // namespace kalvera
