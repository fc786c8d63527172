#pragma once

#include "chemistry/Elements.h"

namespace kalvera {

// Each returns -1 when one of its guarded inputs is out of range. "Negative" means strictly below 0.
// The argument order is fixed: callers pass plain numbers.
double ComputeMS(double SiO2, double Al2O3, double Fe2O3);
double ComputeMA(double Al2O3, double Fe2O3);
double ComputeLSF(double CaO, double SiO2, double Al2O3, double Fe2O3);
double ComputeC3S(double CaO, double freeLime, double Al2O3, double Fe2O3, double SiO2);
double ComputeC2S(double CaO, double freeLime, double SiO2, double Al2O3, double Fe2O3);
double ComputeC3A(double Al2O3, double Fe2O3);
double ComputeNaEq(double K2O, double Na2O);
double ComputeC4AF(double Fe2O3);

// Overwrites MS, MA, LSF, C3S, C2S, C3A, NaEq and C4AF from the oxides, with the current coefficients.
void ComputeDerivedElements(Composition& values, double freeLime);
// The same on a double-precision composition (the blends are accumulated in double).
void ComputeDerivedElements(std::array<double, kElementCount>& values, double freeLime);

} // namespace kalvera
