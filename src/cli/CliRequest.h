#pragma once

#include "CliCommon.h"

#include "database/Database.h"
#include "database/DatabaseError.h"
#include "optimize/ConstraintList.h"
#include "optimize/ExplanationText.h"
#include "optimize/OptimizationMode.h"
#include "optimize/OptimizationModel.h"
#include "optimize/RunOutcome.h"
#include "project/CKalveraDoc.h"
#include "project/ParameterFields.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace kalvera::cli {

using Json = nlohmann::ordered_json;

// Reading an optimization request: a JSON object whose keys are the parameter object's field names,
// plus the keys each optimizer adds (sources, constraint lines). Every malformed value is refused with
// a UsageError naming its key.
double Number(const Json& value, const std::string& key);
// A number for a single-precision field: within +-3.4e38.
float SingleNumber(const Json& value, const std::string& key);
int Integer(const Json& value, const std::string& key);
std::string Text(const Json& value, const std::string& key);
std::vector<std::string> Texts(const Json& value, const std::string& key);
// A mode by its list label or its code.
OptimizationMode ModeOf(const Json& value);
// The request file; a file that cannot be read, is not a regular file or is larger than 16 MiB throws
// std::runtime_error, bad JSON (numbers beyond a double's range included) a UsageError.
Json ReadRequestFile(const std::string& path);

// Refuses (UsageError) the first name that no record of the table has: the dialogs offer only the
// records there are, and an optimization over made-up sources is no plan at all.
// The first name that names a record given before in the list (names compared as the engines compare
// them, ASCII letters without regard to case), as given that second time; nullptr when none does.
const std::string* RepeatedName(const std::vector<std::string>& names);

void RequireKnownNames(Database& db, const std::string& table, const std::vector<std::string>& names,
                       const std::string& what);

// Reads one request key into the field of that name of the object's field table ("mode" also takes the
// list label). False when the object has no such field.
template <class P> bool ReadParameterField(const std::string& key, const Json& value, P& parameters);

// The object's stored fields by name, as `project show` prints them.
template <class P> Json ParameterJson(const P& parameters);

// The request's "constraints" lines added one by one with the dialog's rules, in list order: each
// {"element", "min", "max"} plus, where the list has groups, the key groupKey naming one of groupNames
// (the first by default). A refused line ends the run with its message.
struct ConstraintLines {
    std::string groupKey;                // empty: the lines have no group
    std::vector<std::string> groupNames; // the values of groupKey, by group
};
void AddConstraintLines(ConstraintList& list, const Json& lines,
                        const ConstraintList::OptimizeSelection& optimize, UserInterface& ui,
                        const ConstraintLines& groups = {});

// What every "optimize" command reads from its command line before it reads the request.
struct OptimizeCommand {
    CKalveraDoc doc; // the construction defaults, or the project's settings
    std::string dbPath;
    Json request;
    bool json = false;
    std::vector<std::string> saves;
    bool subtract = false;
    std::string debugFile;
    bool explain = false;
};
// Reads the options (--db, --request, --project, --json, --explain, --save, --subtract, and --debug-file when
// the optimizer takes one) into command. False when a file could not be read: the message is written, end
// with kUnreadable.
bool ReadOptimizeCommand(Args& args, Context& ctx, const std::string& what, bool takesDebugFile,
                         OptimizeCommand& command);

// The "--json" object of a run that a refused request line or a message ended before any report.
Json RefusedJson(int messageId);
// The "--json" object of a run: outcome ("optimal" or the message number, or what the caller gives),
// the report, the tonnes per source under the names given, the total and, with a result, the blend.
Json ResultJson(const Json& outcome, const std::string& report, const std::vector<std::string>& names,
                const OptimizationResult& result);
Json OutcomeOf(const OptimizationResult& result);

// The constraint list of the request; a refused line also answers --json before it ends the run.
ConstraintList BuildConstraintsOrRefuse(const OptimizeCommand& command, Context& ctx,
                                        const std::function<ConstraintList()>& build);
// One press of the results dialog's save: refused ends the command (the refusal is on standard error);
// namesUsed is how many --save names its prompts took, and a press that took none ends the saving.
struct SavePress {
    bool refused = false;
    std::size_t namesUsed = 1;
};
// How every "optimize" command ends after its run. A mixed outcome: the desktop shows nothing, a script
// is told that there is no result (result with outcome "none"). Otherwise the --json object result
// (when asked), then a message that ends the run; the warnings; the report (without --json); and then
// the saves: the --save names answer the name prompts in their order, --subtract the question 29111,
// and save is pressed until the names are used up. Returns the status to end with.
// With --explain the run's explanation goes into the --json object as "explanation", or after the report
// (or the message) after a blank line. What an optimizer adds to it: its element list's labels and, for
// blasts, the standard deviations of the sources in column order.
struct ExplainWith {
    ElementLabeller label = DefaultElementLabel;
    std::vector<MeasuredSigmas> sigmas;
};
int FinishOptimizeRun(const OptimizeCommand& command, Context& ctx, CliUserInterface& ui,
                      const RunOutcome& outcome, Json result, const std::function<SavePress()>& save,
                      const ExplainWith& explain = {});
// The "explanation" object of the --json output.
Json ExplanationJson(const Explanation& explanation, const ModelInput& input, const ElementLabeller& label);
// The explanation of a run as --explain gives it, with the confidence of the blend where sigmas are given.
Explanation ExplainOutcome(const RunOutcome& outcome, const ExplainWith& explain);

// A selected source that another program deleted between the request's name check and the read of
// the sources (both are made in one read of the database, so that can only be a source whose entry
// names no record): the run ends with 29401 naming it, status 3, and never a nameless source.
// label: as the save messages name a source, for example Blast "B-07".
int RefuseGoneSource(const OptimizeCommand& command, Context& ctx, CliUserInterface& ui,
                     const std::string& label);
// The label of a source for RefuseGoneSource: Table "name", and (source "...") where it has one.
std::string GoneSourceLabel(const std::string& table, const std::string& entryOrName);

// Opens --db; the status to end with after writing why when it cannot be opened, else kOk.
int OpenOptimizeDatabase(const OptimizeCommand& command, Context& ctx, Database& db);

// What tells one "optimize" command from another before its own steps.
struct OptimizerCommandInfo {
    const char* usage;
    const char* what; // blasts, stockpiles, clinker, coal
    bool takesDebugFile;
};

// The frame every "optimize" command shares: --help, the command line, the request read from the
// options' request (read), the constraint list built with the dialog's rules (build), the database, and
// then the optimizer's own steps (run), a failure of the database engine ending them with status 4.
template <class Read, class Build, class Run>
int RunOptimizeCommand(Args& args, Context& ctx, const OptimizerCommandInfo& info, Read read, Build build,
                       Run run) {
    if (args.WantsHelp()) {
        ctx.out << info.usage;
        return kOk;
    }
    auto command = std::make_unique<OptimizeCommand>();
    if (!ReadOptimizeCommand(args, ctx, info.what, info.takesDebugFile, *command))
        return kUnreadable;
    auto request = read(*command);
    CliUserInterface ui(ctx);
    const ConstraintList constraints =
        BuildConstraintsOrRefuse(*command, ctx, [&] { return build(request, ui); });
    Database db;
    if (const int status = OpenOptimizeDatabase(*command, ctx, db))
        return status;
    try {
        return run(*command, request, constraints, ui, db);
    } catch (const DatabaseError& e) {
        ctx.err << "database error: " << e.what() << "\n";
        return kDatabase;
    }
}

// ---- implementation of the templates -------------------------------------------------------------

namespace detail {

Json FloatJson(float value);

template <class T> void ReadValue(const Json& value, const std::string& key, T& into) {
    if constexpr (std::is_same_v<T, int>)
        into = Integer(value, key);
    else if constexpr (std::is_same_v<T, double>)
        into = Number(value, key);
    else if constexpr (std::is_same_v<T, float>)
        into = SingleNumber(value, key);
    else if constexpr (std::is_same_v<T, std::string>)
        into = Text(value, key);
    else
        into = Texts(value, key);
}

struct FieldJsonReader {
    const std::string& key;
    const Json& value;
    bool found = false;

    template <class T> void Field(const char* name, T& field) {
        if (key != name)
            return;
        found = true;
        if constexpr (std::is_same_v<T, int>) {
            if (key == "mode") {
                field = CodeOf(ModeOf(value));
                return;
            }
        }
        ReadValue(value, key, field);
    }
    template <class... T> void Slots(std::size_t count, SlotField<T>... fields) {
        (SlotArray(count, fields), ...);
    }
    template <class T> void SlotArray(std::size_t count, SlotField<T> field) {
        if (key != field.name)
            return;
        found = true;
        if (!value.is_array() || value.size() != count)
            throw UsageError("request key \"" + key + "\" must be a list of " + std::to_string(count) +
                             " values");
        for (std::size_t i = 0; i < count; ++i)
            ReadValue(value[i], key, field.values[i]);
    }
};

struct FieldJsonWriter {
    Json& json;

    template <class T> static Json Value(const T& v) {
        if constexpr (std::is_same_v<T, float>)
            return FloatJson(v);
        else
            return Json(v);
    }
    template <class T> void Field(const char* name, const T& field) { json[name] = Value(field); }
    template <class... T> void Slots(std::size_t count, SlotField<T>... fields) {
        (SlotArray(count, fields), ...);
    }
    template <class T> void SlotArray(std::size_t count, SlotField<T> field) {
        Json list = Json::array();
        for (std::size_t i = 0; i < count; ++i)
            list.push_back(Value(field.values[i]));
        json[field.name] = list;
    }
};

} // namespace detail

template <class P> bool ReadParameterField(const std::string& key, const Json& value, P& parameters) {
    detail::FieldJsonReader reader{key, value};
    VisitFields(parameters, reader);
    return reader.found;
}

template <class P> Json ParameterJson(const P& parameters) {
    Json json = Json::object();
    detail::FieldJsonWriter writer{json};
    VisitFields(parameters, writer);
    return json;
}

} // namespace kalvera::cli
