#include "CliOptimizers.h"
#include "CliRequest.h"

#include "database/Database.h"
#include "database/DatabaseError.h"
#include "database/Schema.h"
#include "optimize/BlastOptimizationDialogRules.h"
#include "optimize/BlastStockpileSave.h"
#include "optimize/ConstraintList.h"
#include "optimize/ElementConstraints.h"

#include <memory>
#include <ostream>
#include <set>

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
    AddConstraintLines(list, *request.constraints, optimize, ui);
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

} // namespace

int RunOptimizeBlasts(Args& args, Context& ctx) {
    if (args.WantsHelp()) {
        ctx.out << kOptimizeBlastsUsage;
        return kOk;
    }
    auto command = std::make_unique<OptimizeCommand>();
    if (!ReadOptimizeCommand(args, ctx, "blasts", true, *command))
        return kUnreadable;
    const bool json = command->json;
    const std::vector<std::string>& saves = command->saves;
    const bool subtract = command->subtract;
    const std::string& debugFile = command->debugFile;
    BlastRequest request = ReadBlastRequest(command->request, command->doc.blastParameters);
    CliUserInterface ui(ctx);
    ConstraintList constraints;
    try {
        constraints = BuildConstraintList(request, ui);
    } catch (const MessageExit& refused) {
        if (json)
            ctx.out << RefusedJson(refused.id).dump(2) << "\n";
        throw;
    }

    Database db;
    try {
        db.Open(command->dbPath, ProjectTableNames());
    } catch (const DatabaseError& e) {
        ctx.err << "cannot open database " << command->dbPath << ": " << e.what() << "\n";
        return kUnreadable;
    }

    try {
        RequireKnownNames(db, "Blast", request.parameters.selected, "blast");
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

} // namespace kalvera::cli
