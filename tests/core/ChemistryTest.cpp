/*
 * Pins the element list, the ratio and phase formulas, and the blending of compositions by
 * tonnage. The formulas read one shared coefficient set, which some tests change, so the fixture
 * resets it on both sides of each test. A result of -1 stands for a missing value throughout.
 * ComputeDerivedElements writes formula results into a composition, and a blend carries both
 * averaged elements and ratios formed from them.
 */
#include "chemistry/BlendComposition.h"
#include "chemistry/ChemistryCoefficients.h"
#include "chemistry/DerivedElements.h"
#include "chemistry/Elements.h"

#include <gtest/gtest.h>

namespace kalvera {
namespace {

// Every test starts from the default coefficient set and restores it.
class Chemistry : public ::testing::Test {
protected:
    void SetUp() override { CurrentCoefficients() = ChemistryCoefficients{}; }
    void TearDown() override { CurrentCoefficients() = ChemistryCoefficients{}; }
};

TEST_F(Chemistry, ElementListOrderLabelsAndFields) {
    EXPECT_EQ(ElementLabel(0), "Titration");
    EXPECT_EQ(ElementLabel(19), "Cost Factor");
    EXPECT_EQ(ElementFieldName(19), "CostFactor");
    EXPECT_EQ(ElementLabel(20), "C4AF");
    EXPECT_EQ(ElementLabel(21), "Cl");
    EXPECT_EQ(FindElementByLabel("LSF"), 14);
    // The second argument limits the search to the leading elements. Cl, at index 21, lies beyond
    // the optimize count but within the constraint count.
    EXPECT_EQ(FindElementByLabel("Cl", kOptimizeElementCount), std::nullopt);
    EXPECT_EQ(FindElementByLabel("Cl", kConstraintElementCount), 21);
    // Derived elements are not one unbroken range: the averaged cost factor, 19, sits between 18
    // and 20.
    for (int e : {12, 13, 14, 15, 16, 17, 18, 20})
        EXPECT_TRUE(IsDerivedElement(e)) << e;
    for (int e : {0, 5, 11, 19, 21})
        EXPECT_TRUE(IsAveragedElement(e)) << e;
}

TEST_F(Chemistry, MissingIsExactlyMinusOneInSinglePrecision) {
    EXPECT_TRUE(IsMissing(-1.0f));
    EXPECT_TRUE(IsMissing(static_cast<float>(-1.0)));
    // Only the exact value counts as missing, because calculated values can be negative in
    // earnest, as the MS of -0.25 below shows.
    EXPECT_FALSE(IsMissing(-1.0001f));
    EXPECT_FALSE(IsMissing(-0.5f));
}

TEST_F(Chemistry, RatioGuards) {
    EXPECT_DOUBLE_EQ(ComputeMS(20, 5, 3), 2.5);
    EXPECT_EQ(ComputeMS(20, 0, 0), -1);
    EXPECT_EQ(ComputeMS(20, -1, 3), -1);
    EXPECT_DOUBLE_EQ(ComputeMS(-1, 2, 2), -0.25); // SiO2 is not guarded
    EXPECT_EQ(ComputeMA(3, 0), -1);
    EXPECT_EQ(ComputeMA(0, 2), 0);
    // The denominator is 43.9, giving about 1.0023. The tolerance covers coefficients held in
    // single precision against the decimal literals here.
    EXPECT_NEAR(ComputeLSF(44, 14, 3, 2), 44.0 / (39.2 + 3.3 + 1.4), 1e-6);
    EXPECT_NEAR(ComputeLSF(44, 14, 3, 2), 1.002, 5e-4);
    EXPECT_EQ(ComputeLSF(0, 0, 0, 0), -1);
    EXPECT_EQ(ComputeLSF(-1, 14, 3, 2), -1);
    EXPECT_DOUBLE_EQ(ComputeLSF(0, 14, 3, 2), 0.0); // zero CaO is accepted
}

TEST_F(Chemistry, PhasesUseSinglePrecisionCoefficients) {
    const double c3s = ComputeC3S(65, 1, 5, 3, 21);
    // Free lime is taken off CaO first, 65 - 1 = 64. The coefficients are widened from float, as
    // decimal double literals would differ in the late digits.
    const double expected =
        double(4.071f) * 64 + double(-6.718f) * 5 + double(-1.43f) * 3 + double(-7.6f) * 21;
    EXPECT_DOUBLE_EQ(c3s, expected);
    EXPECT_NEAR(c3s, 63.064, 1e-3);

    // The switch on with free lime 0 equals the switch off.
    const double on = ComputeC3S(65, 0, 5, 3, 21);
    // Stays off for the rest of this test; TearDown restores the default.
    CurrentCoefficients().c3sUseFreeLime = false;
    EXPECT_DOUBLE_EQ(ComputeC3S(65, 7, 5, 3, 21), on); // free lime ignored when off
    EXPECT_EQ(ComputeC3S(65, -5, -1, 3, 21), -1);
    EXPECT_DOUBLE_EQ(ComputeC3S(65, -5, 5, 3, 21), on); // free lime not guarded, and unused here

    // The argument order differs from ComputeC3S: silica comes third here but last there.
    const double c2s = ComputeC2S(65, 0, 10, 5, 3); // a low-silica mix gives a negative C2S
    EXPECT_LT(c2s, 0);
    EXPECT_NE(c2s, -1);
    EXPECT_EQ(ComputeC2S(65, 0, -1, 5, 3), -1);
    EXPECT_NEAR(ComputeNaEq(0.5, 0.2), 0.529, 1e-6);
    EXPECT_EQ(ComputeNaEq(-1, 0.2), -1);
    EXPECT_NEAR(ComputeC3A(5, 3), double(2.65f) * 5 + double(-1.692f) * 3, 1e-12);
    // The guard rejects any negative oxide, not just the exact missing mark.
    EXPECT_EQ(ComputeC3A(5, -2), -1);
    EXPECT_NEAR(ComputeC4AF(3), double(3.04f) * 3, 1e-12);
    EXPECT_EQ(ComputeC4AF(-0.1), -1);
}

TEST_F(Chemistry, CurrentCoefficientsTakeEffectAtOnce) {
    CurrentCoefficients().lsfSiO2 = 2.9f;
    EXPECT_NEAR(ComputeLSF(44, 14, 3, 2), 44.0 / (double(2.9f) * 14 + double(1.1f) * 3 + double(0.7f) * 2),
                1e-12);
}

TEST_F(Chemistry, DerivedElementsOverwriteOnlyDerivedFields) {
    Composition c{};
    // Seven marks every field, so those still holding 7 at the end were not written.
    c.fill(7.0f);
    c[SiO2] = 21;
    c[Al2O3] = 5;
    c[Fe2O3] = 3;
    c[CaO] = 65;
    c[K2O] = 0.5f;
    c[Na2O] = 0.2f;
    // The second argument is the free lime, matching the 1 passed to ComputeC3S and ComputeC2S
    // below.
    ComputeDerivedElements(c, 1.0);
    EXPECT_FLOAT_EQ(c[MS], 21.0f / 8.0f);
    EXPECT_FLOAT_EQ(c[MA], 5.0f / 3.0f);
    EXPECT_FLOAT_EQ(c[C3S], static_cast<float>(ComputeC3S(65, 1, 5, 3, 21)));
    EXPECT_FLOAT_EQ(c[C2S], static_cast<float>(ComputeC2S(65, 1, 21, 5, 3)));
    EXPECT_FLOAT_EQ(c[NaEq], static_cast<float>(ComputeNaEq(0.5f, 0.2f)));
    EXPECT_FLOAT_EQ(c[C4AF], static_cast<float>(ComputeC4AF(3)));
    EXPECT_EQ(c[CostFactor], 7.0f);
    EXPECT_EQ(c[Cl], 7.0f);
    EXPECT_EQ(c[Titration], 7.0f);
}

// Al2O3 and Fe2O3 add up to 6, the divisor of the MS values expected below. Fields not set stay
// zero.
Composition Source(float sio2) {
    Composition c{};
    c[SiO2] = sio2;
    c[Al2O3] = 4;
    c[Fe2O3] = 2;
    c[CaO] = 45;
    c[CostFactor] = 3;
    c[Cl] = 0.01f;
    return c;
}

TEST_F(Chemistry, BlendAveragesByTonnage) {
    const Composition a = Source(10), b = Source(20);
    Composition b2 = b;
    b2[CostFactor] = 5;
    // The blend is given pointers to the compositions, so they must be alive during the call.
    const Blend blend = BlendComposition({{&a, 100}, {&b2, 100}});
    EXPECT_TRUE(blend.averaged);
    EXPECT_DOUBLE_EQ(blend.tonnes, 200);
    EXPECT_DOUBLE_EQ(blend.values[SiO2], 15);
    EXPECT_DOUBLE_EQ(blend.values[CostFactor], 4); // averaged, not summed
    EXPECT_NEAR(blend.values[Cl], 0.01, 1e-8);
    EXPECT_DOUBLE_EQ(blend.values[MS], 15.0 / 6.0);
}

TEST_F(Chemistry, BlendMissingValuePropagates) {
    const Composition a = Source(10);
    Composition b = Source(-1);
    b[Cl] = -1;
    // Averaging the mark as a number would give (100 * 10 - 300) / 400 = 1.75 for SiO2. Instead
    // one missing source makes that element missing, while CaO, known in both, is still averaged.
    const Blend blend = BlendComposition({{&a, 100}, {&b, 300}});
    EXPECT_EQ(blend.values[SiO2], -1);
    EXPECT_EQ(blend.values[Cl], -1);
    EXPECT_DOUBLE_EQ(blend.values[MS], -1.0 / 6.0); // MS does not guard SiO2
    EXPECT_EQ(blend.values[LSF], -1);
    EXPECT_EQ(blend.values[C3S], -1);
    EXPECT_EQ(blend.values[C2S], -1);
    EXPECT_DOUBLE_EQ(blend.values[CaO], 45);
}

TEST_F(Chemistry, BlendOfZeroTonnesIsNotFormed) {
    const Composition a = Source(10);
    // With no tonnes there is nothing to divide by, so callers must look at averaged before using
    // the values.
    const Blend blend = BlendComposition({{&a, 0}});
    EXPECT_FALSE(blend.averaged);
    EXPECT_EQ(blend.tonnes, 0);
}

} // namespace
} // namespace kalvera
