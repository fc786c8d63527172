/*
 * Runs one blast optimization on blasts already read: builds the model's input, solves it and
 * writes the report if the solve succeeded.
 */
#include "optimize/blast/BlastOptimization.h"

namespace kalvera {

BlastOptimizationRun OptimizeBlasts(const BlastOptimizationRequest& request, const std::vector<BLAST>& blasts,
                                    const std::vector<std::string>& constraintLines,
                                    const std::string& debugFilePath, const std::atomic<bool>* cancel) {
    BlastOptimizationRun run;
    RunOptions options;
    options.debugFilePath = debugFilePath;
    options.cancel = cancel;
    // Kept in the run even when solving fails, because Outcome() passes it on.
    run.input = BlastModelInput(request, blasts);
    run.result = RunOptimization(*run.input, options);
    if (run.result.Succeeded())
        run.report = BlastReport(request, blasts, constraintLines, run.result);
    return run;
}

} // namespace kalvera
