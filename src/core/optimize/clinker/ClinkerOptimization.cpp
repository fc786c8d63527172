/*
 * Takes a clinker optimization from its request to a finished run. ReadClinkerColumns does the
 * database work, OptimizeClinkerSources builds the model, solves it and has the report made, and
 * OptimizeClinkerColumns joins the two by adding the selection and entries to the save data. A run
 * that stops early carries a message instead of a report. Outcome then turns the run into what is
 * shown, pointing into the run for the solved input and programs.
 */
#include "optimize/clinker/ClinkerOptimization.h"

#include "optimize/clinker/ClinkerModel.h"

#include <stdexcept>

namespace kalvera {

std::string_view ClinkerOptimizeLabel(int element) {
    return element == CostFactor ? std::string_view("CostFactor") : ElementLabel(element);
}

// Compares whole labels, case included, and gives the lowest matching index; a label outside the
// list gives nullopt, not an error.
std::optional<int> FindClinkerOptimizeElement(std::string_view label) {
    for (int e = 0; e < kClinkerOptimizeElementCount; ++e)
        if (ClinkerOptimizeLabel(e) == label)
            return e;
    return std::nullopt;
}

// The tonnage lines are used up here: OptimizeClinkerSources never looks at them, so their bounds
// must already be in the sources it is given.
ClinkerColumnsRead ReadClinkerColumns(Database& db, const ClinkerOptimizationRequest& request) {
    ClinkerColumnsRead read;
    read.selection = request.selection;
    read.columns = ColumnsOf(request.entries, read.selection);
    read.sources = ReadClinkerSources(db, read.columns, request.tonnageLines);
    return read;
}

ClinkerOptimizationRun
OptimizeClinkerColumns(const ClinkerOptimizationRequest& request, const ClinkerProcessParameters& process,
                       ClinkerColumnsRead read, const std::vector<std::string>& constraintLines,
                       const std::string& debugFilePath, const std::atomic<bool>* cancel) {
    // Only the sources are moved out of read, so its selection and columns are still usable below.
    // The count is that of the request's entries, not of the columns.
    ClinkerOptimizationRun run =
        OptimizeClinkerSources(request, process, std::move(read.sources), request.entries.Count(),
                               constraintLines, debugFilePath, cancel);
    // Set on a stopped run too, as the message is not looked at here.
    run.save.selection = read.selection;
    run.save.entries = std::move(read.columns.entries);
    return run;
}

ClinkerOptimizationRun OptimizeClinker(Database& db, const ClinkerOptimizationRequest& request,
                                       const ClinkerProcessParameters& process,
                                       const std::vector<std::string>& constraintLines,
                                       const std::string& debugFilePath) {
    // No cancel flag is passed, so a run started here goes on until the solver ends.
    return OptimizeClinkerColumns(request, process, ReadClinkerColumns(db, request), constraintLines,
                                  debugFilePath);
}

ClinkerOptimizationRun OptimizeClinkerSources(const ClinkerOptimizationRequest& request,
                                              const ClinkerProcessParameters& process,
                                              std::vector<SOURCE> sources, size_t selectedEntries,
                                              const std::vector<std::string>& constraintLines,
                                              const std::string& debugFilePath,
                                              const std::atomic<bool>* cancel) {
    ClinkerOptimizationRun run;
    // Counted over the four lists, hidden ones included, before anything else is looked at.
    if (selectedEntries < 2) {
        // Returns before the mode and element tests, so a request with too few entries gets this
        // message even where they would throw.
        run.message = ModelMessage{msg::SelectTwoSources, {}};
        return run;
    }
    const OptimizationObjective& objective = request.objective;
    if (objective.request.mode == OptimizationMode::MaximizeTonnage)
        throw std::invalid_argument("unknown clinker optimization mode " +
                                    std::to_string(CodeOf(OptimizationMode::MaximizeTonnage)));
    RequireOptimizedElement(objective);

    const ClinkerFactors factors = FactorsOf(process);
    const ClinkerModelRules rules(objective.request, request.limits, std::move(sources), factors,
                                  selectedEntries);
    // The energy row divides by the factor: without one the coal cannot be set against the clinker.
    if (rules.HasCoal() && factors.energyFactor == 0.0) {
        run.message = ModelMessage{msg::ConstraintsNotProcessed, {}};
        return run;
    }
    // The rules find a column's SOURCE by its address within rules.Input(), so the solver must get
    // this very input. With a copy, ClinkerModelRules::Of would throw.
    SolvedPrograms solved = SolvePrograms(rules.Input(), debugFilePath, rules, cancel);
    run.save.sources = rules.Sources();
    // Stored before the message is tested, so that a run without a solution still shows what was
    // tried.
    run.input = rules.Input();
    run.programs = std::move(solved.programs);
    run.program = solved.program;
    run.cancelled = solved.cancelled;
    // Neither program optimal with differing outcomes is still a run that found nothing: say so.
    if (solved.message) {
        run.message = solved.message;
        return run;
    }

    ClinkerReportInput in;
    in.mode = objective.request.mode;
    in.elementLabel = objective.elementLabel;
    in.constraintLines = constraintLines;
    in.process = process;
    in.requestedTonnes = objective.request.tonnage;
    in.sources = run.save.sources;
    in.values = TonnesTaken(solved.values);
    ClinkerReport report = BuildClinkerReport(in);
    if (report.message) {
        run.message = report.message;
        return run;
    }
    run.degenerate = report.degenerate;
    run.report = std::move(report.text);
    // The report's tonnes, not the solver's: columns too small to be listed are 0 here, which
    // keeps the saved tonnes in line with the compositions.
    run.save.tonnes = std::move(report.tonnes);
    run.save.clinker = report.compositions.clinker;
    run.save.crude = report.compositions.crude;
    return run;
}

RunOutcome ClinkerOptimizationRun::Outcome() const {
    RunOutcome outcome;
    outcome.end = EndOf(message, cancelled);
    outcome.message = message;
    if (outcome.Succeeded()) {
        outcome.report = report;
        if (degenerate)
            outcome.warnings.push_back(ModelMessage{msg::Degenerate, {}});
    }
    // Empty when the run stopped before the solver, for too few entries or a zero energy factor
    // with coal.
    if (input) {
        // These pointers lead into this run, which must therefore outlive the outcome and stay
        // unchanged while it is used.
        outcome.input = &*input;
        outcome.programs = &programs;
        outcome.program = program;
    }
    return outcome;
}

} // namespace kalvera
