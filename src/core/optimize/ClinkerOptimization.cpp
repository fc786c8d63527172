/*
 * Runs the clinker optimization from the dialog's parameters to the report and the data a save
 * needs. OptimizeClinker reads the selected sources from the database and hands them to
 * OptimizeClinkerSources, which builds the model, solves it and writes the report. Conditions the
 * user can meet come back in run.message, while a bad mode or element label throws
 * std::invalid_argument. The sources, their entries and the tonnes belong together by index.
 */
#include "optimize/ClinkerOptimization.h"

#include "optimize/ClinkerModel.h"
#include "optimize/ElementConstraints.h"

#include <stdexcept>

namespace kalvera {

// CostFactor gets a label of its own instead of the one from ElementLabel. The lookup below
// compares through this function, so labels shown and labels found stay in step.
std::string_view ClinkerOptimizeLabel(int element) {
    return element == CostFactor ? std::string_view("CostFactor") : ElementLabel(element);
}

std::optional<int> FindClinkerOptimizeElement(std::string_view label) {
    for (int e = 0; e < kClinkerOptimizeElementCount; ++e)
        if (ClinkerOptimizeLabel(e) == label)
            return e;
    return std::nullopt;
}

ClinkerOptimizationRun OptimizeClinker(Database& db, const CClinkerOptParameters& parameters,
                                       const ClinkerProcessParameters& process,
                                       const std::vector<std::string>& constraintLines,
                                       const std::string& debugFilePath) {
    const size_t selected = SelectedEntryCount(parameters);
    // Tested before the database is read; OptimizeClinkerSources repeats the test because it can
    // also be called with sources already in hand.
    if (selected < 2) {
        ClinkerOptimizationRun run;
        run.message = ModelMessage{msg::SelectTwoSources, {}};
        return run;
    }
    // Every source mode other than 1 selects crude and coal.
    const auto selection = parameters.sourceMode == 1 ? ClinkerSelection::StockpileAdditivesAndCoal
                                                      : ClinkerSelection::CrudeAndCoal;
    std::vector<TonnageBound> bounds;
    // A line that does not parse as a bound is skipped without a message, and its stockpile keeps
    // the limits set by its quantity.
    for (const std::string& line : parameters.tonnageConstraints)
        if (auto bound = ParseTonnageBound(line))
            bounds.push_back(std::move(*bound));
    const ClinkerColumns columns = ColumnsOf(parameters, selection);
    ClinkerOptimizationRun run =
        OptimizeClinkerSources(parameters, process, ReadClinkerSources(db, columns, bounds), selected,
                               constraintLines, debugFilePath);
    // Filled in for a failed run as well, so a caller must look at run.message before using
    // run.save.
    run.save.selection = selection;
    run.save.entries = columns.entries;
    return run;
}

ClinkerOptimizationRun OptimizeClinkerSources(const CClinkerOptParameters& parameters,
                                              const ClinkerProcessParameters& process,
                                              std::vector<SOURCE> sources, size_t selectedEntries,
                                              const std::vector<std::string>& constraintLines,
                                              const std::string& debugFilePath) {
    ClinkerOptimizationRun run;
    if (selectedEntries < 2) {
        run.message = ModelMessage{msg::SelectTwoSources, {}};
        return run;
    }
    const std::optional<OptimizationMode> mode = ModeFromCode(parameters.mode);
    // Maximizing tonnage is a known mode code, but it is refused here like an unknown one.
    if (!mode || *mode == OptimizationMode::MaximizeTonnage)
        throw std::invalid_argument("unknown clinker optimization mode " + std::to_string(parameters.mode));
    OptimizationRequest request;
    request.mode = *mode;
    request.element = FindClinkerOptimizeElement(parameters.element);
    if (!request.element)
        throw std::invalid_argument("unknown element to optimize \"" + parameters.element + "\"");
    request.target = parameters.target;
    request.tonnage = parameters.tonnage;

    const ClinkerFactors factors = FactorsOf(process);
    const ClinkerModelRules rules(request, ConstraintsOf(parameters), std::move(sources), factors,
                                  selectedEntries);
    // The energy row divides by the factor: without one the coal cannot be set against the clinker.
    if (rules.HasCoal() && factors.energyFactor == 0.0) {
        run.message = ModelMessage{msg::ConstraintsNotProcessed, {}};
        return run;
    }
    RunOptions options;
    options.debugFilePath = debugFilePath;
    // The rules object supplies the model and is also passed to the run itself, so it has to
    // outlive this call.
    const OptimizationResult result = RunOptimization(rules.Input(), options, rules);
    // The sources were moved into the rules, so they are fetched back from there, and before the
    // success test so that a failed run carries them too.
    run.save.sources = rules.Sources();
    if (!result.Succeeded()) {
        run.message = result.message;
        return run;
    }

    ClinkerReportInput in;
    in.mode = *mode;
    in.elementLabel = parameters.element;
    in.constraintLines = constraintLines;
    in.process = process;
    in.requestedTonnes = parameters.tonnage;
    in.sources = run.save.sources;
    in.values = result.tonnes;
    ClinkerReport report = BuildClinkerReport(in);
    // A solved model can still fail in the report; the run then has a message but no report text,
    // tonnes or compositions.
    if (report.message) {
        run.message = report.message;
        return run;
    }
    run.degenerate = report.degenerate;
    run.report = std::move(report.text);
    // The tonnes to save are those the report worked out, not the solver's raw values that went
    // into it.
    run.save.tonnes = std::move(report.tonnes);
    run.save.clinker = report.compositions.clinker;
    run.save.crude = report.compositions.crude;
    return run;
}

} // namespace kalvera
