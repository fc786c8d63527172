/*
 * Checks the search for pairs of blasts that together reach a target grade and tonnage. A pair
 * gives a small linear system, solved without row exchanges; pairs with a refused pivot, a tonnage
 * that can't be taken or a failed restriction are dropped, and the rest are numbered, ranked and
 * printed. That numbering ties together the successes, the best position, the found callback and
 * FindSuccessfulPair. Later tests vary how the run is made, held or streamed, on one thread or
 * several, and expect the same report each time.
 */
#include "CombineFixture.h"

#include "chemistry/ChemistryCoefficients.h"
#include "combine/CombinationAnalysis.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <random>
#include <string_view>
#include <system_error>
#include <thread>

namespace kalvera {
namespace {

using testing::MakeBlast;
using testing::SiO2Target;

// The chemistry coefficients live outside the tests, behind CurrentCoefficients, so each test of
// this fixture starts by putting the defaults back; a value left by another test would shift
// derived grades such as LSF.
class CombinationAnalysis : public ::testing::Test {
protected:
    void SetUp() override { CurrentCoefficients() = ChemistryCoefficients{}; }
};

// Joins the two names of every success in report order. The order inside a pair matters: A-B and
// B-A are different systems, and one may be solvable where the other is not.
std::vector<std::string> PairNames(const CombinationOutcome& outcome) {
    std::vector<std::string> pairs;
    for (const CSuccessfulComb& c : outcome.successes)
        pairs.push_back(c.names[0] + "-" + c.names[1]);
    return pairs;
}

TEST(CombinationCounting, FactorialAndBinomial) {
    EXPECT_EQ(Factorial(0), 1);
    EXPECT_EQ(Factorial(1), 1);
    EXPECT_EQ(Factorial(5), 120);
    // 12! is the largest factorial that fits in 32 bits; 13! = 6227020800 does not, and out of
    // range arguments give -1 instead of a wrapped number.
    EXPECT_EQ(Factorial(12), 479001600);
    EXPECT_EQ(Factorial(13), -1);
    EXPECT_EQ(Factorial(-1), -1);

    // The group size comes first and the number of blasts second: 2 out of 3 makes 3 pairs.
    EXPECT_EQ(Binomial(2, 3), 3);
    EXPECT_EQ(Binomial(2, 1000), 499500);
    EXPECT_EQ(Binomial(2, 2000), 1999000);
    EXPECT_EQ(Binomial(12, 20), 125970);
    EXPECT_EQ(Binomial(3, 2), -1);   // k > n
    EXPECT_EQ(Binomial(13, 20), -1); // k > 12
    // 70 000 blasts make more pairs than 32 bits hold: refused rather than wrapped to a wrong count.
    EXPECT_EQ(Binomial(2, 70000), -1);
    // 65536 * 65535 / 2 = 2147450880 is still below the signed 32-bit limit of 2147483647, while
    // 70000 * 69999 / 2 = 2449965000 is beyond it.
    EXPECT_EQ(Binomial(2, 65536), 2147450880);
}

TEST(SolveLinearSystem, SolvesWithoutRowExchangesAndRefusesSmallPivots) {
    std::array<std::array<double, 2>, 2> A{{{2.0, 1.0}, {1.0, 3.0}}};
    std::array<double, 2> b{5.0, 10.0};
    // The solution replaces the right-hand side: 2 * 1 + 3 = 5 and 1 + 3 * 3 = 10.
    ASSERT_TRUE(SolveLinearSystem(A, b, 2));
    EXPECT_DOUBLE_EQ(b[0], 1.0);
    EXPECT_DOUBLE_EQ(b[1], 3.0);

    // A zero first pivot fails even though exchanging the rows would solve it.
    A = {{{0.0, 1.0}, {1.0, 1.0}}};
    b = {1.0, 2.0};
    EXPECT_FALSE(SolveLinearSystem(A, b, 2));

    // The limit applies to the size of the pivot, not its sign, and is exclusive: 1e-10 is still
    // refused, 2e-10 is accepted.
    for (const auto& [pivot, solvable] : {std::pair{1e-10, false}, {-1e-10, false}, {2e-10, true}}) {
        std::array<std::array<double, 2>, 2> P{{{pivot, 0.0}, {0.0, 1.0}}};
        std::array<double, 2> q{1.0, 1.0};
        EXPECT_EQ(SolveLinearSystem(P, q, 2), solvable) << pivot;
    }

    std::array<std::array<double, 2>, 2> one{{{4.0, 9.0}, {9.0, 9.0}}};
    std::array<double, 2> r{8.0, 9.0};
    // With size 1 the system is 4 x = 8; the second entry of the right-hand side must keep its 9.
    ASSERT_TRUE(SolveLinearSystem(one, r, 1)); // only the leading 1 x 1 part
    EXPECT_DOUBLE_EQ(r[0], 2.0);
    EXPECT_DOUBLE_EQ(r[1], 9.0);
    EXPECT_TRUE(SolveLinearSystem(one, r, 0));
}

TEST_F(CombinationAnalysis, FiftyFiftyPairReport) {
    const CombinationOutcome outcome =
        AnalyseCombinations({MakeBlast("A", 1000, 12), MakeBlast("B", 1000, 16)}, SiO2Target(100, 14), 1);
    ASSERT_EQ(outcome.successes.size(), 1u);
    // 12 a + 16 b = 1400 with a + b = 100 gives 50 t each, which is 5% of either 1000 t blast.
    EXPECT_DOUBLE_EQ(outcome.successes[0].tonnages[0], 50.0);
    EXPECT_DOUBLE_EQ(outcome.successes[0].tonnages[1], 50.0);
    EXPECT_EQ(outcome.best.position, 0);
    EXPECT_DOUBLE_EQ(outcome.best.composition[SiO2], 14.0);

    const std::string& r = outcome.report;
    const std::string head =
        "Blast Combination Analysis Results\r\n"
        "Analyzing combinations of 2 blasts from a series of 2 blasts\r\n"
        "Number of combinations to analyse: 1\r\n"
        "Target combined tonnage: 100.00\r\n"
        "Target SiO2: 14.00\r\n"
        "Restriction applied to individual blast quantity, must be greater than 0.000 of "
        "combination total quantity\r\n"
        "Successful combinations are ranked by smallest combined SiO2 grade standard "
        "deviation\r\n"
        "\r\n\r\nResults for Period #1\r\n"
        "\r\n\r\nSuccessful combination #1\r\n"
        "          50.00 tonnes of Blast A (5.00% of blast, 50.00% of combination)\r\n"
        "          50.00 tonnes of Blast B (5.00% of blast, 50.00% of combination)\r\n"
        "         100.00 total tonnes\r\n"
        "  Titration      80.00        SiO2      14.00       Al2O3       3.00       "
        "Fe2O3       2.00\r\n";
    EXPECT_EQ(r.substr(0, head.size()), head);
    EXPECT_NE(r.find("\r\n\r\nBest Solution found: Combination #1\r\n"
                     "          50.00 tonnes of Blast A\r\n"
                     "          50.00 tonnes of Blast B\r\n"
                     "         100.00 total tonnes\r\n"
                     "           0.35 Standard Deviation of SiO2 in combination\r\n"),
              std::string::npos);
    EXPECT_NE(r.find("       C4AF       6.08\r\n\r\nTotal"), std::string::npos);
    const std::string tail = "\r\nTotal number of successful combinations: 1";
    EXPECT_EQ(r.substr(r.size() - tail.size()), tail); // no line end after the count
}

// The composition lines are written without printf; their text must still be printf's, halves, signs,
// the missing value and the very large included.
TEST_F(CombinationAnalysis, CompositionLinesAreThoseOfPrintf) {
    CombinationSetup setup = SiO2Target(100, 14);
    setup.targetElement.reset(); // the composition is the first blast's own values
    CombinationBlast odd = MakeBlast("ODD", 1000, 0.125f);
    // Exact ties are among these: 0.125 and 0.375 have exact binary forms, so two decimals fall
    // halfway and round to even in the C library's default mode, 0.12 and 0.38. 2.675f lies just
    // below its decimal form and gives 2.67.
    const float values[] = {0.125f, 2.675f, -0.005f, 0.375f, -1.0f, 1e20f, 123456.789f, -0.0f, 0.995f, 7.0f};
    for (int e = 0; e < 12; ++e)
        odd.values[static_cast<size_t>(e)] = values[static_cast<size_t>(e) % std::size(values)];
    odd.values[CostFactor] = 1e-7f;
    const CombinationOutcome outcome = AnalyseCombinations({odd, MakeBlast("B", 1000, 16)}, setup, 1);
    ASSERT_EQ(outcome.successes.size(), 1u);
    const auto& c = outcome.best.composition;
    std::string expected;
    for (int row = 0; row < 5; ++row) {
        char line[256];
        const int e = row * 4;
        std::snprintf(line, sizeof line,
                      "%11.11s %10.2lf %11.11s %10.2lf %11.11s %10.2lf %11.11s %10.2lf\r\n",
                      std::string(ElementLabel(e)).c_str(), c[e], std::string(ElementLabel(e + 1)).c_str(),
                      c[e + 1], std::string(ElementLabel(e + 2)).c_str(), c[e + 2],
                      std::string(ElementLabel(e + 3)).c_str(), c[e + 3]);
        expected += line;
    }
    // Searching from the tonnage total pins the rows to their place under the pair; with one
    // success its composition is also the best one.
    EXPECT_NE(outcome.report.find("total tonnes\r\n" + expected), std::string::npos) << expected;
}

TEST_F(CombinationAnalysis, PairsThatCannotBeTakenAreDropped) {
    struct Case {
        const char* what;
        std::vector<CombinationBlast> blasts;
        std::function<void(CombinationSetup&)> change;
        std::vector<std::string> pairs;
    };
    const auto none = [](CombinationSetup&) {};
    // A ratio target is made linear: MA = Al2O3 / Fe2O3 = 1.5 becomes Al2O3 - 1.5 Fe2O3 = 0, and
    // that difference is the blast's coefficient in the system.
    const auto maTarget = [](CombinationSetup& s) {
        s.targetElement = MA;
        s.targetValue = 1.5;
        s.targetLabel = "MA";
    };
    CombinationBlast ma1 = MakeBlast("M1", 1000, 14), ma2 = MakeBlast("M2", 1000, 14);
    ma1.values[Al2O3] = 3;
    ma1.values[Fe2O3] = 2; // coefficient 3 - 1.5 x 2 = 0
    ma2.values[Al2O3] = 6;
    ma2.values[Fe2O3] = 5; // coefficient -1.5
    // The expected pairs follow from value minus target as coefficient. With the on-target blast
    // first, the leading coefficient is 14 - 14 = 0 and the pair is lost; with it second, the
    // pivot is 16 - 14 = 2 and the pair stands. For 15 and 16 the equations ask for 200 t and -100
    // t, which can't be taken, and for two blasts of 16 one equation is a multiple of the other.
    const std::vector<Case> cases{
        {"feasible", {MakeBlast("A", 1000, 12), MakeBlast("B", 1000, 16)}, none, {"A-B"}},
        {"x1 = 50 > 40", {MakeBlast("A", 40, 12), MakeBlast("B", 1000, 16)}, none, {}},
        {"singular", {MakeBlast("A", 1000, 16), MakeBlast("B", 1000, 16)}, none, {}},
        {"both above target", {MakeBlast("A", 1000, 15), MakeBlast("B", 1000, 16)}, none, {}},
        {"first on target: pivot 0", {MakeBlast("A", 1000, 14), MakeBlast("B", 1000, 16)}, none, {}},
        {"first on target, other order", {MakeBlast("B", 1000, 16), MakeBlast("A", 1000, 14)}, none, {"B-A"}},
        {"MA pivot 0", {ma1, ma2}, maTarget, {}},
        {"MA other order", {ma2, ma1}, maTarget, {"M2-M1"}},
    };
    for (const Case& c : cases) {
        CombinationSetup setup = SiO2Target(100, 14);
        c.change(setup);
        EXPECT_EQ(PairNames(AnalyseCombinations(c.blasts, setup, 1)), c.pairs) << c.what;
    }

    // The pair solved in the other order takes everything from the blast on target.
    const CombinationOutcome other =
        AnalyseCombinations({MakeBlast("B", 1000, 16), MakeBlast("A", 1000, 14)}, SiO2Target(100, 14), 1);
    ASSERT_EQ(other.successes.size(), 1u);
    // The grade equation is 2 * B + 0 * A = 0, so B gives nothing and A the full 100 t. Rounding
    // may leave a tiny residue in B, hence the absolute tolerance.
    EXPECT_NEAR(other.successes[0].tonnages[0], 0.0, 1e-12);
    EXPECT_DOUBLE_EQ(other.successes[0].tonnages[1], 100.0);
}

TEST_F(CombinationAnalysis, WithoutTargetEveryPairTakesTheTonnageFromItsFirstBlast) {
    CombinationSetup setup = SiO2Target(100, 14);
    setup.targetElement.reset();
    const CombinationOutcome all = AnalyseCombinations(
        {MakeBlast("P", 1000, 12), MakeBlast("Q", 1000, 13), MakeBlast("R", 1000, 14)}, setup, 1);
    EXPECT_EQ(PairNames(all), (std::vector<std::string>{"P-Q", "P-R", "Q-R"}));
    EXPECT_NE(all.report.find("Number of combinations to analyse: 3\r\n"), std::string::npos);
    for (const CSuccessfulComb& c : all.successes) {
        EXPECT_DOUBLE_EQ(c.tonnages[0], 100.0);
        EXPECT_DOUBLE_EQ(c.tonnages[1], 0.0);
    }
    EXPECT_EQ(all.report.find("Target SiO2"), std::string::npos);
    // The blend is the first blast alone.
    EXPECT_DOUBLE_EQ(all.best.composition[SiO2], 12.0);

    // A first blast too small for the tonnage fails; the last blast is never a first one.
    const CombinationOutcome small = AnalyseCombinations(
        {MakeBlast("P", 50, 12), MakeBlast("Q", 1000, 13), MakeBlast("R", 10, 14)}, setup, 1);
    // P holds 50 t of the 100 t needed, which drops both of its pairs. R with only 10 t is no
    // obstacle in Q-R, since nothing is taken from it.
    EXPECT_EQ(PairNames(small), (std::vector<std::string>{"Q-R"}));
    EXPECT_NE(small.report.find("(0.00% of blast, 0.00% of combination)"), std::string::npos);
}

// The cases start from the pair that takes 50 t of A and 50 t of B, then change the setup or the
// blasts. The bounds are not symmetric: a combined grade equal to the minimum passes, one equal to
// the maximum fails.
TEST_F(CombinationAnalysis, RestrictionsOnTheFiftyFiftyPair) {
    struct Case {
        const char* what;
        std::function<void(CombinationSetup&, std::vector<CombinationBlast>&)> change;
        bool passes;
    };
    const std::vector<Case> cases{
        {"quantity share 50 >= 50", [](auto& s, auto&) { s.quantityPercent = 50; }, true},
        {"quantity share 50 < 50.01", [](auto& s, auto&) { s.quantityPercent = 50.01; }, false},
        {"cost factor 0 everywhere",
         [](auto& s, auto&) {
             // With no cost at all there is no share to compute, and the pair passes even at 90%.
             s.costOn = true;
             s.costPercent = 90;
         },
         true},
        {"cost share 25 >= 25",
         [](auto& s, auto& b) {
             // A carries 50 * 1 of a total cost of 50 * 1 + 50 * 3 = 200, a share of 25%, which
             // just meets the limit.
             s.costOn = true;
             s.costPercent = 25;
             b[0].values[CostFactor] = 1;
             b[1].values[CostFactor] = 3;
         },
         true},
        {"cost share 25 < 30",
         [](auto& s, auto& b) {
             s.costOn = true;
             s.costPercent = 30;
             b[0].values[CostFactor] = 1;
             b[1].values[CostFactor] = 3;
         },
         false},
        {"combined grade at its lower bound",
         [](auto& s, auto&) {
             s.combinedOn = true;
             s.combinedElement = SiO2;
             s.combinedMin = 14;
             s.combinedMax = 15;
         },
         true},
        {"combined grade at its upper bound",
         [](auto& s, auto&) {
             s.combinedOn = true;
             s.combinedElement = SiO2;
             s.combinedMin = 13;
             s.combinedMax = 14;
         },
         false},
        {"combined grade missing although inside the bounds",
         [](auto& s, auto& b) {
             s.combinedOn = true;
             s.combinedElement = MgO;
             // The missing marker -1 lies between -2 and 0, so only a check for the marker itself
             // can reject the pair.
             s.combinedMin = -2;
             s.combinedMax = 0;
             b[1].values[MgO] = -1;
         },
         false},
        {"combined grade without element",
         [](auto& s, auto&) {
             s.combinedOn = true;
             s.combinedMin = -1e9f;
             s.combinedMax = 1e9f;
         },
         false},
        {"combined grade switch off", [](auto& s, auto&) { s.combinedElement = SiO2; }, true},
        // LSF of the blend (SiO2 14, Al2O3 3, Fe2O3 2, CaO 44) is 44 / 43.9 = 1.0023: a derived element.
        {"combined derived grade inside",
         [](auto& s, auto&) {
             s.combinedOn = true;
             s.combinedElement = LSF;
             s.combinedMin = 1.0f;
             s.combinedMax = 1.003f;
         },
         true},
        {"combined derived grade outside",
         [](auto& s, auto&) {
             s.combinedOn = true;
             s.combinedElement = LSF;
             s.combinedMin = 1.003f;
             s.combinedMax = 2;
         },
         false},
        {"cost factor missing in one blast",
         [](auto& s, auto& b) {
             s.costOn = true;
             s.costPercent = 25;
             // Summed blindly, 50 * 1 and 50 * -1 would give a total of 0, as if the blasts had no
             // cost; the missing marker has to be noticed first.
             b[0].values[CostFactor] = 1;
             b[1].values[CostFactor] = -1;
         },
         false},
    };
    for (const Case& c : cases) {
        CombinationSetup setup = SiO2Target(100, 14);
        std::vector<CombinationBlast> blasts{MakeBlast("A", 1000, 12), MakeBlast("B", 1000, 16)};
        c.change(setup, blasts);
        EXPECT_EQ(AnalyseCombinations(blasts, setup, 1).successes.size(), c.passes ? 1u : 0u) << c.what;
    }
}

// A(SiO2 12, Al2O3 3), B(16, 3), C(30, 6), 1000 t each, SiO2 = 14 on 100 t: A-B takes 50 + 50 and leaves
// Al2O3 at 11 700 / 2 900 = 4.0345; A-C takes 88.89 + 11.11 and leaves 11 666.67 / 2 900 = 4.0230; B-C is
// infeasible.
std::vector<CombinationBlast> InventoryBlasts() {
    std::vector<CombinationBlast> blasts{MakeBlast("A", 1000, 12), MakeBlast("B", 1000, 16),
                                         MakeBlast("C", 1000, 30)};
    blasts[2].values[Al2O3] = 6;
    return blasts;
}

TEST_F(CombinationAnalysis, InventoryGradeRanksAndRestricts) {
    CombinationSetup setup = SiO2Target(100, 14);
    // Ranking 1 orders the pairs by the grade of what stays in the inventory; its distance from
    // the wanted value decides, smaller first.
    setup.ranking = 1;
    setup.inventoryClosestElement = Al2O3;
    setup.inventoryClosestLabel = "Al2O3";

    setup.inventoryClosestValue = 4.0f;
    CombinationOutcome toFour = AnalyseCombinations(InventoryBlasts(), setup, 1);
    EXPECT_EQ(PairNames(toFour), (std::vector<std::string>{"A-B", "A-C"}));
    // A-C leaves 4.0230, closer to 4.0 than the 4.0345 of A-B.
    EXPECT_EQ(toFour.best.position, 1);
    EXPECT_NEAR(toFour.best.rankingValue, 11666.666666 / 2900 - 4.0, 1e-6);
    // Under each pair the best value so far, then the composition on the same line.
    EXPECT_NE(toFour.report.find("Classification ranking value\r\n: 0.0345  Titration"), std::string::npos);
    EXPECT_NE(toFour.report.find("Classification ranking value\r\n: 0.0230  Titration"), std::string::npos);
    EXPECT_NE(toFour.report.find("ranked by blast inventory Al2O3 grade closest to 4.000\r\n"),
              std::string::npos);

    setup.inventoryClosestValue = 4.03f;
    // The same blasts rank the other way round: 4.0345 is 0.0045 from 4.03 and 4.0230 is 0.0070
    // from it.
    EXPECT_EQ(AnalyseCombinations(InventoryBlasts(), setup, 1).best.position, 0);

    setup.inventoryOn = true;
    setup.inventoryElement = Al2O3;
    setup.inventoryLabel = "Al2O3";
    setup.inventoryMin = 4.03f;
    setup.inventoryMax = 5.0f;
    EXPECT_EQ(PairNames(AnalyseCombinations(InventoryBlasts(), setup, 1)), (std::vector<std::string>{"A-B"}));
}

TEST_F(CombinationAnalysis, TakingTheWholeInventoryLeavesNoGrade) {
    CombinationSetup setup = SiO2Target(100, 14);
    setup.inventoryOn = true;
    setup.inventoryElement = SiO2;
    // Limits of a thousand million either way exclude no real grade, so a dropped pair can only
    // come from the missing grade.
    setup.inventoryMin = -1e9f;
    setup.inventoryMax = 1e9f;
    // 50 + 50 t take all there is: the inventory is empty and meets no bound.
    EXPECT_TRUE(
        AnalyseCombinations({MakeBlast("A", 50, 12), MakeBlast("B", 50, 16)}, setup, 1).successes.empty());
}

TEST_F(CombinationAnalysis, EqualRankingsKeepTheEarlierPair) {
    CombinationSetup setup = SiO2Target(100, 14);
    setup.targetElement.reset(); // every pair is its first blast alone: sigma is that blast's deviation
    const CombinationOutcome tie = AnalyseCombinations(
        {MakeBlast("P", 1000, 12, 0.3f), MakeBlast("Q", 1000, 12, 0.3f), MakeBlast("R", 1000, 12, 0.3f)},
        setup, 1);
    ASSERT_EQ(tie.successes.size(), 3u);
    // A later pair must be strictly better to take over; with three equal deviations the first
    // stays.
    EXPECT_EQ(tie.best.position, 0);

    const CombinationOutcome better = AnalyseCombinations(
        {MakeBlast("P", 1000, 12, 0.9f), MakeBlast("Q", 1000, 12, 0.3f), MakeBlast("R", 1000, 12, 0.3f)},
        setup, 1);
    // P-Q and P-R inherit 0.9 from P, Q-R has 0.3 from Q: the last pair wins, position 2 in the
    // outcome and #3 in the text.
    EXPECT_EQ(better.best.position, 2);
    EXPECT_NE(better.report.find("Best Solution found: Combination #3\r\n"), std::string::npos);
}

TEST_F(CombinationAnalysis, LsfTargetUsesTheCurrentCoefficients) {
    // LSF = CaO / (2.8 SiO2 + 1.1 Al2O3 + 0.7 Fe2O3) is not linear in the tonnes; the multiplied-out row
    // must still put the blend exactly on it.
    CombinationSetup setup = SiO2Target(100, 0);
    setup.targetElement = LSF;
    setup.targetLabel = "LSF";
    std::vector<CombinationBlast> blasts{MakeBlast("A", 1000, 10), MakeBlast("B", 1000, 16)};
    // Halfway between the two LSF values is not half the tonnage. Each blast weighs with its
    // denominator, 32.7 for A and 49.5 for B with Al2O3 3 and Fe2O3 2, so the target needs about
    // 60 t of A and 40 t of B.
    setup.targetValue = (blasts[0].values[LSF] + blasts[1].values[LSF]) / 2.0;
    const CombinationOutcome outcome = AnalyseCombinations(blasts, setup, 1);
    ASSERT_EQ(outcome.successes.size(), 1u);
    EXPECT_NEAR(outcome.best.composition[LSF], setup.targetValue, 1e-12);
    EXPECT_NE(outcome.successes[0].tonnages[0], 50.0);
}

TEST_F(CombinationAnalysis, ProgressIsReportedAndCancelStops) {
    std::vector<CombinationBlast> blasts;
    for (int i = 0; i < 40; ++i)
        blasts.push_back(MakeBlast("B" + std::to_string(i), 1000, 10.0f + 0.2f * static_cast<float>(i)));
    std::int64_t lastDone = -1, lastTotal = 0;
    // The run reads the flag through a pointer, so it has to outlive the call; being atomic, it
    // may be set while the run is going on.
    std::atomic<bool> cancel{false};
    CombinationProgress progress;
    progress.cancel = &cancel;
    progress.report = [&](std::int64_t done, std::int64_t total) {
        EXPECT_GE(done, lastDone);
        lastDone = done;
        lastTotal = total;
    };
    const CombinationOutcome whole = AnalyseCombinations(blasts, SiO2Target(100, 14), 1, {}, progress);
    EXPECT_FALSE(whole.cancelled);
    EXPECT_EQ(lastTotal, 40 * 39 / 2);
    EXPECT_EQ(lastDone, lastTotal);
    // Watched or not, the run is the same.
    EXPECT_EQ(whole.report, AnalyseCombinations(blasts, SiO2Target(100, 14), 1).report);

    progress.report = [&](std::int64_t done, std::int64_t) {
        // A report with 0 pairs done is passed over, so cancellation comes only after some pairs
        // were analysed.
        if (done > 0)
            cancel = true;
    };
    const CombinationOutcome stopped = AnalyseCombinations(blasts, SiO2Target(100, 14), 1, {}, progress);
    EXPECT_TRUE(stopped.cancelled);
    EXPECT_LT(stopped.successes.size(), whole.successes.size());
}

// A seeded quarry whose report runs to several hundred kilobytes.
std::vector<CombinationBlast> SeededQuarry(int n) {
    // The generator's sequence is fixed by the seed, but the distributions may differ between
    // standard libraries, so the tests compare runs with each other and not with fixed figures.
    std::mt19937 rng(2611u);
    std::uniform_real_distribution<float> silica(8.0f, 20.0f), deviation(0.1f, 2.0f);
    std::uniform_real_distribution<double> quantity(200.0, 3000.0);
    std::vector<CombinationBlast> blasts;
    for (int i = 0; i < n; ++i) {
        // The draws are made in separate statements because the order in which function arguments
        // are evaluated is not fixed; drawn inside the call, the blasts could differ between
        // compilers.
        const float siO2 = silica(rng);
        const float sd = deviation(rng);
        blasts.push_back(MakeBlast("B-" + std::to_string(i + 1), quantity(rng), siO2, sd));
    }
    return blasts;
}

TEST_F(CombinationAnalysis, ReportHandedOnAsFormedIsTheHeldReport) {
    const std::vector<CombinationBlast> blasts = SeededQuarry(80);
    CombinationSetup setup = SiO2Target(2500, 14);
    setup.quantityPercent = 20;
    const CombinationOutcome held = AnalyseCombinations(blasts, setup, 3);
    ASSERT_GT(held.report.size(), 250000u);

    std::vector<std::string> pieces;
    CombinationOutput output;
    output.write = [&pieces](std::string_view piece) { pieces.emplace_back(piece); };
    // Position 17 is asked for in advance, because a streamed run doesn't hold its successes for
    // later questions.
    output.keep = 17;
    const CombinationOutcome streamed = AnalyseCombinations(blasts, setup, 3, {}, {}, output);
    ASSERT_GT(pieces.size(), 3u);
    std::string joined;
    for (size_t k = 0; k < pieces.size(); ++k) {
        // Every piece but the last ends a line, so that a writer turning "\r\n" into "\n" never splits one.
        if (k + 1 < pieces.size()) {
            EXPECT_TRUE(pieces[k].ends_with("\r\n")) << k;
        }
        // A piece is about 64 KB and one stretch of pairs more, never the report whole.
        EXPECT_LT(pieces[k].size(), 200000u) << k;
        joined += pieces[k];
    }
    EXPECT_EQ(joined, held.report);
    // Text that went to the writer is not held a second time, and the number of pairs has to come
    // from successCount since the list is empty.
    EXPECT_TRUE(streamed.report.empty());
    EXPECT_TRUE(streamed.successes.empty());
    EXPECT_EQ(streamed.successCount, static_cast<long>(held.successes.size()));
    EXPECT_EQ(streamed.best.position, held.best.position);

    // What the outcome still holds: the best pair and the one asked for; the others are gone.
    for (const long position : {held.best.position, 17L}) {
        const std::optional<CSuccessfulComb> pair = SuccessAt(streamed, position);
        ASSERT_TRUE(pair) << position;
        EXPECT_EQ(pair->names, held.successes[static_cast<size_t>(position)].names) << position;
        EXPECT_EQ(pair->tonnages, held.successes[static_cast<size_t>(position)].tonnages) << position;
    }
    // If the best pair happened to be number 18 it would be held, and the next check would fail
    // for the wrong reason.
    ASSERT_NE(held.best.position, 18);
    EXPECT_FALSE(SuccessAt(streamed, 18));
    EXPECT_FALSE(SuccessAt(streamed, streamed.successCount));
    EXPECT_EQ(SuccessAt(held, 18)->names, held.successes[18].names);

    // Without a successful pair nothing is handed on: the short report stays for the caller.
    setup.quantityPercent = 101;
    // No blast can supply more than 100% of a combination, so a share of 101 rules out every pair.
    // The pieces are cleared because the writer still appends to the same vector.
    pieces.clear();
    const CombinationOutcome none = AnalyseCombinations(blasts, setup, 3, {}, {}, output);
    EXPECT_TRUE(pieces.empty());
    EXPECT_EQ(none.successCount, 0);
    EXPECT_EQ(none.report, AnalyseCombinations(blasts, setup, 3).report);
    EXPECT_NE(none.report.find("Best Solution found: Combination #0"), std::string::npos);
}

// The pair loop on several threads merges in the order of the pairs: the same report, best pair and
// successes as on one thread, held or handed on, with each ranking (the inventory ranking's lines carry
// the best value so far across the threads' blocks).
TEST_F(CombinationAnalysis, ThreadsGiveTheReportOfOneThread) {
    const std::vector<CombinationBlast> blasts = SeededQuarry(150);
    for (const int ranking : {0, 1, 2}) {
        CombinationSetup setup = SiO2Target(2500, 14);
        setup.quantityPercent = 20;
        setup.ranking = ranking;
        setup.combinedClosestElement = LSF;
        setup.combinedClosestValue = 1.0f;
        setup.inventoryClosestElement = SiO2;
        setup.inventoryClosestValue = 14.0f;
        CombinationOutput one;
        one.threads = 1;
        const CombinationOutcome single = AnalyseCombinations(blasts, setup, 2, {}, {}, one);
        ASSERT_GT(single.successes.size(), 1000u) << ranking;
        for (const int threads : {3, 8}) {
            CombinationOutput many;
            many.threads = threads;
            const CombinationOutcome threaded = AnalyseCombinations(blasts, setup, 2, {}, {}, many);
            EXPECT_EQ(threaded.report, single.report) << ranking << " " << threads;
            EXPECT_EQ(threaded.best.position, single.best.position) << ranking << " " << threads;
            EXPECT_EQ(PairNames(threaded), PairNames(single)) << ranking << " " << threads;

            std::string joined;
            many.write = [&joined](std::string_view piece) { joined += piece; };
            many.keep = 500;
            const CombinationOutcome streamed = AnalyseCombinations(blasts, setup, 2, {}, {}, many);
            EXPECT_EQ(joined, single.report) << ranking << " " << threads;
            ASSERT_TRUE(SuccessAt(streamed, 500));
            EXPECT_EQ(SuccessAt(streamed, 500)->names, single.successes[500].names);
        }
    }
}

// A caller that streams the report learns each successful pair's blasts in the report's order, on any
// number of threads, and finds any pair again from one it kept: the desktop program keeps one in many.
TEST_F(CombinationAnalysis, SuccessfulPairsAreFoundAgainFromOneKept) {
    const std::vector<CombinationBlast> blasts = SeededQuarry(80);
    CombinationSetup setup = SiO2Target(2500, 14);
    setup.quantityPercent = 20;
    const CombinationOutcome held = AnalyseCombinations(blasts, setup, 1);
    ASSERT_GT(held.successes.size(), 300u);
    for (const int threads : {1, 4}) {
        std::vector<std::pair<int, int>> found;
        CombinationOutput output;
        output.threads = threads;
        // A writer that drops the text is enough to stream the run while the callback collects the
        // pairs.
        output.write = [](std::string_view) {};
        output.found = [&found](long position, int first, int second) {
            // The vector is filled without a lock: positions must arrive as 0, 1, 2 and so on,
            // with no gap and no overlap between threads.
            EXPECT_EQ(position, static_cast<long>(found.size()));
            found.emplace_back(first, second);
        };
        AnalyseCombinations(blasts, setup, 1, {}, {}, output);
        ASSERT_EQ(found.size(), held.successes.size()) << threads;
        for (size_t p = 0; p < found.size(); ++p) {
            const auto& [first, second] = found[p];
            ASSERT_EQ(held.successes[p].names,
                      (std::vector<std::string>{blasts[static_cast<size_t>(first)].name,
                                                blasts[static_cast<size_t>(second)].name}))
                << p;
        }
    }
    // From a kept pair, the ones behind it up to the last; nothing past it or from no pair at all.
    std::vector<std::pair<int, int>> kept;
    CombinationOutput output;
    output.found = [&kept](long position, int first, int second) {
        // Keeping positions 0, 100, 200 and so on bounds a later search to 99 successes forward.
        if (position % 100 == 0)
            kept.emplace_back(first, second);
    };
    AnalyseCombinations(blasts, setup, 1, {}, {}, output);
    const long count = static_cast<long>(held.successes.size());
    for (const long position : {0L, 1L, 99L, 100L, 257L, count - 1}) {
        // Position 257 starts from the kept pair 200 at index 2 and goes on by 57 successes.
        const auto& [first, second] = kept[static_cast<size_t>(position / 100)];
        const std::optional<CSuccessfulComb> pair =
            FindSuccessfulPair(blasts, setup, first, second, position % 100);
        ASSERT_TRUE(pair) << position;
        EXPECT_EQ(pair->names, held.successes[static_cast<size_t>(position)].names) << position;
        EXPECT_EQ(pair->tonnages, held.successes[static_cast<size_t>(position)].tonnages) << position;
    }
    const auto& [lastFirst, lastSecond] = kept.back();
    // The last argument is one step past the end: with 350 successes the last kept pair is number
    // 300, and 350 - 300 = 50 leads to position 350, which does not exist.
    EXPECT_FALSE(FindSuccessfulPair(blasts, setup, lastFirst, lastSecond, count - (count - 1) / 100 * 100));
    // A blast paired with itself, and a second index equal to the number of blasts, are no pairs
    // to start from.
    EXPECT_FALSE(FindSuccessfulPair(blasts, setup, 5, 5, 0));
    EXPECT_FALSE(FindSuccessfulPair(blasts, setup, 0, static_cast<int>(blasts.size()), 0));
}

// Where the system gives no more threads, the analysis runs on those it has and gives the same report.
// The child process's address space is held so tight that no thread stack fits in it.
TEST_F(CombinationAnalysis, NoThreadToBeHadStillGivesTheReportOfOneThread) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#else
    const std::vector<CombinationBlast> blasts = SeededQuarry(150);
    const CombinationSetup setup = SiO2Target(2500, 14);
    CombinationOutput one;
    one.threads = 1;
    // Taken before the fork so that the child has only one analysis to run under the limit.
    const std::string single = AnalyseCombinations(blasts, setup, 2, {}, {}, one).report;
    // The limit is set in a child because it holds for a whole process and could not simply be
    // lifted again for the tests that follow.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        long pages = 0;
        if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1)
                pages = 0;
            std::fclose(statm);
        }
        // Present size plus 4 MiB: room for modest allocations, too little for a default thread
        // stack, commonly 8 MiB on Linux.
        const rlim_t room =
            static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (4u << 20);
        const rlimit limit{room, room};
        // The child leaves through _exit so that neither the test framework's cleanup nor its
        // report runs twice. Code 3 means that the limit could not be set up.
        if (pages == 0 || ::setrlimit(RLIMIT_AS, &limit) != 0)
            ::_exit(3);
        // A std::thread that can't be started throws system_error, and here that is the wanted
        // outcome.
        try {
            std::thread probe([] {});
            probe.join();
            ::_exit(4); // the limit leaves room for a thread: the case is not shown
        } catch (const std::system_error&) {
        }
        try {
            CombinationOutput many;
            many.threads = 8;
            const bool same = AnalyseCombinations(blasts, setup, 2, {}, {}, many).report == single;
            ::_exit(same ? 0 : 1);
        } catch (...) {
            ::_exit(5); // the missing threads reached the caller
        }
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the analysis ended the process, signal " << WTERMSIG(status);
    // 0 is an equal report, 1 a different one; the other codes name a step that broke off.
    EXPECT_EQ(WEXITSTATUS(status), 0);
#endif
}

TEST(CombinationSetupFromParameters, ListsChooseAsTheDialogDoesAtOpening) {
    CCombinationParameters p;
    CombinationSetup s = SetupFromParameters(p);
    EXPECT_FALSE(s.targetElement);
    EXPECT_EQ(s.combinedElement, 0); // an empty label begins every entry: the first is chosen
    EXPECT_FALSE(s.combinedClosestElement);
    EXPECT_FALSE(s.stdElement);

    p.targetSet[MS] = 1;
    p.targetSet[CaO] = 1; // a second target cannot come from the dialog: the first one counts
    p.targetValue[MS] = 2.5;
    p.targetLabel[MS] = "MS";
    // SiO2 comes before CaO in element order, so it would win as the first target if a 3 counted
    // as set.
    p.targetSet[SiO2] = 3; // neither 0 nor 1: not a target
    p.combinedElement = "mgo";
    p.stdElement = "P2O5";
    p.combinedClosestElement = "Si"; // classification lists need the whole label
    p.ranking = -1;
    s = SetupFromParameters(p);
    EXPECT_EQ(s.targetElement, CaO);
    // With CaO cleared the search goes on to MS, whose value and label had been filled in from the
    // start.
    p.targetSet[CaO] = 0;
    s = SetupFromParameters(p);
    EXPECT_EQ(s.targetElement, MS);
    EXPECT_DOUBLE_EQ(s.targetValue, 2.5);
    EXPECT_EQ(s.combinedElement, MgO);
    EXPECT_EQ(s.stdElement, P2O5);
    EXPECT_FALSE(s.combinedClosestElement);
    // The ranking of -1 set above is out of range and falls back to 0.
    EXPECT_EQ(s.ranking, 0);
}

} // namespace
} // namespace kalvera
