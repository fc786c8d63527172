/*
 * Blends compositions by tonnage: it totals the tonnes, averages each averaged element, then
 * derives the others from those averages.
 */
#include "chemistry/BlendComposition.h"

#include "chemistry/DerivedElements.h"

namespace kalvera {

Blend BlendComposition(const std::vector<BlendPart>& parts, double freeLime) {
    Blend blend;
    for (const BlendPart& part : parts)
        blend.tonnes += part.tonnes;
    // Avoids dividing by zero; averaged stays false and the values stay 0.
    if (blend.tonnes == 0.0)
        return blend;

    for (int e = 0; e < kElementCount; ++e) {
        if (!IsAveragedElement(e))
            continue;
        double sum = 0.0;
        bool missing = false;
        for (const BlendPart& part : parts) {
            const float v = (*part.values)[static_cast<size_t>(e)];
            if (IsMissing(v)) {
                missing = true;
                break;
            }
            // 100 t at 2 and 300 t at 4 sum to 1400, which over 400 t gives 3.5.
            sum += static_cast<double>(v) * part.tonnes;
        }
        blend.values[static_cast<size_t>(e)] = missing ? static_cast<double>(kMissing) : sum / blend.tonnes;
    }
    // Must follow the loop, since it works on the blended values.
    ComputeDerivedElements(blend.values, freeLime);
    blend.averaged = true;
    return blend;
}

} // namespace kalvera
