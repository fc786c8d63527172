/*
 * Translates between the blast dialog's data and the shared optimization: request and blasts
 * become the model's input, and a result becomes the report text. Both directions go by position,
 * so the blasts given for the report must be those the model was built from, in the same order.
 */
#include "optimize/blast/BlastOptimization.h"

#include "optimize/OptimizationReport.h"

namespace kalvera {

ModelInput BlastModelInput(const BlastOptimizationRequest& request, const std::vector<BLAST>& blasts) {
    RequireOptimizedElement(request.objective);
    ModelInput input;
    input.request = request.objective.request;
    input.constraints = request.limits;
    for (const BLAST& blast : blasts)
        input.sources.push_back(SourceFromBlast(blast));
    return input;
}

std::string BlastReport(const BlastOptimizationRequest& request, const std::vector<BLAST>& blasts,
                        const std::vector<std::string>& constraintLines, const OptimizationResult& result) {
    ReportSkeleton report;
    report.title = kBlastReportTitle;
    report.mode = request.objective.request.mode;
    report.elementLabel = request.objective.elementLabel;
    report.constraintLines = constraintLines;
    report.resultsHeading = kBlastResultsHeading;
    // Entry j of the tonnes belongs to blast j; the loop stops at the shorter list, and a blast
    // with exactly 0 tonnes gets no line.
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
