#pragma once

#include "optimize/OptimizationMode.h"
#include "optimize/RelaxationEdit.h"
#include "optimize/blast/BlastOptimizationRequest.h"
#include "optimize/blast/COptimizationParameters.h"
#include "optimize/clinker/CClinkerOptParameters.h"
#include "optimize/clinker/ClinkerOptimizationRequest.h"
#include "optimize/coal/CCoalOptParameters.h"
#include "optimize/coal/CoalOptimizationRequest.h"
#include "optimize/stockpile/CSTKOptParameters.h"
#include "optimize/stockpile/StockpileOptimizationRequest.h"

#include <optional>

namespace kalvera {

// The one decoding of the stored parameter objects (whose fields ParameterFields.h lists) into the
// requests the optimizers take. Every edge that starts a run (a dialog's press, the command line's
// request) goes through it; nothing past it reads a mode code or looks up a label.

// The stored mode code and optimized element as they stand, nullopt where they name none; what an
// optimizer accepts is not checked here.
template <class P> std::optional<OptimizationMode> StoredModeOf(const P& parameters) {
    return ModeFromCode(parameters.mode);
}
std::optional<int> StoredElementOf(const COptimizationParameters& parameters);
std::optional<int> StoredElementOf(const CSTKOptParameters& parameters);
std::optional<int> StoredElementOf(const CClinkerOptParameters& parameters);
std::optional<int> StoredElementOf(const CCoalOptParameters& parameters);

// The stored "%.2lf<=%s<=%.2lf" lines that read as tonnage lines, in their order; the others bound
// nothing.
std::vector<TonnageLine> TonnageLinesOf(const std::vector<std::string>& stored);

// Throws std::invalid_argument for a mode code the optimizer has not. An element to optimize that is
// not in its "Optimize:" list is left out; the optimizer refuses the request when its mode needs one.
BlastOptimizationRequest RequestOf(const COptimizationParameters& parameters);
StockpileOptimizationRequest RequestOf(const CSTKOptParameters& parameters);
ClinkerOptimizationRequest RequestOf(const CClinkerOptParameters& parameters);
CoalOptimizationRequest RequestOf(const CCoalOptParameters& parameters);

// The limits of a stored request that a relaxation may change, and storing them back: the constraint
// slots (of the product and of what is left), the tonnage lines and the requested tonnage.
EditableLimits EditableLimitsOf(const COptimizationParameters& parameters);
EditableLimits EditableLimitsOf(const CSTKOptParameters& parameters);
EditableLimits EditableLimitsOf(const CClinkerOptParameters& parameters);
EditableLimits EditableLimitsOf(const CCoalOptParameters& parameters);
void StoreEditableLimits(const EditableLimits& limits, COptimizationParameters& parameters);
void StoreEditableLimits(const EditableLimits& limits, CSTKOptParameters& parameters);
void StoreEditableLimits(const EditableLimits& limits, CClinkerOptParameters& parameters);
void StoreEditableLimits(const EditableLimits& limits, CCoalOptParameters& parameters);

} // namespace kalvera
