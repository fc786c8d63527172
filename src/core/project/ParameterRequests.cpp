/*
 * Converts the stored parameter objects of the four optimizers into requests, and copies their
 * editable limits out and back. Each RequestOf builds its objective through ObjectiveOf, which
 * throws on an unusable mode, so a bad mode ends the call before any limits or selections are
 * decoded. EditableLimitsOf and StoreEditableLimits form pairs per parameter type, and a field
 * added to one side has to be added to the other. The functions share no state and work on their
 * arguments alone.
 */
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
    // Two cases share this refusal: a code that names no mode, and MaximizeTonnage where the
    // caller passed false. The stored number ends the message, so an unknown code 42 reads
    // "unknown optimization mode 42".
    if (!mode || (!maximizeTonnage && *mode == OptimizationMode::MaximizeTonnage))
        throw std::invalid_argument(unknownMode + std::to_string(p.mode));
    OptimizationObjective objective;
    objective.request.mode = *mode;
    objective.request.element = element;
    objective.request.target = p.target;
    objective.request.tonnage = p.tonnage;
    // The stored label travels beside the looked-up element, so the text is still there when the
    // lookup gave nullopt.
    objective.elementLabel = p.element;
    return objective;
}

// The product's slots and the tonnage, which every request has.
template <class P> EditableLimits ProductLimitsOf(const P& p) {
    EditableLimits limits;
    limits.product = ConstraintsOf(p);
    limits.tonnage = p.tonnage;
    return limits;
}

// Leaves limits.left and limits.tonnageLines untouched; the overloads whose type has them store
// them themselves.
template <class P> void StoreProductLimits(const EditableLimits& limits, P& p) {
    StoreConstraints(limits.product, p);
    p.tonnage = limits.tonnage;
}

} // namespace

// Blast and stockpile labels are looked up under the same bound, kOptimizeElementCount, while
// clinker and coal each have their own lookup.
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
    // The result can be shorter than the input, so positions in the two do not correspond: if the
    // second of three lines fails to parse, the third ends up at index 1.
    for (const std::string& line : stored)
        if (std::optional<TonnageLine> parsed = ParseTonnageLine(line))
            lines.push_back(std::move(*parsed));
    return lines;
}

BlastOptimizationRequest RequestOf(const COptimizationParameters& parameters) {
    BlastOptimizationRequest request;
    // The flag true admits MaximizeTonnage, as for coal; stockpile and clinker requests pass false
    // and throw for it.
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
    // Both constraint groups live in the one parameter object, and the StockpileGroup argument
    // alone tells them apart.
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
    // Only the value 1 selects the stockpile variant. Any other number, 0 or 7 alike, means
    // CrudeAndCoal and raises no error, unlike an unknown mode.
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

EditableLimits EditableLimitsOf(const COptimizationParameters& parameters) {
    return ProductLimitsOf(parameters);
}

EditableLimits EditableLimitsOf(const CCoalOptParameters& parameters) {
    return ProductLimitsOf(parameters);
}

EditableLimits EditableLimitsOf(const CClinkerOptParameters& parameters) {
    EditableLimits limits = ProductLimitsOf(parameters);
    // Copied as stored text rather than parsed, so a line that TonnageLinesOf would drop survives
    // an edit and is stored again.
    limits.tonnageLines = parameters.tonnageConstraints;
    return limits;
}

// Does not use ProductLimitsOf, because the slots here have to be read once for each
// StockpileGroup.
EditableLimits EditableLimitsOf(const CSTKOptParameters& parameters) {
    EditableLimits limits;
    limits.product = ConstraintsOf(parameters, StockpileGroup::Product);
    limits.left = ConstraintsOf(parameters, StockpileGroup::Left);
    limits.tonnageLines = parameters.tonnageConstraints;
    limits.tonnage = parameters.tonnage;
    return limits;
}

void StoreEditableLimits(const EditableLimits& limits, COptimizationParameters& parameters) {
    StoreProductLimits(limits, parameters);
}

void StoreEditableLimits(const EditableLimits& limits, CCoalOptParameters& parameters) {
    StoreProductLimits(limits, parameters);
}

void StoreEditableLimits(const EditableLimits& limits, CClinkerOptParameters& parameters) {
    StoreProductLimits(limits, parameters);
    // An absent list keeps the stored lines, while a present but empty one clears them.
    if (limits.tonnageLines)
        parameters.tonnageConstraints = *limits.tonnageLines;
}

void StoreEditableLimits(const EditableLimits& limits, CSTKOptParameters& parameters) {
    StoreConstraints(limits.product, parameters, StockpileGroup::Product);
    // When no left limits are given, the stored ones stay as they are.
    if (limits.left)
        StoreConstraints(*limits.left, parameters, StockpileGroup::Left);
    if (limits.tonnageLines)
        parameters.tonnageConstraints = *limits.tonnageLines;
    parameters.tonnage = limits.tonnage;
}

} // namespace kalvera
