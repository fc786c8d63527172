#pragma once

namespace kalvera {

// Coefficients of the derived-element formulas. Single precision, as the settings dialog and the
// project file hold them; the formulas widen them to double.
struct ChemistryCoefficients {
    float lsfCaO = 1.0f;
    float lsfSiO2 = 2.8f;
    float lsfAl2O3 = 1.1f;
    float lsfFe2O3 = 0.7f;
    float c3sCaO = 4.071f;
    float c3sSiO2 = -7.6f;
    float c3sAl2O3 = -6.718f;
    float c3sFe2O3 = -1.43f;
    bool c3sUseFreeLime = true;
    float c2sCaO = -3.0695f;
    float c2sSiO2 = 8.5974f;
    float c2sAl2O3 = 5.0654f;
    float c2sFe2O3 = 1.0782f;
    bool c2sUseFreeLime = true;
    float c3aAl2O3 = 2.65f;
    float c3aFe2O3 = -1.692f;
    float c4afFe2O3 = 3.04f;
    float naEqK2O = 0.658f;
    float naEqNa2O = 1.0f;

    bool operator==(const ChemistryCoefficients&) const = default;
};

// The one current set of the running program. Every formula reads it; the project file and the
// settings dialog replace it. The free-lime percentage is not part of it: callers pass it to C3S and C2S.
ChemistryCoefficients& CurrentCoefficients();

// The current free lime of the clinker process (set by the clinker process settings and the project file);
// only the clinker composition of the clinker optimization passes it to the formulas.
float& CurrentFreeLime();

} // namespace kalvera
