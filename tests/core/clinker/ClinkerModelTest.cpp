/*
 * Checks the clinker model from the figures of a single source up to the finished linear programs.
 * Loss, yield and weight come first, then the coefficients that constraints and objective give a
 * source, and last the rows that BuildPrograms makes from ClinkerModelRules. The expected numbers
 * are worked out by hand from the values that Raw and Coal fill in. The forms read the shared
 * coefficients, so the fixture restores the defaults before its tests.
 */
#include "optimize/clinker/ClinkerModel.h"
#include "chemistry/ChemistryCoefficients.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kalvera {
namespace {

using Row = LinearProgram::Row;
constexpr int GE = ClpSolve::GreaterEqual, EQ = ClpSolve::Equal, LE = ClpSolve::LessEqual;

// The maximum tonnage follows the quantity, so the upper row of a column equals the quantity
// unless a test sets another limit.
SOURCE Raw(std::string name, float loi, char kind = SOURCE::Crude, double quantity = 1000) {
    SOURCE s;
    s.Name = std::move(name);
    s.kind = kind;
    s.Quantity = quantity;
    s.maxTonnage = quantity;
    s.Values[SiO2] = 14;
    s.Values[Al2O3] = 3;
    s.Values[Fe2O3] = 2;
    s.Values[CaO] = 44;
    s.Values[LOI] = loi;
    s.Values[C3S] = 60;
    s.Values[C2S] = 15;
    s.Values[CostFactor] = 4;
    return s;
}

// The oxides set by Raw describe the coal's ash here. An LOI of 0 keeps burning loss out of the
// figures unless a test adds it.
SOURCE Coal(std::string name, float ash, float btu, double quantity = 1000) {
    SOURCE s = Raw(std::move(name), 0, SOURCE::Coal, quantity);
    s.Ash = ash;
    s.BTU = btu;
    return s;
}

ClinkerFactors Factors(const ClinkerProcessParameters& p = {}) {
    return FactorsOf(p);
}

TEST(ClinkerFigures, BurningLossYieldAndWeights) {
    ClinkerProcessParameters halfSo3;
    halfSo3.so3Kept = 50;
    ClinkerProcessParameters fixedLoi;
    fixedLoi.fixedLoi = 5;
    ClinkerProcessParameters ashKept;
    ashKept.ashRecovery = 100;

    SOURCE so3 = Raw("so3", 30);
    so3.Values[SO3] = 2;
    SOURCE so3Unmeasured = so3;
    // One unmeasured value is enough to drop the volatile part of the loss: 30 + 2 * 50 % = 31
    // becomes plain 30.
    so3Unmeasured.Values[Na2O] = -1;
    SOURCE coalWithLoi = Coal("coal", 10, 6000);
    coalWithLoi.Values[LOI] = 5;
    coalWithLoi.Values[SO3] = 3;

    // The loss is in percent and the yield is 1 - loss / 100. The weight is the clinker made from
    // one tonne of source: for a raw source the yield less the fixed LOI (0.95 * 0.65 = 0.6175),
    // for a coal the yield times the recovered ash. The row weight is the coefficient in the
    // tonnage row and differs from the weight where the loss is negative or a coal has volatile
    // SO3.
    struct Case {
        const char* what;
        SOURCE source;
        ClinkerProcessParameters process;
        double loss, yield, weight, rowWeight;
    } cases[] = {
        {"LOI 35 with the defaults", Raw("c", 35), {}, 35, 0.65, 0.65, 0.65},
        {"half the SO3 leaves", so3, halfSo3, 31, 0.69, 0.69, 0.69},
        {"an unmeasured Na2O keeps only the LOI", so3Unmeasured, halfSo3, 30, 0.70, 0.70, 0.70},
        {"the fixed LOI weighs on the clinker", Raw("c", 35), fixedLoi, 35, 0.65, 0.95 * 0.65, 0.95 * 0.65},
        {"a negative LOI gains no tonnes in the tonnage row", Raw("c", -2), {}, -2, 1.02, 1.02, 1.0},
        {"coal ash without recovery", Coal("coal", 10, 6000), {}, 0, 1.0, 0.0, 0.0},
        {"coal ash fully recovered", Coal("coal", 10, 6000), ashKept, 0, 1.0, 0.1, 0.1},
        // The tonnage row burns off a coal's LOI only, not its volatile SO3.
        {"coal with LOI and SO3", coalWithLoi,
         [] {
             // The coal loses 5 + 3 * 50 % = 6.5 %, so its weight is 0.935 * 0.1 = 0.0935, while
             // the tonnage row takes 0.95 * 0.1 = 0.095.
             ClinkerProcessParameters p;
             p.ashRecovery = 100;
             p.so3Kept = 50;
             return p;
         }(),
         6.5, 0.935, 0.0935, 0.095},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ClinkerFactors f = Factors(c.process);
        // The source values are floats, so results are compared within a tolerance. The loss is in
        // percent and gets a hundred times the tolerance of the fractions.
        EXPECT_NEAR(BurningLoss(c.source, f), c.loss, 1e-5);
        EXPECT_NEAR(BurntYield(c.source, f), c.yield, 1e-7);
        EXPECT_NEAR(ClinkerWeight(c.source, f), c.weight, 1e-7);
        EXPECT_NEAR(TonnageRowWeight(c.source, f), c.rowWeight, 1e-7);
    }
}

class ClinkerForms : public ::testing::Test {
protected:
    // The coefficients are program-wide state. Set before each test, they keep the expected
    // numbers independent of the order in which tests run.
    void SetUp() override { CurrentCoefficients() = ChemistryCoefficients{}; }
};

TEST_F(ClinkerForms, EachElementAgainstItsBound) {
    ClinkerProcessParameters p;
    p.so3Kept = 50;
    p.ashRecovery = 100;
    p.freeLime = 1.5;
    const ClinkerFactors f = Factors(p);
    const ChemistryCoefficients& k = CurrentCoefficients();
    const double c3sCaO = static_cast<double>(k.c3sCaO), c2sCaO = static_cast<double>(k.c2sCaO);
    SOURCE raw = Raw("r", 35);
    raw.Values[SO3] = 2;
    // 35 % LOI and half of the 2 % SO3 leave, so 64 % of the tonne remains.
    const double w = ClinkerWeight(raw, f); // 0.64
    SOURCE coal = Coal("k", 20, 6000);
    const double wc = ClinkerWeight(coal, f); // 0.2
    // With the default coefficients this is 39.2 + 3.3 + 1.4 = 43.9, the LSF denominator for the
    // oxides of Raw.
    const double lsfDen = 2.8 * 14 + 1.1 * 3 + 0.7 * 2;

    // A form is what one tonne of the source adds to "numerator minus bound times denominator", so
    // it is zero for a source that sits exactly on its bound. MS gives 14 - 2.5 * 5 = 1.5. In the
    // ratios MS and LSF the burning loss cancels out and no weight appears, while a plain oxide is
    // measured against the clinker tonnes: 14 - 0.64 * 20 = 1.2. The cases refer to raw and coal
    // above, which must outlive the table.
    struct Case {
        const char* what;
        const SOURCE& source;
        int element;
        double bound, expected;
    } cases[] = {
        {"MS", raw, MS, 2.5, 14 - 2.5 * 5},
        {"MA of a coal by its ash", coal, MA, 1.2, 0.2 * (3 - 1.2 * 2)},
        {"LSF", raw, LSF, 0.95, 44 - 0.95 * lsfDen},
        {"C3S lowered by the free lime", raw, C3S, 55, 60 - w * (1.5 * c3sCaO + 55)},
        {"C2S lowered by the free lime", coal, C2S, 20, 0.2 * 15 - wc * (1.5 * c2sCaO + 20)},
        {"SO3 by the share kept", raw, SO3, 1, 0.5 * 2 - w * 1},
        {"a plain oxide", raw, SiO2, 20, 14 - w * 20},
        {"Cost Factor of a coal", coal, CostFactor, 3, 0.2 * 4 - 3},
        {"Cost Factor of a raw source", raw, CostFactor, 3, 4 - w * 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(ClinkerForm(c.source, c.element, c.bound, f), c.expected, 1e-4);
    }
}

TEST_F(ClinkerForms, ObjectiveWithAndWithoutTarget) {
    ClinkerProcessParameters p;
    p.freeLime = 2;
    const ClinkerFactors f = Factors(p);
    const SOURCE raw = Raw("r", 35);
    const SOURCE coal = Coal("k", 20, 6000);
    const double c3sCaO = static_cast<double>(CurrentCoefficients().c3sCaO);
    // Without a target a ratio is represented by its numerator, here the SiO2 of 14. With a target
    // of 2.5 the denominator comes in as well and leaves 1.5.
    EXPECT_DOUBLE_EQ(ClinkerObjective(raw, MS, false, 0, f), 14);
    EXPECT_NEAR(ClinkerObjective(raw, MS, true, 2.5, f), 14 - 2.5 * 5, 1e-9);
    // The clinker value's numerator: not weighted by the yield, the free lime and target per clinker tonne.
    EXPECT_NEAR(ClinkerObjective(raw, C3S, true, 50, f), 60 - 0.65 * (2 * c3sCaO + 50), 1e-5);
    // The free lime term stays even without a target: 60 - 0.65 * 2 * 4.071 is about 54.71.
    EXPECT_NEAR(ClinkerObjective(raw, C3S, false, 0, f), 60 - 0.65 * 2 * c3sCaO, 1e-5);
    EXPECT_NEAR(ClinkerObjective(raw, C2S, true, 10, f), 15 - 0.65 * (2 * CurrentCoefficients().c2sCaO + 10),
                1e-5);
    EXPECT_NEAR(ClinkerObjective(raw, SiO2, false, 0, f), 14, 1e-6);
    EXPECT_NEAR(ClinkerObjective(raw, SiO2, true, 20, f), 14 - 0.65 * 20, 1e-6);
    // The ash share of 20 % counts in the objective although this process leaves the ash recovery
    // at its default, under which a coal has a clinker weight of 0.
    EXPECT_NEAR(ClinkerObjective(coal, SiO2, false, 0, f), 0.2 * 14, 1e-6);
    // The cost of a coal enters in full and not by its ash: 4 less the target of 1 gives 3.
    EXPECT_DOUBLE_EQ(ClinkerObjective(coal, CostFactor, true, 1, f), 3);
}

class ClinkerPrograms : public ClinkerForms {
protected:
    // Builds the limits as tuples of element, minimum and maximum. A test may list them in any
    // order, because the sort below brings them into the order in which rows are expected.
    static ElementLimits Constrained(std::initializer_list<std::tuple<int, double, double>> list) {
        ElementLimits c;
        for (auto [e, min, max] : list)
            c.push_back({e, min, max, std::string(ElementLabel(e))});
        // In element order, as the stored slots give them.
        std::sort(c.begin(), c.end(),
                  [](const ElementLimit& a, const ElementLimit& b) { return a.element < b.element; });
        return c;
    }
};

TEST_F(ClinkerPrograms, RowsWithCoalAndAnLoiConstraint) {
    ClinkerProcessParameters p;
    p.ashRecovery = 100;
    const ClinkerFactors f = Factors(p);
    SOURCE stockpile = Raw("S1", 35, SOURCE::Stockpile, 500);
    // Limits that differ from the quantity of 500 show that the column rows are built from the
    // minimum and maximum tonnage.
    stockpile.minTonnage = 100;
    stockpile.maxTonnage = 400;
    const OptimizationRequest request{OptimizationMode::Minimize, SiO2, 0, 1000};
    const ClinkerModelRules rules(request, Constrained({{LOI, 0, 1}, {SiO2, 20, 22}}),
                                  {stockpile, Coal("K1", 10, 6000)}, f, 2);
    const BuildResult built = BuildPrograms(rules.Input(), rules);
    // The programs are read only after a build without a message, hence the assertion ahead of
    // them.
    ASSERT_FALSE(built.message);
    const LinearProgram& p1 = built.programs.p1;
    const double ws = 0.65, wk = 0.1;
    // The order of the rows is part of the test: maximum and minimum of the constraint, then
    // minimum and maximum of each column, then the clinker tonnes, the energy and a closing row of
    // zeros. In the first row the stockpile has 14 - 0.65 * 22 = -0.3 and the coal 1.4 - 2.2 =
    // -0.8, so no mix of the two can exceed 22 % SiO2. The energy row gives the coal 6000 / 1500 =
    // 4, which makes 250 t of coal for 1000 t of clinker.
    const std::vector<Row> expected = {
        {{14 - ws * 22, 0.1 * 14 - wk * 22}, 0, LE}, // SiO2 only: LOI builds no rows
        {{14 - ws * 20, 0.1 * 14 - wk * 20}, 0, GE},
        {{1, 0}, 100, GE},
        {{1, 0}, 400, LE},
        {{0, 1}, 0, GE},
        {{0, 1}, 1000, LE},
        {{ws, wk}, 1000, EQ},           // clinker tonnes
        {{0, 6000.0 / 1500}, 1000, EQ}, // energy
        {{0, 0}, 0, EQ},
    };
    // The sizes must agree before the loop indexes both lists, so a difference ends the test here.
    ASSERT_EQ(p1.rows.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(p1.rows[i].type, expected[i].type);
        EXPECT_DOUBLE_EQ(p1.rows[i].rhs, expected[i].rhs);
        for (size_t j = 0; j < 2; ++j)
            EXPECT_NEAR(p1.rows[i].Coefficient(j), expected[i].Coefficient(j), 1e-5);
    }
    // m = 2(k + n) + 1 + 2 with one constraint counted (LOI is not): 1 >= and <= each for it, 2 per column.
    EXPECT_EQ(p1.InitSizes(), (LinearProgram::Sizes{9, 2, -1, 3, 3, 3}));
    // Both programs have to allow the same mixes, so their rows are compared as a whole.
    EXPECT_EQ(built.programs.p2.rows, p1.rows);
    EXPECT_NEAR(p1.objective[0], 14, 1e-5);
    EXPECT_NEAR(p1.objective[1], 0.1 * 14, 1e-6);
}

// A value of -1 means unmeasured. The sources are gone through in list order and the first missing
// value found decides the message, so swapping two sources can change which one the user sees. The
// LOI is tested when some other element is constrained, and the optimized element is tested even
// without a constraint.
TEST_F(ClinkerPrograms, MissingValuesStopTheRunInRowOrder) {
    const ClinkerFactors f = Factors();
    SOURCE noLoi = Raw("no LOI", -1);
    SOURCE noMgO = Raw("no MgO", 35);
    noMgO.Values[MgO] = -1;
    SOURCE noMs = Raw("no MS", 35);
    noMs.Values[MS] = -1;
    const OptimizationRequest maximizeSiO2{OptimizationMode::Maximize, SiO2, 0, 100};
    const OptimizationRequest maximizeMgO{OptimizationMode::Maximize, MgO, 0, 100};

    struct Case {
        const char* what;
        OptimizationRequest request;
        ElementLimits constraints;
        std::vector<SOURCE> sources;
        // Empty when the model is expected to build in spite of the missing value.
        std::optional<ModelMessage> expected;
    } cases[] = {
        {"an LOI of -1 with a constraint",
         maximizeSiO2,
         Constrained({{SiO2, 0, 30}}),
         {Raw("a", 35), noLoi},
         ModelMessage{msg::ClinkerMissingLoi, {}}},
        {"a constrained -1 before the LOI of a later source",
         maximizeSiO2,
         Constrained({{MgO, 0, 3}}),
         {noLoi, noMgO},
         ModelMessage{msg::ClinkerMissingLoi, {}}},
        {"a constrained -1 in the first source",
         maximizeSiO2,
         Constrained({{MgO, 0, 3}}),
         {noMgO, noLoi},
         ModelMessage{msg::MissingValue, {"no MgO"}}},
        {"the stored MS is tested, not the oxides",
         maximizeSiO2,
         Constrained({{MS, 2, 3}}),
         {Raw("a", 35), noMs},
         ModelMessage{msg::MissingValue, {"no MS"}}},
        {"an LOI of -1 without a constraint",
         maximizeSiO2,
         Constrained({}),
         {Raw("a", 35), noLoi},
         std::nullopt},
        {"an LOI constraint tests nothing",
         maximizeSiO2,
         Constrained({{LOI, 0, 1}}),
         {Raw("a", 35), noLoi},
         std::nullopt},
        {"the optimized element",
         maximizeMgO,
         Constrained({}),
         {Raw("a", 35), noMgO},
         ModelMessage{msg::MissingValue, {"no MgO"}}},
        {"a quantity of -1 is not tested",
         maximizeSiO2,
         Constrained({}),
         {Raw("a", 35), Raw("q", 35, SOURCE::Crude, -1)},
         std::nullopt},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ClinkerModelRules rules(c.request, c.constraints, c.sources, f, 2);
        EXPECT_EQ(BuildPrograms(rules.Input(), rules).message, c.expected);
    }
}

} // namespace
} // namespace kalvera
