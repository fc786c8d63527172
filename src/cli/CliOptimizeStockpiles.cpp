/*
 * Runs the stockpile optimization, which blends stockpiles and additives into one product. The
 * request is merged over the stored parameters, its constraints are put into a list, the sources
 * are read within one transaction, and the result is reported and can be saved as a crude.
 * Stockpiles come before additives in the source vector, and the error for a gone source relies on
 * that order. Lists in the parameters hold entry texts, so names pass through StockpileListEntry
 * on the way in and NamesOf on the way to the name check.
 */
#include "CliOptimizers.h"

#include "CliRequest.h"
#include "database/Schema.h"
#include "database/Transaction.h"

#include "database/Database.h"
#include "optimize/TonnageConstraintList.h"
#include "optimize/stockpile/CrudeSave.h"
#include "optimize/stockpile/StockpileOptimization.h"
#include "project/ParameterRequests.h"

#include <ostream>
#include <set>

namespace kalvera::cli {

namespace {

struct StockpileRequest {
    CSTKOptParameters parameters;
    // Unset means the stored constraints are used; an empty list replaces them with none.
    std::optional<Json> constraints; // replaces the stored constraints, in list order
};

// Accepts "A" and {"name": "A"} alike. Unknown keys are tested first, so {"nam": "A"} is reported
// by its wrong key, while an empty object falls through to the general message at the end.
std::string StockpileName(const Json& item) {
    if (item.is_string())
        return item.get<std::string>();
    if (item.is_object()) {
        for (auto it = item.begin(); it != item.end(); ++it)
            if (it.key() != "name")
                throw UsageError("unknown stockpile key \"" + it.key() +
                                 "\": a stockpile is a name or {\"name\"}");
        if (item.contains("name"))
            return Text(item["name"], "name");
    }
    throw UsageError("each stockpile must be a name or {\"name\": NAME}");
}

// Turns a request list into stored entries. With objects set, an item may also be a {"name"}
// object, as the stockpiles allow; additives are read with it off.
std::vector<std::string> Entries(const Json& value, const std::string& key, bool objects) {
    if (!value.is_array())
        throw UsageError("request key \"" + key + "\" must be a list");
    std::vector<std::string> entries;
    std::set<std::string> seen;
    for (const Json& item : value) {
        const std::string name = objects ? StockpileName(item) : Text(item, key);
        // Duplicates are compared in folded form, but the entry keeps the spelling of the request.
        // The set lives for one call, so the same name among both stockpiles and additives is not
        // refused here.
        if (!seen.insert(FoldedText(name)).second)
            throw UsageError("\"" + name + "\" is given twice in \"" + key + "\"");
        entries.push_back(StockpileListEntry(name));
    }
    return entries;
}

// {"stockpile", "min", "max"} objects in list order, or the stored "%.2lf<=%s<=%.2lf" lines.
std::vector<std::string> TonnageLines(const Json& value) {
    if (!value.is_array())
        throw UsageError("request key \"tonnageConstraints\" must be a list");
    std::vector<std::string> lines;
    for (const Json& item : value) {
        // A text is taken as a line already in stored form and is passed on as it stands, without
        // being split or checked here.
        if (item.is_string()) {
            lines.push_back(item.get<std::string>());
            continue;
        }
        if (!item.is_object())
            throw UsageError("each tonnage constraint must be an object {\"stockpile\", \"min\", \"max\"}");
        // Unknown keys are looked for before missing ones, so a misspelled "max" is named in the
        // message instead of being reported as absent.
        for (auto it = item.begin(); it != item.end(); ++it)
            if (it.key() != "stockpile" && it.key() != "min" && it.key() != "max")
                throw UsageError("unknown tonnage constraint key \"" + it.key() + "\"");
        if (!item.contains("stockpile") || !item.contains("min") || !item.contains("max"))
            throw UsageError("each tonnage constraint needs \"stockpile\", \"min\" and \"max\"");
        // The minimum goes before the name and the maximum after it: min 100, stockpile A and max
        // 250.5 make 100.00<=A<=250.50 in the stored form.
        lines.push_back(FormatTonnageLine(Number(item["min"], "min"), Text(item["stockpile"], "stockpile"),
                                          Number(item["max"], "max")));
    }
    return lines;
}

// Undoes StockpileListEntry, giving the plain names that RequireKnownNames compares with the
// database.
std::vector<std::string> NamesOf(const std::vector<std::string>& entries) {
    std::vector<std::string> names;
    for (const std::string& entry : entries)
        names.push_back(NameOfListEntry(entry));
    return names;
}

// Fields absent from the request keep their stored values. "tonnageConstraints" is tested ahead of
// ReadParameterField so that the key reaches TonnageLines, which understands objects as well as
// stored lines.
StockpileRequest ReadStockpileRequest(const Json& request, CSTKOptParameters parameters) {
    StockpileRequest read;
    for (auto it = request.begin(); it != request.end(); ++it) {
        const std::string& key = it.key();
        const Json& v = it.value();
        if (key == "tonnageConstraints")
            parameters.tonnageConstraints = TonnageLines(v);
        else if (ReadParameterField(key, v, parameters))
            continue;
        else if (key == "stockpiles")
            parameters.selectedStockpiles = Entries(v, key, true);
        else if (key == "additives")
            parameters.selectedAdditives = Entries(v, key, false);
        else if (key == "constraints")
            read.constraints = v;
        else
            throw UsageError("unknown request key \"" + key + "\"");
    }
    // Both checks look at the merged parameters, so a bad stored element or mode is refused even
    // when the request does not mention it.
    if (!StoredElementOf(parameters))
        throw UsageError("unknown element to optimize \"" + parameters.element + "\"");
    const std::optional<OptimizationMode> mode = StoredModeOf(parameters);
    if (!mode || *mode == OptimizationMode::MaximizeTonnage)
        throw UsageError("unknown mode " + std::to_string(parameters.mode) +
                         " for the stockpile optimization: use \"Minimize\", \"Maximize\" or \"Target\"");
    read.parameters = std::move(parameters);
    return read;
}

// The constraint list as the dialog would show it: the stored slots, or the request's lines added with
// the dialog's rules.
ConstraintList BuildConstraintList(StockpileRequest& request, UserInterface& ui) {
    // The stored slots are loaded without touching the request; only the branch below writes to
    // it.
    if (!request.constraints)
        return LoadStockpileConstraints(request.parameters);
    ConstraintList list = StockpileConstraintList();
    const OptimizationRequest objective = RequestOf(request.parameters).objective.request;
    // The objective's mode and element are joined with optimizeOn, because this optimization has
    // two sides, product and left. For the same reason a line may carry the extra key "on" with
    // one of those two words.
    AddConstraintLines(
        list, *request.constraints,
        StockpileOptimizeSelection(objective.mode, objective.element, request.parameters.optimizeOn), ui,
        {"on", {"product", "left"}});
    // Keeps the parameters in step with the list, since the run step builds its typed request from
    // them.
    StoreStockpileConstraints(list, request.parameters);
    return list;
}

} // namespace

int RunOptimizeStockpiles(Args& args, Context& ctx) {
    return RunOptimizeCommand(
        args, ctx, {kOptimizeStockpilesUsage, "stockpiles", false},
        [](const OptimizeCommand& command) {
            return ReadStockpileRequest(command.request, command.doc.stockpileParameters);
        },
        BuildConstraintList,
        [&ctx](OptimizeCommand& command, StockpileRequest& request, const ConstraintList& constraints,
               CliUserInterface& ui, Database& db) -> int {
            const StockpileOptimizationRequest typed = RequestOf(request.parameters);
            // Lives outside the block so that the sources remain after the transaction has ended.
            std::vector<STK> sources;
            {
                // The names are checked and the sources read in one read of the database.
                const ReadTransaction read(db);
                RequireKnownNames(db, "Stockpile", NamesOf(request.parameters.selectedStockpiles),
                                  "stockpile");
                RequireKnownNames(db, "Additives", NamesOf(request.parameters.selectedAdditives), "additive");
                // The two kinds count together: one stockpile and one additive are enough. Below
                // two nothing is read, the loop for gone sources is passed over and
                // OptimizeStockpiles answers for the shortage.
                if (typed.stockpiles.size() + typed.additives.size() >= 2)
                    sources = ReadStockpileSources(db, typed);
            }
            for (size_t j = 0; j < sources.size(); ++j) {
                if (!sources[j].Name.empty())
                    continue;
                // The position tells the kind. With two stockpiles and one additive, index 1 is
                // the second stockpile and index 2 is additive 2 - 2 = 0.
                const bool stockpile = j < typed.stockpiles.size();
                return RefuseGoneSource(command, ctx, ui,
                                        GoneSourceLabel(stockpile ? "Stockpile" : "Additive",
                                                        stockpile
                                                            ? typed.stockpiles[j]
                                                            : typed.additives[j - typed.stockpiles.size()]));
            }
            const StockpileOptimizationRun run =
                OptimizeStockpiles(typed, std::move(sources), constraints.Lines());
            // Names are taken from run.sources because the local vector was moved into the run.
            std::vector<std::string> names;
            for (const STK& source : run.sources)
                names.push_back(source.Name);
            // Selections, tonnes and blend are gathered once, so repeated presses save the same
            // result under different names.
            const CrudeSaveInput save{request.parameters.selectedStockpiles,
                                      request.parameters.selectedAdditives, run.result.tonnes,
                                      run.result.blend.values};
            // Each --save is one press of "Crude..." in the results dialog.
            return FinishOptimizeRun(command, ctx, ui, run.Outcome(),
                                     ResultJson(OutcomeOf(run.result), run.report, names, run.result),
                                     [&] { return SavePress{SaveCrude(db, ui, save).refused}; });
        });
}

} // namespace kalvera::cli
