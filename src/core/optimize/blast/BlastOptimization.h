#pragma once

#include "chemistry/Elements.h"
#include "optimize/OptimizationModel.h"
#include "optimize/RunOutcome.h"
#include "optimize/blast/BlastOptimizationRequest.h"

#include <optional>
#include <string>
#include <vector>

namespace kalvera {

struct BlastOptimizationRun {
    OptimizationResult result;       // result.message set: show it, no report
    std::string report;              // the results dialog's text
    std::optional<ModelInput> input; // the request as the model took it; nullopt when none was made

    // A mixed pair is told with its message.
    RunOutcome Outcome() const { return OutcomeOf(result, report, input ? &*input : nullptr, false); }
};

// The shared model's input: the request on the blasts read for it.
ModelInput BlastModelInput(const BlastOptimizationRequest& request, const std::vector<BLAST>& blasts);

// "Optimize" of the blast dialog on the selected blasts already read, in selection order.
// constraintLines is the constraint list as shown (ConstraintList::Lines()), for the report.
BlastOptimizationRun OptimizeBlasts(const BlastOptimizationRequest& request, const std::vector<BLAST>& blasts,
                                    const std::vector<std::string>& constraintLines,
                                    const std::string& debugFilePath = {},
                                    const std::atomic<bool>* cancel = nullptr);

// The report of a successful run.
std::string BlastReport(const BlastOptimizationRequest& request, const std::vector<BLAST>& blasts,
                        const std::vector<std::string>& constraintLines, const OptimizationResult& result);

} // namespace kalvera
