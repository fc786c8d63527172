#include "CliCommands.h"
#include "CliProjectLoad.h"
#include "CliRequest.h"

#include "combine/CombineBlasts.h"
#include "combine/WorkingCopy.h"
#include "database/Connection.h"
#include "database/Database.h"
#include "database/DatabaseError.h"
#include "database/Schema.h"

#include <charconv>
#include <ostream>

namespace kalvera::cli {

namespace {

constexpr const char* kCombineUsage =
    "usage: kalvera-cli combine --db DB --request REQUEST.json [--project FILE.kvr] [--json]\n"
    "                           [--periods K] [--take best|N] [--write-back]\n"
    "\n"
    "Runs the blast combination analysis on a working copy of the Blast and stdBlast tables and prints its\n"
    "report. With --periods K (or --take) it plans K periods in a row: after each report it takes the best\n"
    "pair (or pair number N) out of the working copy, as \"Update Blasts\" does, and analyses what is left;\n"
    "the reports follow one another, each on a new line. --write-back ends with \"Update Blast Table\":\n"
    "the tonnes the taken pairs took are subtracted from the Blast records (a blast left with 0.1 t or\n"
    "less is deleted, each one backed up first); a blast that is gone or holds less than that refuses the\n"
    "whole write-back (message 29400 or 29401). The working copy is this run's own. A period without a\n"
    "successful pair ends the run with message 29301 and nothing is written back.\n"
    "\n"
    "The request holds the fields of the combination parameters by name (tonnage, quantityOn,\n"
    "quantityPercent, costOn, costPercent, combinedOn, combinedElement, combinedMin, combinedMax,\n"
    "inventoryOn, inventoryElement, inventoryMin, inventoryMax, ranking, combinedClosestElement,\n"
    "combinedClosestValue, inventoryClosestElement, inventoryClosestValue, stdElement, filter, eastMin ...\n"
    "elevMax), \"target\": {\"element\": LABEL, \"value\": X} (or null for none) and \"blasts\": [names].\n";

// The element labels the request names must be entries of their lists: the combined and inventory grade
// lists choose by the beginning of the label, the classification lists need the whole label (empty
// chooses none).
void CheckLabel(const std::string& key, const std::string& label, int listSize, bool byPrefix) {
    const bool known = byPrefix ? FindElementByPrefix(label, listSize).has_value()
                                : label.empty() || FindElementByLabel(label, listSize).has_value();
    if (!known)
        throw UsageError("unknown element \"" + label + "\" for \"" + key + "\"");
}

void ReadTarget(const Json& v, CCombinationParameters& p) {
    p.targetSet.fill(0);
    if (v.is_null())
        return;
    if (!v.is_object() || !v.contains("element") || !v.contains("value") || v.size() != 2)
        throw UsageError("request key \"target\" must be {\"element\": LABEL, \"value\": X} or null");
    const std::string label = Text(v["element"], "element");
    const std::optional<int> e = FindElementByLabel(label, kOptimizeElementCount);
    if (!e)
        throw UsageError("unknown target element \"" + label + "\"");
    const size_t i = static_cast<size_t>(*e);
    p.targetSet[i] = 1;
    p.targetValue[i] = Number(v["value"], "value");
    p.targetLabel[i] = label;
}

// The request's keys are the parameter object's field names, plus "target" and "blasts"; what it leaves
// out keeps the stored value.
CCombinationParameters ReadCombinationRequest(const Json& request, CCombinationParameters p) {
    if (!request.is_object())
        throw UsageError("the request must be a JSON object");
    bool blastsGiven = false;
    for (auto it = request.begin(); it != request.end(); ++it) {
        const std::string& key = it.key();
        if (key == "blasts" || key == "selected") {
            if (blastsGiven)
                throw UsageError("give the blasts once, as \"blasts\" or as \"selected\"");
            blastsGiven = true;
            p.selected = Texts(it.value(), key);
        } else if (key == "target") {
            ReadTarget(it.value(), p);
        } else if (!ReadParameterField(key, it.value(), p)) {
            throw UsageError("unknown request key \"" + key + "\"");
        }
    }
    if (const std::string* twice = RepeatedName(p.selected))
        throw UsageError("the blast \"" + *twice + "\" is given twice");
    CheckLabel("combinedElement", p.combinedElement, kOptimizeElementCount, true);
    CheckLabel("inventoryElement", p.inventoryElement, kOptimizeElementCount, true);
    CheckLabel("combinedClosestElement", p.combinedClosestElement, kOptimizeElementCount, false);
    CheckLabel("inventoryClosestElement", p.inventoryClosestElement, kOptimizeElementCount, false);
    CheckLabel("stdElement", p.stdElement, kStdElementCount, false);
    if (p.ranking < -1 || p.ranking > 2)
        throw UsageError("request key \"ranking\" must be 0, 1 or 2");
    return p;
}

// --take: the best pair, or the pair of that number in the "Use Combination #" list.
struct Take {
    bool best = true;
    long number = 0;
};

Take ParseTake(const std::string& text) {
    if (text == "best")
        return {};
    long number = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (ec != std::errc() || end != text.data() + text.size() || number < 1)
        throw UsageError("--take needs \"best\" or a combination number from 1");
    return {false, number};
}

Json PeriodJson(int period, const CombineRun& run, long taken) {
    Json j;
    j["period"] = period;
    if (run.message)
        j["outcome"] = run.message->id;
    else
        j["outcome"] = "optimal";
    j["report"] = run.outcome.report;
    Json sources = Json::array();
    Json composition = Json::object();
    double total = 0.0;
    const BestCombination& best = run.outcome.best;
    if (!run.message && best.position >= 0) {
        for (size_t k = 0; k < 2; ++k) {
            sources.push_back({{"name", best.names[k]}, {"tonnes", best.tonnages[k]}});
            total += best.tonnages[k];
        }
        for (int e = 0; e < kElementCount; ++e)
            composition[std::string(ElementLabel(e))] = best.composition[static_cast<size_t>(e)];
    }
    j["sources"] = sources;
    j["total"] = total;
    j["composition"] = composition;
    j["successes"] = run.outcome.successCount;
    if (taken > 0)
        j["taken"] = taken;
    return j;
}

int RunCombineCommand(Args& args, Context& ctx) {
    if (args.WantsHelp()) {
        ctx.out << kCombineUsage;
        return kOk;
    }
    std::optional<std::string> dbPath = args.Value("db");
    const std::optional<std::string> requestPath = args.Value("request");
    const std::optional<std::string> projectPath = args.Value("project");
    const std::optional<std::string> periodsText = args.Value("periods");
    const std::optional<std::string> takeText = args.Value("take");
    const bool writeBack = args.Flag("write-back");
    const bool json = args.Flag("json");
    args.ExpectEnd();
    if (!requestPath)
        throw UsageError("combine needs --request REQUEST.json");

    int periods = 1;
    if (periodsText) {
        const auto [end, ec] =
            std::from_chars(periodsText->data(), periodsText->data() + periodsText->size(), periods);
        if (ec != std::errc() || end != periodsText->data() + periodsText->size() || periods < 1)
            throw UsageError("--periods needs a whole number from 1");
    }
    const bool takePairs = periodsText || takeText;
    const Take take = takeText ? ParseTake(*takeText) : Take{};

    CKalveraDoc doc;
    dbPath = ProjectAndDatabase(projectPath, dbPath, doc, ctx, "combine");
    if (!dbPath)
        return kUnreadable;

    Json requestJson;
    try {
        requestJson = ReadRequestFile(*requestPath);
    } catch (const UsageError&) {
        throw;
    } catch (const std::runtime_error& e) {
        ctx.err << e.what() << "\n";
        return kUnreadable;
    }
    CCombinationParameters parameters = ReadCombinationRequest(requestJson, doc.combinationParameters);

    Database db;
    try {
        OpenProjectDatabaseFile(db, *dbPath);
    } catch (const DatabaseError& e) {
        return ReportOpenFailure(ctx, *dbPath, e);
    }

    CliUserInterface ui(ctx);
    Json periodsJson = Json::array();
    int status = kOk;
    bool written = false;
    int refusedBy = 0; // the message that refused the write-back
    try {
        WorkingCopy copy(db);
        const CombinationSetup setup = SetupFromParameters(parameters);
        std::vector<std::string> selected = parameters.selected;
        for (int period = 1; period <= periods; ++period) {
            // The report goes out as it is formed, so that a quarry of millions of pairs is never held
            // whole; the JSON result carries it as one text.
            CombinationOutput output;
            // Outside the branch: the writer keeps it by reference for the whole run.
            bool started = false;
            if (!json) {
                output.write = [&ctx, &started, period](std::string_view piece) {
                    if (!started && period > 1)
                        WriteReport(ctx, "\r\n");
                    started = true;
                    WriteReport(ctx, piece);
                };
                if (takePairs && !take.best)
                    output.keep = take.number - 1;
            }
            const CombineRun run = RunCombination(db, setup, selected, parameters, period, output);
            if (run.message) {
                if (json)
                    periodsJson.push_back(PeriodJson(period, run, 0));
                ui.Warn(run.message->id, run.message->args);
                status = kMessage;
                break;
            }
            long taken = 0;
            if (takePairs) {
                const long count = run.outcome.successCount;
                const long position = take.best ? run.outcome.best.position : take.number - 1;
                const std::optional<CSuccessfulComb> chosen = SuccessAt(run.outcome, position);
                if (!chosen) {
                    ctx.err << "there is no combination #" << position + 1 << " in period " << period << " ("
                            << count << " found)\n";
                    status = kUsage;
                    break;
                }
                // The names used up leave the source list, and with it the next period's selection.
                for (const std::string& gone : copy.Take(*chosen))
                    std::erase(selected, gone);
                taken = position + 1;
            }
            if (json)
                periodsJson.push_back(PeriodJson(period, run, taken));
        }
        if (status == kOk && writeBack) {
            ui.yesTo.push_back(msg::UpdateBlastTable);
            if (ui.Ask(msg::UpdateBlastTable)) {
                if (copy.WriteBack(ui).refused) {
                    status = kMessage;
                    refusedBy = ui.lastMessage;
                } else
                    written = true;
            }
        }
        copy.Close();
    } catch (const DatabaseError& e) {
        // Once the write-back is in the file it stands: what fails after it is only the clean-up.
        if (!written)
            return ReportDatabaseError(ctx, e.what());
        ctx.err << "warning: the working copy could not be dropped (" << e.what()
                << "); the write-back to the Blast table stands\n";
    }
    if (json) {
        Json result = periodsJson.empty() ? Json::object() : periodsJson.back();
        result.erase("period");
        // A refused write-back stops the run after its periods were planned: the outcome says so, as it
        // does for a message within a period.
        if (refusedBy != 0)
            result["outcome"] = refusedBy;
        result["periods"] = periodsJson;
        ctx.out << result.dump(2) << "\n";
    }
    return status;
}

} // namespace

int RunCombine(Args& args, Context& ctx) {
    return RunCombineCommand(args, ctx);
}

} // namespace kalvera::cli
