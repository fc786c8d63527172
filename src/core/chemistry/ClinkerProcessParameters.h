#pragma once

namespace kalvera {

// The seven clinker process figures of the kiln. The free lime here is the document's copy of
// CurrentFreeLime(), kept for the project file.
struct ClinkerProcessParameters {
    float fixedLoi = 0.0f;        // % fixed LOI of the clinker
    float so3Kept = 100.0f;       // % of the raw mix SO3 kept in the clinker
    float k2oKept = 100.0f;       // % of the raw mix K2O kept
    float na2oKept = 100.0f;      // % of the raw mix Na2O kept
    float energyFactor = 1500.0f; // KCal/Kg
    float ashRecovery = 0.0f;     // % of coal ash kept in the clinker
    float freeLime = 0.0f;        // % free lime in the clinker

    bool operator==(const ClinkerProcessParameters&) const = default;
};

} // namespace kalvera
