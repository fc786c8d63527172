/*
 * Turns the blast dialog's parameters and the blasts already read into the solver's input, and
 * turns a solver result back into report text. The sources are pushed in the order of the blasts,
 * and the report pairs tonnes[j] with blasts[j], so that order must not change between the two
 * steps.
 */
#include "optimize/BlastOptimization.h"

#include "optimize/OptimizationReport.h"

#include <stdexcept>

namespace kalvera {

ModelInput BlastModelInput(const COptimizationParameters& parameters, const std::vector<BLAST>& blasts) {
    ModelInput input;
    const std::optional<OptimizationMode> mode = ModeFromCode(parameters.mode);
    if (!mode)
        throw std::invalid_argument("unknown optimization mode " + std::to_string(parameters.mode));
    input.request.mode = *mode;
    input.request.element = FindElementByLabel(parameters.element, kOptimizeElementCount);
    // For MaximizeTonnage an unknown label passes, and request.element stays empty.
    if (!input.request.element && *mode != OptimizationMode::MaximizeTonnage)
        throw std::invalid_argument("unknown element to optimize \"" + parameters.element + "\"");
    input.request.target = parameters.target;
    input.request.tonnage = parameters.tonnage;
    input.constraints = ConstraintsOf(parameters);
    for (const BLAST& blast : blasts)
        input.sources.push_back(SourceFromBlast(blast));
    return input;
}

std::string BlastReport(const COptimizationParameters& parameters, const std::vector<BLAST>& blasts,
                        const std::vector<std::string>& constraintLines, const OptimizationResult& result) {
    ReportSkeleton report;
    report.title = kBlastReportTitle;
    // An unknown mode code does not throw here as it does in BlastModelInput; the report is then
    // worded for Maximize.
    report.mode = ModeFromCode(parameters.mode).value_or(OptimizationMode::Maximize);
    report.elementLabel = parameters.element;
    report.constraintLines = constraintLines;
    report.resultsHeading = kBlastResultsHeading;
    // The test against zero is exact: a blast left out of the mix gets no line, while any
    // remainder, however tiny, still gets one.
    for (size_t j = 0; j < blasts.size() && j < result.tonnes.size(); ++j)
        if (result.tonnes[j] != 0.0)
            report.sourceLines.push_back(
                FormatBlastLine(result.tonnes[j], blasts[j].Name, blasts[j].Quantity, result.total));
    report.total = result.total;
    report.composition = result.blend.values;
    report.lastLine = ReportSkeleton::LastCompositionLine::C4AF;
    return BuildReport(report);
}

} // namespace kalvera
