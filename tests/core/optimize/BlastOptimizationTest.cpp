/*
 * Runs the blast optimization end to end on two or three small blasts whose best blend can be
 * worked out by hand. Each test builds a request, may add element limits to it, and passes it to
 * OptimizeBlasts together with the blasts and the formatted constraint lines. The checks then read
 * the tonnes, the recomputed blend, the message and the report text. The chemistry coefficients
 * are shared global state, so the fixture resets them before each test.
 */
#include "optimize/blast/BlastOptimization.h"
#include "chemistry/ChemistryCoefficients.h"
#include "chemistry/DerivedElements.h"
#include "project/ParameterRequests.h"

#include "TestBlasts.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace kalvera {
namespace {

using test::Blast;

// Mode -1 minimizes the element, 1 maximizes it, 0 aims at the target and 2 maximizes the tonnage.
// Callers pass 0 for a target or tonnage that their mode does not use.
COptimizationParameters Request(int mode, double target, double tonnage) {
    COptimizationParameters p;
    p.mode = mode;
    p.element = "SiO2";
    p.target = target;
    p.tonnage = tonnage;
    return p;
}

// The arrays run in parallel by element index. The label has to be filled along with the limits
// because Lines formats it for each element that is set.
void Constrain(COptimizationParameters& p, int e, double min, double max) {
    p.set[static_cast<size_t>(e)] = 1;
    p.min[static_cast<size_t>(e)] = min;
    p.max[static_cast<size_t>(e)] = max;
    p.label[static_cast<size_t>(e)] = std::string(ElementLabel(e));
}

// Lines come out in element order, whatever order the constraints were added in. Build them from
// the same request that is passed to OptimizeBlasts, or the two will disagree.
std::vector<std::string> Lines(const COptimizationParameters& p) {
    std::vector<std::string> lines;
    for (size_t e = 0; e < p.set.size(); ++e)
        if (p.set[e])
            lines.push_back(FormatConstraintLine(p.min[e], p.label[e], p.max[e]));
    return lines;
}

class BlastOptimization : public ::testing::Test {
protected:
    // The assignment goes through the returned reference, so coefficients changed by an earlier
    // test in the same process cannot leak into this one.
    void SetUp() override { CurrentCoefficients() = ChemistryCoefficients{}; }
};

TEST_F(BlastOptimization, TonnesPerModeOnTwoBlasts) {
    struct Case {
        const char* what;
        COptimizationParameters request;
        double quantity2;
        std::vector<double> tonnes;
        double total;
    };
    // The request is taken by value, so each table row gets its own constrained copy.
    auto constrained = [](COptimizationParameters p, double min, double max) {
        Constrain(p, SiO2, min, max);
        return p;
    };
    // B1 has 10 % SiO2 and B2 has 20 %. For 150 t at 12 %, 120 * 10 + 30 * 20 = 1800 = 150 * 12.
    // Under the 12 % ceiling all 200 t of B1 leave room for 50 t of B2, since 200 * 2 = 50 * 8. In
    // the last case everything blends to 4000 / 300 = 13.3 %, inside the limits.
    const std::vector<Case> cases = {
        {"minimize to the lower bound", constrained(Request(-1, 0, 150), 12, 14), 200, {120, 30}, 150},
        {"maximize to the upper bound", constrained(Request(1, 0, 150), 12, 14), 200, {90, 60}, 150},
        {"target reached", Request(0, 13, 150), 200, {105, 45}, 150},
        {"target above every blast", Request(0, 25, 150), 200, {0, 150}, 150},
        {"tonnage under a ceiling", constrained(Request(2, 0, 0), 0, 12), 100, {200, 50}, 250},
        {"tonnage with everything fitting", constrained(Request(2, 0, 0), 12, 14), 100, {200, 100}, 300},
    };
    for (const Case& c : cases) {
        const std::vector<BLAST> blasts = {Blast("B1", 200, 10), Blast("B2", c.quantity2, 20)};
        const BlastOptimizationRun run = OptimizeBlasts(RequestOf(c.request), blasts, Lines(c.request));
        // The message is dereferenced only when the assertion fails, which is when there is one to
        // read.
        ASSERT_TRUE(run.result.Succeeded()) << c.what << ": " << run.result.message->id;
        ASSERT_EQ(run.result.tonnes.size(), 2u);
        EXPECT_NEAR(run.result.tonnes[0], c.tonnes[0], 1e-3) << c.what;
        EXPECT_NEAR(run.result.tonnes[1], c.tonnes[1], 1e-3) << c.what;
        EXPECT_NEAR(run.result.total, c.total, 1e-3) << c.what;
        // Only used blasts get a report line.
        EXPECT_EQ(run.report.find("Blast  B1") != std::string::npos, c.tonnes[0] != 0) << c.what;
        // B2 is used in every case, so its line is expected unconditionally. B1 drops out only
        // where the target is above both blasts.
        EXPECT_NE(run.report.find("Blast  B2"), std::string::npos) << c.what;
    }
}

// 105 t of B1 and 45 t of B2 meet 13 % exactly, so both programs can reach the target and the tie
// goes to program 2.
TEST_F(BlastOptimization, TargetReachedByBothProgramsReportsTheSecond) {
    const BlastOptimizationRun run =
        OptimizeBlasts(RequestOf(Request(0, 13, 150)), {Blast("B1", 200, 10), Blast("B2", 200, 20)}, {});
    ASSERT_TRUE(run.result.Succeeded());
    EXPECT_EQ(run.result.program, 2);
    EXPECT_NEAR(run.result.blend.values[SiO2], 13.0, 1e-4);
}

TEST_F(BlastOptimization, RequestAboveTheAvailableTonnageIsInfeasible) {
    // The two blasts hold 400 t together, short of the 500 t requested. No limits are set, so
    // tonnage alone causes the failure.
    const BlastOptimizationRun run =
        OptimizeBlasts(RequestOf(Request(1, 0, 500)), {Blast("B1", 200, 10), Blast("B2", 200, 20)}, {});
    EXPECT_EQ(run.result.message, (ModelMessage{msg::Infeasible, {}}));
    EXPECT_TRUE(run.report.empty());
}

TEST_F(BlastOptimization, RatioConstraintHoldsOnTheRecomputedBlend) {
    // Stored MS 1.67 and 3.33: neither blast lies in the range, the blend must.
    COptimizationParameters request = Request(-1, 0, 150);
    // With 4 and 2 in the denominator, MS 2.0 corresponds to 2.0 * 6 = 12 % SiO2, which a mix of
    // 10 % and 20 % can reach.
    Constrain(request, MS, 2.0, 3.0);
    const std::vector<BLAST> blasts = {Blast("B1", 200, 10), Blast("B2", 200, 20)};
    const BlastOptimizationRun run = OptimizeBlasts(RequestOf(request), blasts, Lines(request));
    ASSERT_TRUE(run.result.Succeeded());
    const double ms = run.result.blend.values[MS];
    EXPECT_GE(ms, 2.0 - 1e-5);
    EXPECT_LE(ms, 3.0 + 1e-5);
    EXPECT_NEAR(ms, 2.0, 1e-4); // minimizing SiO2 drives it to the lower bound
    // The ratio must be computed from the blended oxides, not averaged from the stored ratios of
    // the blasts.
    EXPECT_NEAR(ms, ComputeMS(run.result.blend.values[SiO2], 4, 2), 1e-9);
}

TEST_F(BlastOptimization, MissingChlorineOfAUsedBlastMakesTheBlendsMissing) {
    std::vector<BLAST> blasts = {Blast("B1", 200, 10), Blast("B2", 200, 20)};
    // Chlorine is not constrained here, so the gap does not stop the solve. Reaching 12 % SiO2
    // takes 30 t of B2, which makes its missing value count.
    blasts[0].Values[Cl] = 0.02f;
    blasts[1].Values[Cl] = -1;
    COptimizationParameters request = Request(-1, 0, 150);
    Constrain(request, SiO2, 12, 14);
    const BlastOptimizationRun run = OptimizeBlasts(RequestOf(request), blasts, Lines(request));
    ASSERT_TRUE(run.result.Succeeded());
    // The result is the missing marker itself. Averaging -1 as if it were a measurement would give
    // (120 * 0.02 - 30) / 150 = -0.184.
    EXPECT_EQ(run.result.blend.values[Cl], -1.0);
    EXPECT_NEAR(run.result.blend.values[SiO2], 12.0, 1e-4);
}

TEST_F(BlastOptimization, MissingValueStopsBeforeSolving) {
    std::vector<BLAST> blasts = {Blast("B1", 200, 10), Blast("B2", 200, 20), Blast("B3", 200, 15)};
    // CaO is constrained below, so one blast without it is enough to end the run with an error
    // naming that blast.
    blasts[2].Values[CaO] = -1;
    COptimizationParameters request = Request(1, 0, 150);
    Constrain(request, CaO, 30, 50);
    const BlastOptimizationRun run = OptimizeBlasts(RequestOf(request), blasts, Lines(request));
    ASSERT_TRUE(run.result.message);
    EXPECT_EQ(FormatMessage(run.result.message->id, run.result.message->args).substr(0, 6), "Error,");
    EXPECT_EQ(run.result.message->args, MessageArgs{"B3"});
    EXPECT_TRUE(run.report.empty());
}

TEST_F(BlastOptimization, DebugFileHoldsTheFirstProgram) {
    // The process id keeps test processes running at the same time from sharing one file.
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("kalvera-opt-debug-" + std::to_string(::getpid()) + ".txt");
    COptimizationParameters request = Request(0, 13, 150);
    const BlastOptimizationRun run =
        OptimizeBlasts(RequestOf(request), {Blast("B1", 200, 10), Blast("B2", 200, 20)}, {}, path);
    ASSERT_TRUE(run.result.Succeeded());
    std::ifstream in(path);
    ASSERT_TRUE(in);
    std::string first;
    // The coefficients are 10 - 13 = -3 and 20 - 13 = 7. The comparison is exact, so column widths
    // and spacing are part of what is checked.
    std::getline(in, first);
    // P1's target row: SiO2 - 13 per blast, >= 0.
    EXPECT_EQ(first, "     -3.00      7.00 B:       0.00 IBT:   -1");
    in.close();
    std::filesystem::remove(path);
}

} // namespace
} // namespace kalvera
