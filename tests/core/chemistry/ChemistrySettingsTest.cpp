/*
 * Checks the printed chemistry equations, the reset of the coefficients and the range test of the
 * kept percentages. The equation tests pass a coefficient set of their own, while the reset test
 * writes to the shared set behind CurrentCoefficients() and puts the defaults back at its end.
 * Without that last step, later tests in the same process would start from edited values.
 */
#include "chemistry/ChemistrySettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kalvera {
namespace {

TEST(ChemistrySettings, EquationsWithTheDefaults) {
    // The whole text is compared, so the order of the lines, the three decimals and the CRLF after
    // the last equation count too. A negative coefficient keeps its own sign after the plus, as in
    // "+ -6.718".
    EXPECT_EQ(EquationsText(ChemistryCoefficients{}),
              "MS = %SiO2 / (%Al2O3 + %Fe2O3)\r\n"
              "MA = %Al2O3 / %Fe2O3\r\n"
              "LSF = 1.000 CaO / (2.800 %SiO2 + 1.100 %Al2O3 + 0.700 %Fe2O3)\r\n"
              "C3S = 4.071 (%CaO - FreeLime) + -6.718 %Al2O3 + -1.430 %Fe2O3 + -7.600 %SiO2\r\n"
              "C2S = -3.069 (%CaO - FreeLime) + 8.597 %SiO2 + 5.065 %Al2O3 + 1.078 %Fe2O3\r\n"
              "C3A = 2.650 %Al2O3 + -1.692 %Fe2O3\r\n"
              "C4AF = 3.040 %Fe2O3\r\n"
              "NaEq = 0.658 %K2O + 1.000 %Na2O\r\n");
}

TEST(ChemistrySettings, EquationsFollowTheTypedValuesAndEachSwitch) {
    ChemistryCoefficients typed;
    typed.lsfSiO2 = 2.9f;
    // One switch is off at a time, so a switch that changed the other equation as well would be
    // noticed.
    typed.c3sUseFreeLime = false;
    const std::string text = EquationsText(typed);
    EXPECT_NE(text.find("LSF = 1.000 CaO / (2.900 %SiO2 + 1.100 %Al2O3 + 0.700 %Fe2O3)\r\n"),
              std::string::npos);
    EXPECT_NE(text.find("C3S = 4.071 %CaO + -6.718 %Al2O3 + -1.430 %Fe2O3 + -7.600 %SiO2\r\n"),
              std::string::npos);
    EXPECT_NE(text.find("C2S = -3.069 (%CaO - FreeLime) + "), std::string::npos);

    typed.c3sUseFreeLime = true;
    typed.c2sUseFreeLime = false;
    const std::string other = EquationsText(typed);
    EXPECT_NE(other.find("C3S = 4.071 (%CaO - FreeLime) + "), std::string::npos);
    EXPECT_NE(other.find("C2S = -3.069 %CaO + 8.597 %SiO2 + 5.065 %Al2O3 + 1.078 %Fe2O3\r\n"),
              std::string::npos);
}

TEST(ChemistrySettings, ResetGivesTheDefaultsWithoutTouchingTheCurrentSet) {
    ChemistryCoefficients edited;
    edited.lsfSiO2 = 3.3f;
    edited.c3sUseFreeLime = false;
    edited.c2sUseFreeLime = false;
    // The current set must differ from the defaults here, or a reset that wrote to it could not be
    // told from one that left it alone.
    CurrentCoefficients() = edited;

    const ChemistryCoefficients reset = ResetCoefficientValues();
    EXPECT_EQ(reset, ChemistryCoefficients{});
    EXPECT_TRUE(reset.c3sUseFreeLime);
    EXPECT_TRUE(reset.c2sUseFreeLime);
    EXPECT_EQ(CurrentCoefficients(), edited); // Cancel after Reset keeps what was there
    CurrentCoefficients() = ChemistryCoefficients{};
}

TEST(ChemistrySettings, KeptPercentagesMustLieWithinZeroAndHundred) {
    // Both ends of the range belong to it, and NaN counts as invalid.
    const std::pair<float, bool> cases[] = {
        {0.0f, true},
        {100.0f, true},
        {55.5f, true},
        {120.0f, false},
        {-0.01f, false},
        {100.001f, false},
        {std::numeric_limits<float>::quiet_NaN(), false},
    };
    for (auto [value, valid] : cases)
        EXPECT_EQ(IsValidKeptPercent(value), valid) << value;

    ClinkerProcessParameters p;
    EXPECT_EQ(ValidateClinkerProcess(p), std::nullopt);
    p.fixedLoi = -5.0f; // not a kept percentage: no range
    p.energyFactor = 1e6f;
    EXPECT_EQ(ValidateClinkerProcess(p), std::nullopt);
    p.na2oKept = 101.0f;
    EXPECT_EQ(ValidateClinkerProcess(p), ClinkerProcessField::Na2oKept);
    // na2oKept is still 101 here, so two fields are out of range and the result shows that SO3 is
    // reported ahead of Na2O.
    p.so3Kept = 120.0f;
    EXPECT_EQ(ValidateClinkerProcess(p), ClinkerProcessField::So3Kept);
}

} // namespace
} // namespace kalvera
