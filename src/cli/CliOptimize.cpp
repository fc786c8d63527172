#include "CliCommands.h"
#include "CliProjectLoad.h"

#include "database/Database.h"
#include "database/DatabaseError.h"
#include "database/Schema.h"
#include "optimize/BlastOptimizationDialogRules.h"
#include "optimize/BlastStockpileSave.h"
#include "optimize/ConstraintList.h"
#include "optimize/ElementConstraints.h"
#include "optimize/OptimizationMode.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <ostream>
#include <set>
#include <sstream>

namespace kalvera::cli {

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kOptimizeUsage =
    "usage: kalvera-cli optimize blasts --db DB --request REQUEST.json [--project FILE.kvr] [--json]\n"
    "                                   [--save NAME]... [--subtract] [--debug-file PATH]\n"
    "       kalvera-cli optimize {stockpiles|clinker|coal} (not available yet)\n"
    "\n"
    "The request holds the fields of the blast optimization parameters (mode, element, target, tonnage,\n"
    "min, max, set, label, filter, eastMin ... elevMax), \"constraints\": [{\"element\", \"min\", \"max\"}]\n"
    "and \"blasts\": [names]. Each --save saves the result as a stockpile of that name, as one press of\n"
    "\"Stockpile\" does; --subtract then takes the tonnes out of the blasts.\n";

double Number(const Json& value, const std::string& key) {
    if (!value.is_number())
        throw UsageError("request key \"" + key + "\" must be a number");
    return value.get<double>();
}

int Integer(const Json& value, const std::string& key) {
    if (!value.is_number_integer())
        throw UsageError("request key \"" + key + "\" must be a whole number");
    return value.get<int>();
}

std::string Text(const Json& value, const std::string& key) {
    if (!value.is_string())
        throw UsageError("request key \"" + key + "\" must be a text");
    return value.get<std::string>();
}

std::vector<std::string> Texts(const Json& value, const std::string& key) {
    if (!value.is_array())
        throw UsageError("request key \"" + key + "\" must be a list of texts");
    std::vector<std::string> texts;
    for (const Json& item : value)
        texts.push_back(Text(item, key));
    return texts;
}

template <class T, size_t N, class Read>
void PerElement(const Json& value, const std::string& key, std::array<T, N>& into, Read read) {
    if (!value.is_array() || value.size() != N)
        throw UsageError("request key \"" + key + "\" must be a list of " + std::to_string(N) + " values");
    for (size_t e = 0; e < N; ++e)
        into[e] = read(value[e], key);
}

OptimizationMode ModeOf(const Json& value) {
    std::optional<OptimizationMode> mode;
    if (value.is_string())
        mode = ModeFromLabel(value.get<std::string>());
    else if (value.is_number_integer())
        mode = ModeFromCode(value.get<int>());
    if (!mode)
        throw UsageError("unknown mode " + value.dump() +
                         ": use \"Minimize\", \"Maximize\", \"Target\", \"Maximize Tonnage\" or -1, 1, 0, 2");
    return *mode;
}

struct BlastRequest {
    COptimizationParameters parameters;
    std::optional<Json> constraints; // replaces the stored constraints, in list order
};

// The request's keys are the parameter object's field names; what it leaves out keeps the stored value.
BlastRequest ReadBlastRequest(const Json& request, COptimizationParameters parameters) {
    if (!request.is_object())
        throw UsageError("the request must be a JSON object");
    BlastRequest read;
    COptimizationParameters& p = parameters;
    bool blastsGiven = false;
    for (auto it = request.begin(); it != request.end(); ++it) {
        const std::string& key = it.key();
        const Json& v = it.value();
        if (key == "mode")
            p.mode = CodeOf(ModeOf(v));
        else if (key == "element")
            p.element = Text(v, key);
        else if (key == "target")
            p.target = Number(v, key);
        else if (key == "tonnage")
            p.tonnage = Number(v, key);
        else if (key == "min")
            PerElement(v, key, p.min, Number);
        else if (key == "max")
            PerElement(v, key, p.max, Number);
        else if (key == "set")
            PerElement(v, key, p.set, Integer);
        else if (key == "label")
            PerElement(v, key, p.label, Text);
        else if (key == "selected" || key == "blasts") {
            if (blastsGiven)
                throw UsageError("give the blasts once, as \"blasts\" or as \"selected\"");
            blastsGiven = true;
            p.selected = Texts(v, key);
        } else if (key == "secondList")
            p.secondList = Texts(v, key);
        else if (key == "filter")
            p.filter = Integer(v, key);
        else if (key == "eastMin")
            p.eastMin = Number(v, key);
        else if (key == "eastMax")
            p.eastMax = Number(v, key);
        else if (key == "northMin")
            p.northMin = Number(v, key);
        else if (key == "northMax")
            p.northMax = Number(v, key);
        else if (key == "elevMin")
            p.elevMin = Number(v, key);
        else if (key == "elevMax")
            p.elevMax = Number(v, key);
        else if (key == "constraints") {
            if (!v.is_array())
                throw UsageError("request key \"constraints\" must be a list");
            read.constraints = v;
        } else
            throw UsageError("unknown request key \"" + key + "\"");
    }
    if (!FindElementByLabel(p.element, kOptimizeElementCount))
        throw UsageError("unknown element to optimize \"" + p.element + "\"");
    if (!ModeFromCode(p.mode))
        throw UsageError("unknown mode " + std::to_string(p.mode));
    std::set<std::string> seen;
    for (const std::string& name : p.selected)
        if (!seen.insert(name).second)
            throw UsageError("the blast \"" + name + "\" is given twice");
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
    const ConstraintList::OptimizeSelection optimize{
        *ModeFromCode(request.parameters.mode),
        FindElementByLabel(request.parameters.element, kOptimizeElementCount)};
    for (const Json& line : *request.constraints) {
        if (!line.is_object())
            throw UsageError("each constraint must be an object {\"element\", \"min\", \"max\"}");
        for (auto it = line.begin(); it != line.end(); ++it)
            if (it.key() != "element" && it.key() != "min" && it.key() != "max")
                throw UsageError("unknown constraint key \"" + it.key() + "\"");
        if (!line.contains("element") || !line.contains("min") || !line.contains("max"))
            throw UsageError("each constraint needs \"element\", \"min\" and \"max\"");
        const std::string label = Text(line["element"], "element");
        const std::optional<int> element = FindElementByLabel(label, kConstraintElementCount);
        if (!element)
            throw UsageError("unknown constraint element \"" + label + "\"");
        const ConstraintList::Edit edit =
            list.Add(element, Number(line["min"], "min"), Number(line["max"], "max"), optimize);
        if (edit.message) {
            ui.Warn(edit.message->id, edit.message->args);
            throw MessageExit(edit.message->id);
        }
    }
    StoreConstraints(list.Constraints(), request.parameters);
    return list;
}

Json ResultJson(const COptimizationParameters& parameters, const BlastOptimizeOutcome& outcome) {
    const OptimizationResult& result = outcome.run.result;
    Json j;
    if (result.message)
        j["outcome"] = result.message->id;
    else
        j["outcome"] = "optimal";
    j["report"] = outcome.run.report;
    Json sources = Json::array();
    for (size_t i = 0; i < parameters.selected.size() && i < result.tonnes.size(); ++i)
        sources.push_back({{"name", parameters.selected[i]}, {"tonnes", result.tonnes[i]}});
    j["sources"] = sources;
    j["total"] = result.total;
    Json composition = Json::object();
    if (!result.message)
        for (int e = 0; e < kElementCount; ++e)
            composition[std::string(ElementLabel(e))] = result.blend.values[static_cast<size_t>(e)];
    j["composition"] = composition;
    return j;
}

Json ReadRequestFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read request file " + path);
    std::stringstream text;
    text << in.rdbuf();
    try {
        return Json::parse(text.str());
    } catch (const Json::parse_error& e) {
        throw UsageError("the request " + path + " is not valid JSON: " + e.what());
    }
}

int RunOptimizeBlasts(Args& args, Context& ctx) {
    if (args.WantsHelp()) {
        ctx.out << kOptimizeUsage;
        return kOk;
    }
    std::optional<std::string> dbPath = args.Value("db");
    const std::optional<std::string> requestPath = args.Value("request");
    const std::optional<std::string> projectPath = args.Value("project");
    const bool json = args.Flag("json");
    const std::vector<std::string> saves = args.Values("save");
    const bool subtract = args.Flag("subtract");
    const std::string debugFile = args.Value("debug-file").value_or("");
    args.ExpectEnd();
    if (!requestPath)
        throw UsageError("optimize blasts needs --request REQUEST.json");

    CKalveraDoc doc; // the construction defaults, or the project's settings below
    if (projectPath) {
        if (!LoadProjectForCli(*projectPath, doc, ctx))
            return kUnreadable;
        if (!dbPath && !doc.database.path.empty())
            dbPath = doc.database.path;
    }
    if (!dbPath)
        throw UsageError("optimize blasts needs --db DB (or a --project that names its database)");

    Json requestJson;
    try {
        requestJson = ReadRequestFile(*requestPath);
    } catch (const UsageError&) {
        throw;
    } catch (const std::runtime_error& e) {
        ctx.err << e.what() << "\n";
        return kUnreadable;
    }
    BlastRequest request = ReadBlastRequest(requestJson, doc.blastParameters);
    CliUserInterface ui(ctx);
    ConstraintList constraints;
    try {
        constraints = BuildConstraintList(request, ui);
    } catch (const MessageExit& refused) {
        if (json)
            ctx.out << Json{{"outcome", refused.id},
                            {"report", ""},
                            {"sources", Json::array()},
                            {"total", 0.0},
                            {"composition", Json::object()}}
                           .dump(2)
                    << "\n";
        throw;
    }

    Database db;
    try {
        db.Open(*dbPath, ProjectTableNames());
    } catch (const DatabaseError& e) {
        ctx.err << "cannot open database " << *dbPath << ": " << e.what() << "\n";
        return kUnreadable;
    }

    try {
        const BlastOptimizeOutcome outcome =
            RunBlastOptimization(db, request.parameters, constraints.Lines(), debugFile);
        if (json)
            ctx.out << ResultJson(request.parameters, outcome).dump(2) << "\n";
        if (const std::optional<ModelMessage>& message = outcome.run.result.message) {
            ui.Warn(message->id, message->args);
            return kMessage;
        }
        if (!json)
            WriteReport(ctx, outcome.run.report);

        // Each --save is one press of "Stockpile" in the results dialog.
        ui.promptValues = saves;
        if (subtract)
            ui.yesTo.push_back(msg::SubtractQuantities);
        const BlastStockpileInput save{request.parameters.selected, outcome.run.result.tonnes,
                                       outcome.run.result.blend.values};
        for (size_t i = 0; i < saves.size(); ++i) {
            if (SaveBlastStockpile(db, ui, save).refused)
                return kMessage; // the refusal is on standard error
        }
    } catch (const DatabaseError& e) {
        ctx.err << "database error: " << e.what() << "\n";
        return kDatabase;
    }
    return kOk;
}

} // namespace

int RunOptimize(Args& args, Context& ctx) {
    const std::optional<std::string> what = args.TakePositional();
    if (!what) {
        (args.WantsHelp() ? ctx.out : ctx.err) << kOptimizeUsage;
        return args.WantsHelp() ? kOk : kUsage;
    }
    if (*what == "blasts")
        return RunOptimizeBlasts(args, ctx);
    if (*what == "stockpiles" || *what == "clinker" || *what == "coal") {
        ctx.err << "kalvera-cli optimize " << *what << ": not available yet\n";
        return kUsage;
    }
    throw UsageError("unknown optimization \"" + *what + "\": use blasts, stockpiles, clinker or coal");
}

} // namespace kalvera::cli
