/*
 * Runs the coal mix optimization from a JSON request. ReadCoalRequest lays the request over the
 * stored coal parameters, BuildConstraintList turns stored or requested constraints into a list,
 * and the run step reads the coals, optimizes and hands the result and a save callback to
 * FinishOptimizeRun. The selected names link the steps: they are checked against the database,
 * label the result and go into the save input.
 */
#include "CliOptimizers.h"

#include "CliRequest.h"
#include "database/Transaction.h"

#include "database/Database.h"
#include "optimize/coal/CoalOptimization.h"
#include "optimize/coal/CoalSave.h"
#include "project/ParameterRequests.h"

#include <ostream>

namespace kalvera::cli {

namespace {

struct CoalRequest {
    CCoalOptParameters parameters;
    // Unset keeps the stored constraints; an empty list in the request is a value and replaces
    // them.
    std::optional<Json> constraints; // replaces the stored constraints, in list order
};

CoalRequest ReadCoalRequest(const Json& request, CCoalOptParameters parameters) {
    CoalRequest read;
    bool coalGiven = false;
    for (auto it = request.begin(); it != request.end(); ++it) {
        const std::string& key = it.key();
        const Json& v = it.value();
        if (ReadParameterField(key, v, parameters))
            continue;
        // Both keys fill the same field, so the flag refuses a request that has the two together;
        // otherwise one list would silently overwrite the other.
        if (key == "coal" || key == "selected") {
            if (coalGiven)
                throw UsageError("give the coals once, as \"coal\" or as \"selected\"");
            coalGiven = true;
            parameters.selected = Texts(v, key);
        } else if (key == "constraints")
            read.constraints = v;
        else
            throw UsageError("unknown request key \"" + key + "\"");
    }
    const std::optional<OptimizationMode> mode = StoredModeOf(parameters);
    if (!mode)
        throw UsageError("unknown mode " + std::to_string(parameters.mode));
    // Maximizing tonnage needs no element, so an unknown one is let through in that mode only. The
    // mode must therefore be known before this test.
    if (*mode != OptimizationMode::MaximizeTonnage && !StoredElementOf(parameters))
        throw UsageError("unknown element to optimize \"" + parameters.element +
                         "\": use a label of the coal list (BTU, Ash, Humidity, ... C4AF)");
    // Covers stored names as well as requested ones, since it looks at the merged parameters. It
    // has to come before the move below, which empties them.
    if (const std::string* twice = RepeatedName(parameters.selected))
        throw UsageError("the coal \"" + *twice + "\" is given twice");
    read.parameters = std::move(parameters);
    return read;
}

// Requested lines go into a fresh coal list, and the result is stored in the request so that the
// run step's RequestOf call works from the same constraints as the list.
ConstraintList BuildConstraintList(CoalRequest& request, UserInterface& ui) {
    if (!request.constraints)
        return LoadCoalConstraints(request.parameters);
    ConstraintList list = CoalConstraintList();
    const OptimizationRequest objective = RequestOf(request.parameters).objective.request;
    const ConstraintList::OptimizeSelection optimize{objective.mode, objective.element};
    AddConstraintLines(list, *request.constraints, optimize, ui);
    StoreConstraints(list.Constraints(), request.parameters);
    return list;
}

// The mix in the coal list's labels, where the shared object names the element list.
Json CoalResultJson(const CoalOptimizationRun& run, const Json& outcome,
                    const std::vector<std::string>& names) {
    // ResultJson builds the whole object first and only its "composition" is then replaced. For a
    // failed or silent run that becomes an empty object, not a missing key.
    Json j = ResultJson(outcome, run.report, names, run.result);
    Json composition = Json::object();
    if (run.result.Succeeded() && !run.Silent())
        for (int c = 0; c < kCoalElementCount; ++c)
            composition[std::string(CoalElementLabel(c))] = run.composition[static_cast<size_t>(c)];
    j["composition"] = composition;
    return j;
}

} // namespace

int RunOptimizeCoal(Args& args, Context& ctx) {
    return RunOptimizeCommand(
        args, ctx, {kOptimizeCoalUsage, "coal", false},
        [](const OptimizeCommand& command) {
            return ReadCoalRequest(command.request, command.doc.coalParameters);
        },
        BuildConstraintList,
        [&ctx](OptimizeCommand& command, CoalRequest& request, const ConstraintList& constraints,
               CliUserInterface& ui, Database& db) -> int {
            const CoalOptimizationRequest typed = RequestOf(request.parameters);
            std::vector<COAL> coals;
            {
                // The names are checked and the coals read in one read of the database.
                const ReadTransaction read(db);
                RequireKnownNames(db, "Coal", request.parameters.selected, "coal");
                // With fewer than two coals nothing is read and the vector stays empty. The loop
                // for gone coals then has nothing to do, and OptimizeCoal is left to answer the
                // request.
                if (typed.coals.size() >= 2)
                    coals = ReadCoalSources(db, typed.coals);
            }
            // coals and typed.coals run in parallel: an empty Name at j means that the coal asked
            // for at j is gone, and the label is taken from the request's side.
            for (size_t j = 0; j < coals.size(); ++j)
                if (coals[j].Name.empty())
                    return RefuseGoneSource(command, ctx, ui, GoneSourceLabel("Coal", typed.coals[j]));
            // The coals are moved into the run, which is why the names below come from the request
            // and not from this vector.
            const CoalOptimizationRun run = OptimizeCoal(typed, std::move(coals), constraints.Lines());
            const CoalSaveInput save{request.parameters.selected, run.result.tonnes, run.composition};
            // Each --save is one press of "Save" in the results dialog.
            return FinishOptimizeRun(
                command, ctx, ui, run.Outcome(),
                CoalResultJson(run, OutcomeOf(run.result), request.parameters.selected),
                [&] { return SavePress{SaveCoalMix(db, ui, save).refused}; },
                ExplainWith{[](int e) { return std::string(CoalElementLabel(e)); }, {}});
        });
}

} // namespace kalvera::cli
