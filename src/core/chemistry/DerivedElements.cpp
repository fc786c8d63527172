/*
 * Computes the ratios and clinker phases that follow from the oxides of an analysis. Each formula
 * first tests its guarded inputs and returns -1 if one is out of range; since a missing value is
 * also -1, a gap in a guarded oxide carries through to the result. Apart from MS and MA, the
 * formulas read CurrentCoefficients() at each call, so results depend on that shared state.
 * ComputeDerivedElements runs them all over one composition.
 */
#include "chemistry/DerivedElements.h"

#include "chemistry/ChemistryCoefficients.h"

namespace kalvera {

namespace {
constexpr double kNotComputable = -1.0;
double Wide(float v) {
    return static_cast<double>(v);
}
} // namespace

double ComputeMS(double SiO2, double Al2O3, double Fe2O3) {
    const double sum = Al2O3 + Fe2O3;
    // The sum alone is not enough: 5 and -1 add up to 4, yet one of them is missing. With 21, 5
    // and 3 the result is 21 / 8 = 2.625.
    if (sum <= 0.0 || Al2O3 < 0.0 || Fe2O3 < 0.0)
        return kNotComputable;
    return SiO2 / sum;
}

double ComputeMA(double Al2O3, double Fe2O3) {
    if (Fe2O3 <= 0.0 || Al2O3 < 0.0)
        return kNotComputable;
    return Al2O3 / Fe2O3;
}

double ComputeLSF(double CaO, double SiO2, double Al2O3, double Fe2O3) {
    const ChemistryCoefficients& c = CurrentCoefficients();
    const double denominator = Wide(c.lsfSiO2) * SiO2 + Wide(c.lsfAl2O3) * Al2O3 + Wide(c.lsfFe2O3) * Fe2O3;
    // The zero test prevents a division by zero when the three oxides are all 0.
    if (denominator == 0.0 || CaO < 0.0 || SiO2 < 0.0 || Al2O3 < 0.0 || Fe2O3 < 0.0)
        return kNotComputable;
    return Wide(c.lsfCaO) * CaO / denominator;
}

double ComputeC3S(double CaO, double freeLime, double Al2O3, double Fe2O3, double SiO2) {
    if (CaO < 0.0 || Al2O3 < 0.0 || Fe2O3 < 0.0 || SiO2 < 0.0)
        return kNotComputable;
    const ChemistryCoefficients& c = CurrentCoefficients();
    // The free lime is taken off the CaO when the switch is on; a caller passing 0 gets the same
    // result either way.
    const double lime = c.c3sUseFreeLime ? freeLime : 0.0;
    return Wide(c.c3sCaO) * (CaO - lime) + Wide(c.c3sAl2O3) * Al2O3 + Wide(c.c3sFe2O3) * Fe2O3 +
           Wide(c.c3sSiO2) * SiO2;
}

double ComputeC2S(double CaO, double freeLime, double SiO2, double Al2O3, double Fe2O3) {
    if (CaO < 0.0 || SiO2 < 0.0 || Al2O3 < 0.0 || Fe2O3 < 0.0)
        return kNotComputable;
    const ChemistryCoefficients& c = CurrentCoefficients();
    const double lime = c.c2sUseFreeLime ? freeLime : 0.0;
    return Wide(c.c2sCaO) * (CaO - lime) + Wide(c.c2sSiO2) * SiO2 + Wide(c.c2sAl2O3) * Al2O3 +
           Wide(c.c2sFe2O3) * Fe2O3;
}

double ComputeC3A(double Al2O3, double Fe2O3) {
    if (Al2O3 < 0.0 || Fe2O3 < 0.0)
        return kNotComputable;
    const ChemistryCoefficients& c = CurrentCoefficients();
    return Wide(c.c3aAl2O3) * Al2O3 + Wide(c.c3aFe2O3) * Fe2O3;
}

double ComputeNaEq(double K2O, double Na2O) {
    if (K2O < 0.0 || Na2O < 0.0)
        return kNotComputable;
    const ChemistryCoefficients& c = CurrentCoefficients();
    return Wide(c.naEqK2O) * K2O + Wide(c.naEqNa2O) * Na2O;
}

double ComputeC4AF(double Fe2O3) {
    if (Fe2O3 < 0.0)
        return kNotComputable;
    return Wide(CurrentCoefficients().c4afFe2O3) * Fe2O3;
}

void ComputeDerivedElements(std::array<double, kElementCount>& v, double freeLime) {
    // Only oxides are read and only derived slots are written, so the order of the assignments
    // below does not matter. The argument order does: every parameter is a double, so a swap would
    // compile unnoticed.
    const double si = v[SiO2], al = v[Al2O3], fe = v[Fe2O3], ca = v[CaO];
    v[MS] = ComputeMS(si, al, fe);
    v[MA] = ComputeMA(al, fe);
    v[LSF] = ComputeLSF(ca, si, al, fe);
    v[C3S] = ComputeC3S(ca, freeLime, al, fe, si);
    v[C2S] = ComputeC2S(ca, freeLime, si, al, fe);
    v[C3A] = ComputeC3A(al, fe);
    v[NaEq] = ComputeNaEq(v[K2O], v[Na2O]);
    v[C4AF] = ComputeC4AF(fe);
}

void ComputeDerivedElements(Composition& values, double freeLime) {
    std::array<double, kElementCount> wide{};
    for (int i = 0; i < kElementCount; ++i)
        wide[i] = values[i];
    ComputeDerivedElements(wide, freeLime);
    for (int i = 0; i < kElementCount; ++i) {
        // Copying back just the derived slots leaves the measured values alone. -1 converts
        // exactly to float, so IsMissing still recognises it.
        if (IsDerivedElement(i))
            values[i] = static_cast<float>(wide[i]);
    }
}

} // namespace kalvera
