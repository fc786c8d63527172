#pragma once

#include "chemistry/Elements.h"
#include "optimize/COptimizationParameters.h"
#include "optimize/OptimizationModel.h"

#include <string>
#include <vector>

namespace kalvera {

struct BlastOptimizationRun {
    OptimizationResult result; // result.message set: show it, no report
    std::string report;        // the results dialog's text
};

// The request of the blast dialog's parameter object. Throws std::invalid_argument for a mode code
// that is no mode, or an element label that is not in the "Optimize:" list while the mode needs one.
ModelInput BlastModelInput(const COptimizationParameters& parameters, const std::vector<BLAST>& blasts);

// "Optimize" of the blast dialog on the selected blasts already read, in selection order.
// constraintLines is the constraint list as shown (ConstraintList::Lines()), for the report.
BlastOptimizationRun OptimizeBlasts(const COptimizationParameters& parameters,
                                    const std::vector<BLAST>& blasts,
                                    const std::vector<std::string>& constraintLines,
                                    const std::string& debugFilePath = {},
                                    const std::atomic<bool>* cancel = nullptr);

// The report of a successful run.
std::string BlastReport(const COptimizationParameters& parameters, const std::vector<BLAST>& blasts,
                        const std::vector<std::string>& constraintLines, const OptimizationResult& result);

} // namespace kalvera
