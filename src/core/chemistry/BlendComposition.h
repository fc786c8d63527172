#pragma once

#include "chemistry/Elements.h"

#include <vector>

namespace kalvera {

struct BlendPart {
    const Composition* values;
    double tonnes;
};

struct Blend {
    std::array<double, kElementCount> values{}; // double precision, missing values -1
    double tonnes = 0.0;
    bool averaged = false; // false when the total is 0: the values were not formed
};

// Tonnage-weighted blend: averaged elements carry the missing-value rule (one missing part makes the
// blend value -1), derived elements are recomputed from the blended oxides with the given free lime.
Blend BlendComposition(const std::vector<BlendPart>& parts, double freeLime = 0.0);

} // namespace kalvera
