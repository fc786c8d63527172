#pragma once

#include "optimize/ClinkerSource.h"
#include "optimize/ElementConstraints.h"
#include "optimize/OptimizationModel.h"
#include "optimize/TonnageConstraintList.h"

#include <string>
#include <vector>

namespace kalvera {

// What one run asks, as the optimizers take it: the stored parameter objects keep the project file's
// shape (mode codes, labels, parallel slot arrays, tonnage lines as text); these are decoded from them
// once, at the edge that starts the run.

// One constraint of a request: the element (its position in the optimizer's constraint element list)
// between min and max. label is the text the stored slot carries.
struct ElementLimit {
    int element = 0;
    double min = 0.0;
    double max = 0.0;
    std::string label;
    bool operator==(const ElementLimit&) const = default;
};
// In element order, one per constrained element: the order of the programs' rows.
using ElementLimits = std::vector<ElementLimit>;

// The slots of a list of `count` positions that the shared model reads, and back.
ElementConstraints SlotsOf(const ElementLimits& limits, size_t count);
ElementLimits LimitsOf(const ElementConstraints& constraints);

// What every optimization asks first: the mode, the element optimized (nullopt in Maximize Tonnage when
// none is chosen), the target and the requested tonnage; elementLabel is the choice as the "Optimize:"
// list showed it, which the report names.
struct OptimizationObjective {
    OptimizationRequest request;
    std::string elementLabel;
    bool operator==(const OptimizationObjective&) const = default;
};

// Throws std::invalid_argument, naming the element as shown, when the mode needs an element to optimize
// and the request has none.
void RequireOptimizedElement(const OptimizationObjective& objective);

struct BlastOptimizationRequest {
    OptimizationObjective objective;
    ElementLimits limits;
    std::vector<std::string> blasts; // names, in selection order
    bool operator==(const BlastOptimizationRequest&) const = default;
};

// Constraints on the product and on what is left in the stockpiles; tonnage lines bound what is taken
// of a stockpile, several lines on one stockpile all holding.
struct StockpileOptimizationRequest {
    OptimizationObjective objective;
    ElementLimits product;
    ElementLimits left;
    std::vector<TonnageLine> tonnageLines; // in the order added
    std::vector<std::string> stockpiles;   // list entries ("[Name]='...'"), in list order
    std::vector<std::string> additives;
    bool operator==(const StockpileOptimizationRequest&) const = default;
};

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

// The coal list's elements: the coal's own figures, then the chemistry of its ash (see CoalOptimization.h);
// limits and the element optimized are positions in that list.
struct CoalOptimizationRequest {
    OptimizationObjective objective;
    ElementLimits limits;
    std::vector<std::string> coals; // names, in selection order
    bool operator==(const CoalOptimizationRequest&) const = default;
};

} // namespace kalvera
