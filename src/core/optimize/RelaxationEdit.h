#pragma once

#include "optimize/ElementConstraints.h"
#include "optimize/Explanation.h"

#include <optional>
#include <string>
#include <vector>

namespace kalvera {

// The limits of a request as an optimization dialog stores them: what applying a relaxation of an
// infeasible request changes.
struct EditableLimits {
    // The chemistry bounds of the product (Element limits) and, where the dialog has them, of what is
    // left in the stockpiles (LeftElement limits).
    ElementConstraints product;
    std::optional<ElementConstraints> left;
    // The stored tonnage lines ("min<=name<=max"), where the dialog has them; they set the sources'
    // minimum and maximum.
    std::optional<std::vector<std::string>> tonnageLines;
    double tonnage = 0.0;
};

// Whether the limit is one the dialog edits: a set chemistry bound, a source's minimum or maximum that a
// tonnage line sets (not its available tonnes), the requested tonnage.
bool EditsLimit(const EditableLimits& limits, const ExplainedLimit& limit, const ModelInput& input);

// The relaxation's values put into the limits; a change of a limit the dialog does not edit is left out.
// Tonnage lines keep two decimals, so their values are rounded in the direction the limit loosens.
void ApplyRelaxation(EditableLimits& limits, const std::vector<ExplainedRelaxation>& changes,
                     const ModelInput& input);

} // namespace kalvera
