#include "project/ParameterRequests.h"

#include "chemistry/Elements.h"
#include "optimize/clinker/ClinkerOptimization.h"
#include "optimize/coal/CoalOptimization.h"
#include "optimize/stockpile/StockpileConstraints.h"

#include <stdexcept>
#include <string>

namespace kalvera {

namespace {

// The mode, element, target and tonnage that open every parameter object.
template <class P>
OptimizationObjective ObjectiveOf(const P& p, std::optional<int> element, bool maximizeTonnage,
                                  const char* unknownMode) {
    const std::optional<OptimizationMode> mode = StoredModeOf(p);
    if (!mode || (!maximizeTonnage && *mode == OptimizationMode::MaximizeTonnage))
        throw std::invalid_argument(unknownMode + std::to_string(p.mode));
    OptimizationObjective objective;
    objective.request.mode = *mode;
    objective.request.element = element;
    objective.request.target = p.target;
    objective.request.tonnage = p.tonnage;
    objective.elementLabel = p.element;
    return objective;
}

} // namespace

std::optional<int> StoredElementOf(const COptimizationParameters& parameters) {
    return FindElementByLabel(parameters.element, kOptimizeElementCount);
}

std::optional<int> StoredElementOf(const CSTKOptParameters& parameters) {
    return FindElementByLabel(parameters.element, kOptimizeElementCount);
}

std::optional<int> StoredElementOf(const CClinkerOptParameters& parameters) {
    return FindClinkerOptimizeElement(parameters.element);
}

std::optional<int> StoredElementOf(const CCoalOptParameters& parameters) {
    return FindCoalElementByLabel(parameters.element);
}

std::vector<TonnageLine> TonnageLinesOf(const std::vector<std::string>& stored) {
    std::vector<TonnageLine> lines;
    for (const std::string& line : stored)
        if (std::optional<TonnageLine> parsed = ParseTonnageLine(line))
            lines.push_back(std::move(*parsed));
    return lines;
}

BlastOptimizationRequest RequestOf(const COptimizationParameters& parameters) {
    BlastOptimizationRequest request;
    request.objective =
        ObjectiveOf(parameters, StoredElementOf(parameters), true, "unknown optimization mode ");
    request.limits = LimitsOf(ConstraintsOf(parameters));
    request.blasts = parameters.selected;
    return request;
}

StockpileOptimizationRequest RequestOf(const CSTKOptParameters& parameters) {
    StockpileOptimizationRequest request;
    request.objective =
        ObjectiveOf(parameters, StoredElementOf(parameters), false, "unknown optimization mode ");
    request.product = LimitsOf(ConstraintsOf(parameters, StockpileGroup::Product));
    request.left = LimitsOf(ConstraintsOf(parameters, StockpileGroup::Left));
    request.tonnageLines = TonnageLinesOf(parameters.tonnageConstraints);
    request.stockpiles = parameters.selectedStockpiles;
    request.additives = parameters.selectedAdditives;
    return request;
}

ClinkerOptimizationRequest RequestOf(const CClinkerOptParameters& parameters) {
    ClinkerOptimizationRequest request;
    request.objective =
        ObjectiveOf(parameters, StoredElementOf(parameters), false, "unknown clinker optimization mode ");
    request.limits = LimitsOf(ConstraintsOf(parameters));
    request.tonnageLines = TonnageLinesOf(parameters.tonnageConstraints);
    request.selection = parameters.sourceMode == 1 ? ClinkerSelection::StockpileAdditivesAndCoal
                                                   : ClinkerSelection::CrudeAndCoal;
    request.entries = EntriesOf(parameters);
    return request;
}

CoalOptimizationRequest RequestOf(const CCoalOptParameters& parameters) {
    CoalOptimizationRequest request;
    request.objective =
        ObjectiveOf(parameters, StoredElementOf(parameters), true, "unknown optimization mode ");
    request.limits = LimitsOf(ConstraintsOf(parameters));
    request.coals = parameters.selected;
    return request;
}

} // namespace kalvera
