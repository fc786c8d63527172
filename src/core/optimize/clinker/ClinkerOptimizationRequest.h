#pragma once

#include "optimize/OptimizationRequests.h"
#include "optimize/TonnageConstraintList.h"
#include "optimize/clinker/ClinkerSource.h"

#include <string>
#include <vector>

namespace kalvera {

// The clinker's chemistry constraints; the target is a percent of clinker and the tonnage its tonnes.
// Tonnage lines bound what is taken of a stockpile.
struct ClinkerOptimizationRequest {
    OptimizationObjective objective;
    ElementLimits limits;
    std::vector<TonnageLine> tonnageLines; // in the order added
    ClinkerSelection selection = ClinkerSelection::CrudeAndCoal;
    ClinkerEntries entries;
    bool operator==(const ClinkerOptimizationRequest&) const = default;
};

} // namespace kalvera
