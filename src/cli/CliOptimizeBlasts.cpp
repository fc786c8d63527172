#include "CliOptimizers.h"

#include "CliRequest.h"
#include "database/Transaction.h"

#include "database/Database.h"
#include "optimize/ConstraintList.h"
#include "optimize/ElementConstraints.h"
#include "optimize/blast/BlastOptimizationDialogRules.h"
#include "optimize/blast/BlastSigmas.h"
#include "optimize/blast/BlastStockpileSave.h"
#include "project/ParameterRequests.h"

#include <ostream>

namespace kalvera::cli {

namespace {

struct BlastRequest {
    COptimizationParameters parameters;
    std::optional<Json> constraints; // replaces the stored constraints, in list order
};

// The request's keys are the parameter object's field names; what it leaves out keeps the stored value.
BlastRequest ReadBlastRequest(const Json& request, COptimizationParameters parameters) {
    BlastRequest read;
    COptimizationParameters& p = parameters;
    bool blastsGiven = false;
    for (auto it = request.begin(); it != request.end(); ++it) {
        const std::string& key = it.key();
        const Json& v = it.value();
        if (ReadParameterField(key, v, p))
            continue;
        if (key == "selected" || key == "blasts") {
            if (blastsGiven)
                throw UsageError("give the blasts once, as \"blasts\" or as \"selected\"");
            blastsGiven = true;
            p.selected = Texts(v, key);
        } else if (key == "secondList")
            p.secondList = Texts(v, key);
        else if (key == "constraints")
            read.constraints = v;
        else
            throw UsageError("unknown request key \"" + key + "\"");
    }
    if (!StoredElementOf(p))
        throw UsageError("unknown element to optimize \"" + p.element + "\"");
    if (!StoredModeOf(p))
        throw UsageError("unknown mode " + std::to_string(p.mode));
    if (const std::string* twice = RepeatedName(p.selected))
        throw UsageError("the blast \"" + *twice + "\" is given twice");
    read.parameters = std::move(parameters);
    return read;
}

// The constraint list as the dialog would show it: the stored constraints in element order, or the
// request's lines added one by one with the dialog's rules (a refused line ends the run with its message).
ConstraintList BuildConstraintList(BlastRequest& request, UserInterface& ui) {
    ConstraintList list;
    if (!request.constraints) {
        list.Load(ConstraintsOf(request.parameters));
        return list;
    }
    const OptimizationRequest objective = RequestOf(request.parameters).objective.request;
    const ConstraintList::OptimizeSelection optimize{objective.mode, objective.element};
    AddConstraintLines(list, *request.constraints, optimize, ui);
    StoreConstraints(list.Constraints(), request.parameters);
    return list;
}

} // namespace

int RunOptimizeBlasts(Args& args, Context& ctx) {
    return RunOptimizeCommand(
        args, ctx, {kOptimizeBlastsUsage, "blasts", true},
        [](const OptimizeCommand& command) {
            return ReadBlastRequest(command.request, command.doc.blastParameters);
        },
        BuildConstraintList,
        [&ctx](OptimizeCommand& command, BlastRequest& request, const ConstraintList& constraints,
               CliUserInterface& ui, Database& db) -> int {
            const BlastOptimizationRequest typed = RequestOf(request.parameters);
            BlastOptimizeOutcome outcome;
            {
                // The names are checked and the blasts read in one read of the database.
                const ReadTransaction read(db);
                RequireKnownNames(db, "Blast", request.parameters.selected, "blast");
                outcome = ReadBlastsToOptimize(db, typed.blasts);
            }
            for (size_t i = 0; i < outcome.blasts.size(); ++i)
                if (outcome.blasts[i].Name.empty())
                    return RefuseGoneSource(command, ctx, ui, GoneSourceLabel("Blast", typed.blasts[i]));
            // The blasts' standard deviations, for the confidence of an explained blend only.
            std::vector<MeasuredSigmas> sigmas;
            if (command.explain) {
                const ReadTransaction read(db);
                sigmas = ReadBlastSigmas(db, request.parameters.selected);
            }
            if (!outcome.run.result.message)
                outcome.run = OptimizeBlasts(typed, outcome.blasts, constraints.Lines(), command.debugFile);
            const BlastStockpileInput save{request.parameters.selected, outcome.run.result.tonnes,
                                           outcome.run.result.blend.values};
            // Each --save is one press of "Stockpile" in the results dialog.
            return FinishOptimizeRun(
                command, ctx, ui, outcome.run.Outcome(),
                // Only --json prints it: a whole quarry's is a copy of the report and an object per blast.
                command.json ? ResultJson(OutcomeOf(outcome.run.result), outcome.run.report,
                                          request.parameters.selected, outcome.run.result)
                             : Json(),
                [&] { return SavePress{SaveBlastStockpile(db, ui, save).refused}; },
                ExplainWith{DefaultElementLabel, sigmas});
        });
}

} // namespace kalvera::cli
