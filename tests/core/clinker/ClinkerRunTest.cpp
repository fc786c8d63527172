/*
 * Runs whole clinker optimizations and checks the tonnes, the compositions to be saved, the report
 * text and the messages that end a run. A test fills the dialog's parameters, RequestOf turns them
 * into a request, and OptimizeClinkerSources returns the result or a message. Outcome() then gives
 * the general form of that result and points into the run it came from. The fixture resets the
 * shared coefficients and its own process parameters before each test, so a test changes process
 * first and calls Run afterwards.
 */
#include "chemistry/ChemistryCoefficients.h"
#include "optimize/clinker/ClinkerOptimization.h"
#include "project/ParameterRequests.h"

#include <gtest/gtest.h>

namespace kalvera {
namespace {

SOURCE Crude(std::string name, float loi, float siO2 = 14, double quantity = 1000) {
    SOURCE s;
    s.Name = std::move(name);
    s.Source = "kiln feed";
    s.kind = SOURCE::Crude;
    s.Quantity = quantity;
    s.maxTonnage = quantity;
    // The numbers are placed by element index, Titration first and SiO2 second, so a change in the
    // order of the elements would silently give them to other elements.
    const float values[kElementCount] = {80,   siO2, 3,    2,    44, 1.5f, loi, 0.8f, 0.6f, 0.2f, 0.2f,
                                         0.1f, 2.8f, 1.5f, 1.0f, 60, 15,   9,   0.6f, 0,    6,    0.01f};
    std::copy(std::begin(values), std::end(values), s.Values.begin());
    return s;
}

// A coal with an LOI of 0, whose oxides are those of its ash. Its cost of 7 is set apart from the
// crude's so that the two can be told apart in the clinker. The empty Source is why the report has
// nothing between "K1;" and the bracket.
SOURCE Coal(std::string name, float ash, float btu, double quantity = 1000) {
    SOURCE s = Crude(std::move(name), 0, 50, quantity);
    s.kind = SOURCE::Coal;
    s.Source.clear();
    s.Values[Titration] = 0;
    s.Values[CostFactor] = 7;
    s.Ash = ash;
    s.BTU = btu;
    s.Sulfur = 1;
    s.Humidity = 8;
    s.Volatiles = 30;
    return s;
}

// The mode is -1 to minimize, 0 to reach the target and 1 to maximize. The element is given by its
// name in the optimize list, not by its index.
CClinkerOptParameters Request(int mode, std::string element, double tonnage) {
    CClinkerOptParameters p;
    p.mode = mode;
    p.element = std::move(element);
    p.tonnage = tonnage;
    return p;
}

// A constraint lives in parallel slots indexed by the element, and the 1 in set marks the slot as
// active.
void Constrain(CClinkerOptParameters& p, int e, double min, double max) {
    p.set[static_cast<size_t>(e)] = 1;
    p.min[static_cast<size_t>(e)] = min;
    p.max[static_cast<size_t>(e)] = max;
    p.label[static_cast<size_t>(e)] = std::string(ElementLabel(e));
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class ClinkerRun : public ::testing::Test {
protected:
    void SetUp() override {
        CurrentCoefficients() = ChemistryCoefficients{};
        process = ClinkerProcessParameters{};
    }
    ClinkerOptimizationRun Run(const CClinkerOptParameters& p, std::vector<SOURCE> sources,
                               const std::vector<std::string>& lines = {}) {
        // The count is taken before the move. Inside the call the order in which arguments are
        // evaluated is not fixed, so size() could see a vector already emptied.
        const size_t n = sources.size();
        return OptimizeClinkerSources(RequestOf(p), process, std::move(sources), n, lines);
    }
    ClinkerProcessParameters process;
};

TEST_F(ClinkerRun, LoiBurnsOffTheCrude) {
    const ClinkerOptimizationRun run =
        Run(Request(-1, "SiO2", 650), {Crude("L1", 35, 14, 600), Crude("L2", 35, 16, 600)});
    // The streamed text is evaluated only when the assertion fails, which is when a message is
    // there to be read.
    ASSERT_TRUE(run.Succeeded()) << run.message->id;
    // At a loss of 35 %, 650 t of clinker need 650 / 0.65 = 1000 t of crude. L1 can give 600 t, so
    // L2 has to fill up with 400 t.
    EXPECT_NEAR(run.save.tonnes[0] + run.save.tonnes[1], 1000, 1e-6);
    EXPECT_NEAR(run.save.tonnes[0], 600, 1e-6); // the lower SiO2 first
    EXPECT_FALSE(run.degenerate);
    EXPECT_TRUE(Contains(run.report, "Are needed to produce the requested 650.00 tonnes of clinker"));
    EXPECT_TRUE(Contains(run.report, "\r\nTotal loss:      35.00%\r\n"));
    EXPECT_TRUE(Contains(run.report, "\r\nRatio Crude/Clinker:       1.54:1\r\n"));
    EXPECT_TRUE(Contains(run.report, "Tonnage of Crude: 1000.00\r\n"));
    EXPECT_TRUE(Contains(run.report,
                         "   600.000 tonnes of Crude L1; kiln feed  (60.00% of crude, 60.00% of clinker)"));
    // Titration is never the clinker's; its LOI is the fixed one; SiO2 is concentrated by the loss.
    EXPECT_TRUE(Contains(run.report,
                         "Chemical composition of Clinker\r\n  Titration      -1.00        SiO2      "
                         "22.77"));
    // The crude's LOI of 35 does not carry over to the clinker, which holds the fixed LOI, 0 by
    // default.
    EXPECT_NEAR(run.save.clinker[LOI], 0.0, 1e-12);
    // (600 * 14 + 400 * 16) / 1000 = 14.8, and divided by the yield of 0.65 this is the 22.77 of
    // the clinker table.
    EXPECT_NEAR(run.save.crude[SiO2], 14.8, 1e-5);
    // No coal: what divides by the coal tonnes cannot be computed.
    EXPECT_TRUE(Contains(run.report, "Coal Tonnage: 0.00\r\nEnergy: -1.00 KCal/Kg\r\nAsh: -1.00%"));
    EXPECT_TRUE(Contains(
        run.report, "\r\nChemical composition of Coal\r\n  Titration      -1.00        SiO2      -1.00"));
}

TEST_F(ClinkerRun, SulfurKeptAndTheFixedLoi) {
    process.so3Kept = 50;
    process.fixedLoi = 1;
    SOURCE a = Crude("L1", 30);
    a.Values[SO3] = 2;
    // Two equal sources satisfy the rule of at least two entries and leave the split between them
    // open, which is why the test checks the sum of the tonnes.
    SOURCE b = a;
    b.Name = "L2";
    const ClinkerOptimizationRun run = Run(Request(1, "SO3", 69), {a, b});
    ASSERT_TRUE(run.Succeeded());
    // 31 % lost, 1 % LOI kept: 69 t of clinker from 100.72 t.
    EXPECT_NEAR(run.save.tonnes[0] + run.save.tonnes[1], 69 / (0.69 * 0.99), 1e-6);
    // Half of the 2 % SO3 stays, and that 1 % is concentrated in the 0.69 * 0.99 = 0.6831 t of
    // clinker per tonne, giving about 1.46 %.
    EXPECT_NEAR(run.save.clinker[SO3], 2 * 0.5 / (0.69 * 0.99), 1e-6);
    EXPECT_NEAR(run.save.clinker[LOI], 1.0, 1e-6);
    EXPECT_TRUE(Contains(run.report, "        %Original SO3 in clinker:    50.00%\r\n"));
    EXPECT_TRUE(Contains(run.report, "        Fixed LOI of the clinker:    1.00%\r\n"));
}

TEST_F(ClinkerRun, CoalSuppliesTheEnergyAndItsAsh) {
    process.ashRecovery = 100;
    const ClinkerOptimizationRun run =
        Run(Request(-1, "SiO2", 1000), {Crude("L1", 35, 14, 2000), Coal("K1", 10, 6000)});
    ASSERT_TRUE(run.Succeeded()) << run.message->id;
    // The energy row fixes the coal: 6000 / 1500 = 4 t of clinker per tonne of coal, so 1000 t of
    // clinker take 250 t.
    EXPECT_NEAR(run.save.tonnes[1], 250, 1e-6);
    // 25 t of ash reach the clinker; the crude makes the other 975 t.
    EXPECT_NEAR(run.save.tonnes[0], 975 / 0.65, 1e-6);
    EXPECT_TRUE(Contains(run.report, "   250.000 tonnes of Coal K1;   (2.50% (Ashes) of clinker)\r\n"));
    EXPECT_TRUE(Contains(run.report,
                         "Coal Tonnage: 250.00\r\nEnergy: 6000.00 KCal/Kg\r\nAsh: 10.00%\r\nSulfur: "
                         "1.00%\r\nHumidity: 8.00%\r\nVolatiles: 30.00%"));
    // The crude's cost is not counted; the coal's goes by the tonne burnt.
    EXPECT_NEAR(run.save.crude[CostFactor], 0.0, 1e-12);
    // 7 * 250 t spread over 1000 t of clinker is 1.75.
    EXPECT_NEAR(run.save.clinker[CostFactor], 7 * 250 / 1000.0, 1e-6);
}

TEST_F(ClinkerRun, WithoutAshRecoveryCoalOnlyFuels) {
    const ClinkerOptimizationRun run =
        Run(Request(-1, "SiO2", 1000), {Crude("L1", 35, 14, 2000), Coal("K1", 10, 6000)});
    ASSERT_TRUE(run.Succeeded());
    EXPECT_NEAR(run.save.tonnes[1], 250, 1e-6);
    // The coal burns as before but its ash makes no clinker, so the crude has to supply the full
    // 1000 t: about 1538.5 t where 1500 t were enough with the ash.
    EXPECT_NEAR(run.save.tonnes[0], 1000 / 0.65, 1e-4);
    EXPECT_TRUE(Contains(run.report, "(0.00% (Ashes) of clinker)"));
}

// At 750 per unit of coal and a factor of 1500, 100 t of clinker need 200 t of coal, whose 50 %
// ash already makes the 100 t. The crude is left with no tonnes, and each figure that would divide
// by them is reported as -1.00.
TEST_F(ClinkerRun, OnlyCoalListedLeavesTheCrudeFiguresMissing) {
    process.ashRecovery = 100;
    process.energyFactor = 1500;
    // The energy row takes 2 t of this coal per tonne of clinker, its ash makes exactly that tonne.
    const ClinkerOptimizationRun run =
        Run(Request(-1, "SiO2", 100), {Crude("L1", 35, 14, 2000), Coal("K1", 50, 750)});
    ASSERT_TRUE(run.Succeeded()) << run.message->id;
    EXPECT_NEAR(run.save.tonnes[1], 200, 1e-6);
    EXPECT_EQ(run.save.tonnes[0], 0.0);
    EXPECT_TRUE(Contains(run.report, "\r\nTotal loss:      -1.00%\r\n"));
    EXPECT_TRUE(Contains(run.report, "Crude cost:      -1.00, Clinker cost:"));
    EXPECT_TRUE(
        Contains(run.report, "Tonnage of Crude: 0.00\r\n  Titration      -1.00        SiO2      -1.00"));
    // A division by zero tonnes would show up in the text as nan or inf.
    EXPECT_EQ(run.report.find("nan"), std::string::npos);
    EXPECT_EQ(run.report.find("inf"), std::string::npos);
}

// The line handed over is printed in the report as it stands, while the tonnes stay at the 600
// that the same run gives without the constraint.
TEST_F(ClinkerRun, LoiConstraintIsListedButDoesNotRestrict) {
    CClinkerOptParameters p = Request(-1, "SiO2", 650);
    Constrain(p, LOI, 0, 1);
    const ClinkerOptimizationRun run =
        Run(p, {Crude("L1", 35, 14, 600), Crude("L2", 35, 16, 600)}, {"0.00 <= LOI <= 1.00"});
    ASSERT_TRUE(run.Succeeded());
    EXPECT_NEAR(run.save.tonnes[0], 600, 1e-6);
    EXPECT_TRUE(Contains(run.report, "List of Constraints applied:\r\n0.00 <= LOI <= 1.00\r\n\r\n\r\n"));
}

TEST_F(ClinkerRun, ConstraintsHoldOnTheClinker) {
    CClinkerOptParameters p = Request(-1, "SiO2", 650);
    // The limits apply after burning. L1 alone would give 13 / 0.65 = 20 % and L2 16 / 0.65 = 24.6
    // %, so minimizing stops at the lower limit of 22, where the crude averages 14.3 % SiO2.
    Constrain(p, SiO2, 22, 23);
    const ClinkerOptimizationRun run = Run(p, {Crude("L1", 35, 13, 1000), Crude("L2", 35, 16, 1000)});
    ASSERT_TRUE(run.Succeeded());
    EXPECT_NEAR(run.save.clinker[SiO2], 22.0, 1e-6);
}

TEST_F(ClinkerRun, TargetIsReachedOnTheClinker) {
    CClinkerOptParameters p = Request(0, "SiO2", 650);
    // The target lies between the clinkers of the two crudes alone, 21.5 % and 24.6 %, so a mix
    // can reach it: the crude needs 23 * 0.65 = 14.95 % SiO2.
    p.target = 23;
    const ClinkerOptimizationRun targeted = Run(p, {Crude("L1", 35, 14), Crude("L2", 35, 16)});
    ASSERT_TRUE(targeted.Succeeded());
    EXPECT_NEAR(targeted.save.clinker[SiO2], 23.0, 1e-5);
    EXPECT_TRUE(Contains(targeted.report, "successfully targeted SiO2\r\n\r\n"));
}

// The clinker's value is optimized, not the source's value weighted by its yield: a richer source that
// loses less on burning can make the poorer clinker.
TEST_F(ClinkerRun, TheClinkerValueIsOptimized) {
    SOURCE r1 = Crude("R1", 40);
    r1.Values[CaO] = 44;
    r1.Values[C3S] = 40;
    SOURCE r2 = Crude("R2", 30);
    r2.Values[CaO] = 46;
    r2.Values[C3S] = 44;
    process.freeLime = 1;
    struct Case {
        int mode;
        const char* element;
        // The tonnes follow from the yield of the crude that is chosen: 600 / 0.6 = 1000 t of R1
        // or 600 / 0.7 = 857.14 t of R2. R2 is the richer one in both elements, so choosing by
        // source value would give the opposite answers.
        double r1Tonnes, r2Tonnes;
    } cases[] = {
        {1, "CaO", 1000, 0},      // 44 / 0.6 = 73.33 against 46 / 0.7 = 65.71
        {-1, "CaO", 0, 857.1429}, // the lower clinker CaO
        {1, "C3S", 1000, 0},      // 40 / 0.6 against 44 / 0.7, both less the same free lime
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.element) + " mode " + std::to_string(c.mode));
        const ClinkerOptimizationRun run = Run(Request(c.mode, c.element, 600), {r1, r2});
        ASSERT_TRUE(run.Succeeded());
        EXPECT_NEAR(run.save.tonnes[0], c.r1Tonnes, 1e-3);
        EXPECT_NEAR(run.save.tonnes[1], c.r2Tonnes, 1e-3);
    }
    const ClinkerOptimizationRun best = Run(Request(1, "CaO", 600), {r1, r2});
    EXPECT_NEAR(best.save.clinker[CaO], 44 / 0.6, 1e-4);
    EXPECT_TRUE(Contains(best.report, "successfully maximized CaO\r\n"));
}

// The rule of at least two sources goes by the number of entries passed in, not by the number of
// columns. The same single crude with a count of 1 ends with the message to select two sources.
TEST_F(ClinkerRun, TwoEntriesMayMakeOneColumn) {
    // One crude and one additive in "Crude + Coal" mode: the additive's list is hidden.
    const ClinkerOptimizationRun run =
        OptimizeClinkerSources(RequestOf(Request(-1, "SiO2", 650)), process, {Crude("L1", 35)}, 2, {});
    ASSERT_TRUE(run.Succeeded());
    EXPECT_NEAR(run.save.tonnes[0], 1000, 1e-6);
}

TEST_F(ClinkerRun, OneUnmeasuredElementIsMissingInAllThreeTables) {
    SOURCE b = Crude("L2", 35, 16, 600);
    // With one source unmeasured the average of the mix cannot be known, so TiO2 is missing for
    // the whole mix and not just for the share of L2.
    b.Values[TiO2] = -1;
    const ClinkerOptimizationRun run = Run(Request(-1, "SiO2", 650), {Crude("L1", 35, 14, 600), b});
    ASSERT_TRUE(run.Succeeded());
    EXPECT_EQ(run.save.clinker[TiO2], -1.0);
    EXPECT_EQ(run.save.crude[TiO2], -1.0);
    size_t count = 0;
    for (size_t at = run.report.find("TiO2      -1.00"); at != std::string::npos;
         at = run.report.find("TiO2      -1.00", at + 1))
        ++count;
    // The clinker and crude tables miss TiO2 because of L2, the coal table because no coal is
    // listed.
    EXPECT_EQ(count, 3u);
}

TEST_F(ClinkerRun, ClinkerOffTheRequestIsReported) {
    // A negative LOI gains the clinker tonnes that the tonnage row does not count.
    const ClinkerOptimizationRun run =
        Run(Request(-1, "SiO2", 100), {Crude("L1", -5, 14, 60), Crude("L2", -5, 16, 60)});
    ASSERT_TRUE(run.Succeeded());
    // At an LOI of -5 the tonnage row counts a tonne as 1.0, so 100 t are taken, but at a yield of
    // 1.05 they make 105 t. The difference from the request marks the result as degenerate, and
    // the report prints the 105 t made.
    EXPECT_TRUE(run.degenerate);
    EXPECT_TRUE(Contains(run.report, "Are needed to produce the requested 105.00 tonnes of clinker"));
}

TEST_F(ClinkerRun, TheOutcomeWarnsOfADegenerateResultAndCarriesWhatWasSolved) {
    const ClinkerOptimizationRun run =
        Run(Request(-1, "SiO2", 100), {Crude("L1", -5, 14, 60), Crude("L2", -5, 16, 60)});
    const RunOutcome outcome = run.Outcome();
    ASSERT_EQ(outcome.end, RunEnd::Result);
    EXPECT_EQ(outcome.warnings, (std::vector<ModelMessage>{{msg::Degenerate, {}}}));
    EXPECT_EQ(outcome.report, run.report);
    ASSERT_NE(outcome.input, nullptr);
    EXPECT_EQ(outcome.input->sources.size(), 2u);
    // The outcome points at the programs inside run and does not own them, so the run must live as
    // long as the outcome is used.
    EXPECT_EQ(outcome.programs, &run.programs);
    EXPECT_NE(outcome.program, 0);

    // Stopped before the model was made: nothing solved to carry.
    const RunOutcome stopped =
        OptimizeClinkerSources(RequestOf(Request(-1, "SiO2", 650)), process, {Crude("L1", 35)}, 1, {})
            .Outcome();
    EXPECT_EQ(stopped.end, RunEnd::ModelMessage);
    EXPECT_EQ(stopped.message, (ModelMessage{msg::SelectTwoSources, {}}));
    EXPECT_EQ(stopped.input, nullptr);
    EXPECT_EQ(stopped.programs, nullptr);
    EXPECT_TRUE(stopped.warnings.empty());
}

TEST_F(ClinkerRun, OutcomesThatEndTheRun) {
    // Two crudes of 1000 t at a yield of 0.65 make at most 1300 t of clinker, far below the 5000 t
    // asked for.
    EXPECT_EQ(Run(Request(-1, "SiO2", 5000), {Crude("L1", 35), Crude("L2", 35)}).message,
              (ModelMessage{msg::Infeasible, {}}));
    // No clinker at all: the coal alone gives none without ash recovery.
    EXPECT_EQ(Run(Request(-1, "SiO2", 0), {Crude("L1", 35), Crude("L2", 35)}).message,
              (ModelMessage{msg::Infeasible, {}}));
    EXPECT_EQ(OptimizeClinkerSources(RequestOf(Request(-1, "SiO2", 100)), process, {Crude("L1", 35)}, 1, {})
                  .message,
              (ModelMessage{msg::SelectTwoSources, {}}));
    // The energy row divides by this factor, so with a coal listed a factor of 0 gives no usable
    // row and the run ends with a message. The two calls that follow list no coal.
    process.energyFactor = 0;
    EXPECT_EQ(Run(Request(-1, "SiO2", 100), {Crude("L1", 35), Coal("K1", 10, 6000)}).message,
              (ModelMessage{msg::ConstraintsNotProcessed, {}}));
    // An unknown mode or element name throws, while an input the user can correct ends in a
    // message. The list knows "CostFactor", so the spelling with a blank is unknown to it.
    EXPECT_THROW(Run(Request(2, "SiO2", 100), {Crude("L1", 35), Crude("L2", 35)}), std::invalid_argument);
    EXPECT_THROW(Run(Request(1, "Cost Factor", 100), {Crude("L1", 35), Crude("L2", 35)}),
                 std::invalid_argument);
}

// The request and the success line use the name without a blank, while the label elsewhere in the
// report has one.
TEST_F(ClinkerRun, CostFactorIsNamedWithoutBlankInTheOptimizeList) {
    const ClinkerOptimizationRun run =
        Run(Request(-1, "CostFactor", 1000), {Crude("L1", 35, 14, 2000), Coal("K1", 10, 6000)});
    ASSERT_TRUE(run.Succeeded());
    EXPECT_TRUE(Contains(run.report, "successfully minimized CostFactor\r\n\r\n"));
    EXPECT_TRUE(Contains(run.report, "Cost Factor"));
}

} // namespace
} // namespace kalvera
