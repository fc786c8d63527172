#pragma once

#include "chemistry/DerivedElements.h"
#include "optimize/blast/BlastOptimization.h"

#include <string>
#include <utility>

namespace kalvera::test {

// A blast of the given tonnes and silica over a fixed rest of its analysis, its derived elements computed.
inline BLAST Blast(std::string name, double quantity, float siO2) {
    BLAST b{std::move(name), quantity, {}};
    b.Values[SiO2] = siO2;
    b.Values[Al2O3] = 4;
    b.Values[Fe2O3] = 2;
    b.Values[CaO] = 40;
    ComputeDerivedElements(b.Values, 0.0);
    return b;
}

} // namespace kalvera::test
