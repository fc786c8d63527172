/*
 * Keeps both settings in function-local statics, created on first use and returned by reference,
 * so later callers see a change.
 */
#include "chemistry/ChemistryCoefficients.h"

namespace kalvera {

ChemistryCoefficients& CurrentCoefficients() {
    static ChemistryCoefficients current;
    return current;
}

float& CurrentFreeLime() {
    static float freeLime = 0.0f;
    return freeLime;
}

} // namespace kalvera
