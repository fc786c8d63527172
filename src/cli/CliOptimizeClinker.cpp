/*
 * Runs the clinker optimization from a JSON request. The request's keys are laid over a copy of
 * the project's stored clinker parameters, the constraint list is built, the sources are checked
 * and read from the database, the optimizer runs, and its result is reported and, if asked, saved.
 * RunOptimizeCommand receives the reader, the constraint builder and the run step as callbacks.
 * They share one ClinkerRequest: the reader makes it, the builder may change it and the run step
 * reads it, so they depend on that order. Malformed requests end in a UsageError.
 */
#include "CliOptimizers.h"

#include "CliRequest.h"
#include "database/Transaction.h"

#include "database/Database.h"
#include "database/TableBrowse.h"
#include "optimize/ConstraintList.h"
#include "optimize/ElementConstraints.h"
#include "optimize/TonnageConstraintList.h"
#include "optimize/clinker/ClinkerOptimization.h"
#include "optimize/clinker/ClinkerReport.h"
#include "optimize/clinker/ClinkerSave.h"
#include "project/ParameterRequests.h"

#include <ostream>

namespace kalvera::cli {

namespace {

// The index of a text is the value kept in sourceMode, so the order of the two must stay as it is.
constexpr const char* kSelections[] = {"Crude + Coal", "Stockpile + Additives + Coal"};

// Takes the integer 0 or 1, or one of the two texts spelled exactly: "Stockpile + Additives +
// Coal" gives 1. The number 1.0 is refused because it is held as a floating-point value, and so is
// the text "1".
int SelectionOf(const Json& value) {
    if (value.is_number_integer() && (value.get<int>() == 0 || value.get<int>() == 1))
        return value.get<int>();
    if (value.is_string())
        for (int i = 0; i < 2; ++i)
            if (value.get<std::string>() == kSelections[i])
                return i;
    throw UsageError("unknown selection " + value.dump() + ": use \"" + kSelections[0] + "\", \"" +
                     kSelections[1] + "\", 0 or 1");
}

// Crude and stockpiles are told apart by name and source: {"name": ..., "source": ...}.
std::vector<std::string> NameAndSourceEntries(const Json& value, const std::string& key) {
    if (!value.is_array())
        throw UsageError("request key \"" + key + "\" must be a list of {\"name\", \"source\"}");
    std::vector<std::string> entries;
    for (const Json& item : value) {
        // The size test leaves room for exactly these two keys, so an extra key is refused instead
        // of being ignored.
        if (!item.is_object() || !item.contains("name") || !item.contains("source") || item.size() != 2)
            throw UsageError("each entry of \"" + key + "\" must be {\"name\", \"source\"}");
        // The pair is packed into one text, the form the parameters keep; EntryNames takes it
        // apart again with ParseSourceEntry.
        entries.push_back(FormatSourceEntry({Text(item["name"], key), Text(item["source"], key)}));
    }
    return entries;
}

// Additives and coal are picked by name alone, so the source part of the entry is left unset.
std::vector<std::string> NameEntries(const Json& value, const std::string& key) {
    std::vector<std::string> entries;
    for (const std::string& name : Texts(value, key))
        entries.push_back(FormatSourceEntry({name, std::nullopt}));
    return entries;
}

std::vector<std::string> TonnageLines(const Json& value) {
    if (!value.is_array())
        throw UsageError(
            "request key \"tonnageConstraints\" must be a list of {\"stockpile\", \"min\", \"max\"}");
    std::vector<std::string> lines;
    for (const Json& item : value) {
        // All three keys are required and no other is allowed: {"stockpile", "min"} fails on the
        // size, {"stockpile", "min", "mx"} on the missing "max".
        if (!item.is_object() || item.size() != 3 || !item.contains("stockpile") || !item.contains("min") ||
            !item.contains("max"))
            throw UsageError("each tonnage constraint must be {\"stockpile\", \"min\", \"max\"}");
        lines.push_back(FormatTonnageLine(Number(item["min"], "min"), Text(item["stockpile"], "stockpile"),
                                          Number(item["max"], "max")));
    }
    return lines;
}

struct ClinkerRequest {
    CClinkerOptParameters parameters;
    // Unset means the request has no such key and the stored constraints stay in force. An empty
    // list is still a value, so it replaces them with none.
    std::optional<Json> constraints; // replaces the stored constraints, in list order
};

// The stored settings come in by value and the request's keys overwrite single fields, so whatever
// the request leaves out keeps its stored value. A key that no branch takes is an error.
ClinkerRequest ReadClinkerRequest(const Json& request, CClinkerOptParameters parameters) {
    ClinkerRequest read;
    CClinkerOptParameters& p = parameters;
    for (auto it = request.begin(); it != request.end(); ++it) {
        const std::string& key = it.key();
        const Json& v = it.value();
        // The stored lines are texts; the request names their parts.
        if (key == "tonnageConstraints")
            p.tonnageConstraints = TonnageLines(v);
        else if (ReadParameterField(key, v, p))
            continue;
        else if (key == "selection")
            p.sourceMode = SelectionOf(v);
        else if (key == "crude")
            p.selectedCrude = NameAndSourceEntries(v, key);
        else if (key == "stockpiles")
            p.selectedStockpiles = NameAndSourceEntries(v, key);
        else if (key == "additives")
            p.selectedAdditives = NameEntries(v, key);
        else if (key == "coal")
            p.selectedCoal = NameEntries(v, key);
        else if (key == "constraints")
            read.constraints = v;
        else
            throw UsageError("unknown request key \"" + key + "\"");
    }
    // Element and mode are checked after the loop because either may come from the request or from
    // the stored parameters.
    if (!StoredElementOf(p))
        throw UsageError("unknown element to optimize \"" + p.element + "\"");
    const std::optional<OptimizationMode> mode = StoredModeOf(p);
    if (!mode || *mode == OptimizationMode::MaximizeTonnage)
        throw UsageError("the clinker optimization has no mode " + std::to_string(p.mode) +
                         ": use \"Minimize\", \"Maximize\" or \"Target\"");
    // p refers to parameters, so nothing may read p after this move.
    read.parameters = std::move(parameters);
    return read;
}

// The names of a list's entries, for the check that the request names records there are.
std::vector<std::string> EntryNames(const std::vector<std::string>& entries) {
    std::vector<std::string> names;
    for (const std::string& entry : entries)
        if (const std::optional<SourceSelector> selector = ParseSourceEntry(entry))
            names.push_back(selector->name);
    return names;
}

// Checks all four lists whatever the selection is, so an unknown name is refused even in a list
// the selection leaves aside. Only names are compared here; EntryNames drops the source part.
void RequireKnownSources(Database& db, const CClinkerOptParameters& p) {
    RequireKnownNames(db, "Crude", EntryNames(p.selectedCrude), "crude");
    RequireKnownNames(db, "Stockpile", EntryNames(p.selectedStockpiles), "stockpile");
    RequireKnownNames(db, "Additives", EntryNames(p.selectedAdditives), "additive");
    RequireKnownNames(db, "Coal", EntryNames(p.selectedCoal), "coal");
}

// Without request constraints the stored ones are loaded and the request stays untouched.
// Otherwise the list starts empty, the request's lines are added to it, and the outcome is stored
// in the request.
ConstraintList BuildConstraintList(ClinkerRequest& request, UserInterface& ui) {
    ConstraintList::Options options;
    options.refuseModifyOnTargetElement = true;
    ConstraintList list(options);
    if (!request.constraints) {
        list.Load(ConstraintsOf(request.parameters));
        return list;
    }
    const OptimizationRequest objective = RequestOf(request.parameters).objective.request;
    const ConstraintList::OptimizeSelection optimize{objective.mode, objective.element};
    AddConstraintLines(list, *request.constraints, optimize, ui);
    // Written back because the run step calls RequestOf on these parameters again and must not see
    // the constraints that were replaced.
    StoreConstraints(list.Constraints(), request.parameters);
    return list;
}

// The clinker's composition stands where the other optimizations give their blend's.
Json RunJson(const ClinkerOptimizationRun& run) {
    // An OptimizationResult is filled by hand so that OutcomeOf and ResultJson, which work on that
    // type, can serve the clinker run too. The total is added up here from the tonnes of the save
    // data.
    OptimizationResult result;
    result.message = run.message;
    result.tonnes = run.save.tonnes;
    for (double x : run.save.tonnes)
        result.total += x;
    result.blend.values = run.save.clinker;
    std::vector<std::string> names;
    for (const SOURCE& source : run.save.sources)
        names.push_back(source.Name);
    return ResultJson(OutcomeOf(result), run.report, names, result);
}

} // namespace

int RunOptimizeClinker(Args& args, Context& ctx) {
    return RunOptimizeCommand(
        args, ctx, {kOptimizeClinkerUsage, "clinker", true},
        [](const OptimizeCommand& command) {
            // The reader takes the document's parameters by value, so the request's values do not
            // reach the document through it.
            return ReadClinkerRequest(command.request, command.doc.clinkerParameters);
        },
        BuildConstraintList,
        [&ctx](OptimizeCommand& command, ClinkerRequest& request, const ConstraintList& constraints,
               CliUserInterface& ui, Database& db) -> int {
            const ClinkerOptimizationRequest typed = RequestOf(request.parameters);
            // Declared outside the block so that the columns outlive the transaction, which ends
            // at the closing brace, before the optimizer starts.
            ClinkerColumnsRead read;
            {
                // The names are checked and the sources read in one read of the database.
                const ReadTransaction reading(db);
                RequireKnownSources(db, request.parameters);
                // A source that comes back with an empty Name counts as gone, and the first one
                // found ends the command before the optimizer runs.
                read = ReadClinkerColumns(db, typed);
            }
            // Too few sources is told first, by the run.
            for (size_t j = 0; typed.entries.Count() >= 2 && j < read.sources.size(); ++j)
                if (read.sources[j].Name.empty())
                    return RefuseGoneSource(
                        command, ctx, ui,
                        GoneSourceLabel(SourceKindWord(read.columns.kinds[j]), read.columns.entries[j]));
            // The columns are moved into the run, so everything after this takes sources and
            // tonnes from run.save.
            const ClinkerOptimizationRun run = OptimizeClinkerColumns(
                typed, command.doc.process, std::move(read), constraints.Lines(), command.debugFile);
            // The --save names answer the name prompts of "Save..." in the order it asks them.
            return FinishOptimizeRun(
                command, ctx, ui, run.Outcome(), RunJson(run),
                [&] {
                    // One press can store several records, so the number saved is handed back
                    // along with the refusal.
                    const ClinkerSaveResult saved = SaveClinkerResults(db, ui, run.save);
                    return SavePress{saved.refused, saved.saved.size()};
                },
                ExplainWith{[](int e) {
                                // Numbers below kClinkerOptimizeElementCount get the clinker's own
                                // labels, the others the general element labels; the number itself
                                // is passed on unchanged.
                                return std::string(e < kClinkerOptimizeElementCount ? ClinkerOptimizeLabel(e)
                                                                                    : ElementLabel(e));
                            },
                            {}});
        });
}

} // namespace kalvera::cli
