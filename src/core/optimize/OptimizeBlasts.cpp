/*
 * Solves a blast request through the shared driver and builds the report only once the solve has
 * succeeded; otherwise run.report stays as constructed and run.result alone tells the caller how
 * the run ended.
 */
#include "optimize/BlastOptimization.h"

namespace kalvera {

BlastOptimizationRun OptimizeBlasts(const COptimizationParameters& parameters,
                                    const std::vector<BLAST>& blasts,
                                    const std::vector<std::string>& constraintLines,
                                    const std::string& debugFilePath, const std::atomic<bool>* cancel) {
    BlastOptimizationRun run;
    RunOptions options;
    options.debugFilePath = debugFilePath;
    options.cancel = cancel;
    run.result = RunOptimization(BlastModelInput(parameters, blasts), options);
    if (run.result.Succeeded())
        run.report = BlastReport(parameters, blasts, constraintLines, run.result);
    return run;
}

} // namespace kalvera
