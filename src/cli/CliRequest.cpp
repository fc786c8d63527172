/*
 * Turns the request and options of an optimize command into checked values, and a finished run
 * back into JSON, report text, warnings and an exit status. The typed readers answer a wrong value
 * with a UsageError naming its key, while trouble with the request file itself is a
 * std::runtime_error, which ReadOptimizeCommand writes out and reports as false. That function
 * fills the OptimizeCommand the later steps work from; constraint lines are then built under
 * BuildConstraintsOrRefuse, and FinishOptimizeRun ends the run. The order within FinishOptimizeRun
 * matters: the JSON is completed and printed before a message can end the command and before a
 * save is pressed.
 */
#include "CliRequest.h"

#include "CliProjectLoad.h"

#include "base/InputFile.h"
#include "base/InputRules.h"
#include "chemistry/Elements.h"
#include "database/Connection.h"
#include "database/Database.h"
#include "database/DatabaseError.h"
#include "database/Schema.h"
#include "database/Statement.h"
#include "database/TableBrowse.h"
#include "messages/InputRefusal.h"

#include "database/Database.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>
#include <unordered_set>

namespace kalvera::cli {

namespace {

// A request file is a few kilobytes; anything far larger is not a request (or is /dev/zero).
constexpr std::uintmax_t kMaxRequestBytes = 16u << 20;

// The whole number a value holds when it fits an int; the JSON reader keeps larger ones, which a plain
// conversion would wrap round (2^32 + 1 read as 1).
std::optional<int> IntegerOf(const Json& value) {
    // The unsigned test comes first because is_number_integer is also true for unsigned values:
    // 18446744073709551615 read as int64 would turn into -1 and pass the range test below.
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        // Compared as 64-bit before the cast: 2147483647 is returned, 2147483648 falls through to
        // nullopt.
        if (u <= static_cast<std::uint64_t>(std::numeric_limits<int>::max()))
            return static_cast<int>(u);
    } else if (value.is_number_integer()) {
        const auto i = value.get<std::int64_t>();
        if (i >= std::numeric_limits<int>::min() && i <= std::numeric_limits<int>::max())
            return static_cast<int>(i);
    }
    // Fractions and non-numbers end here too, and so does 1.0, which the JSON reader keeps as a
    // floating-point value.
    return std::nullopt;
}

} // namespace

double Number(const Json& value, const std::string& key) {
    // Whole numbers pass as well as fractions, but a number in quotes such as "5" is a string and
    // is refused.
    if (!value.is_number())
        throw UsageError("request key \"" + key + "\" must be a number");
    return value.get<double>();
}

float SingleNumber(const Json& value, const std::string& key) {
    const double number = Number(value, key);
    // The check is made on the double, before the cast, since converting a double beyond the range
    // of float is undefined behaviour.
    if (CheckNumber(number, {true, false}) != NumberFault::None)
        throw UsageError("request key \"" + key + "\" must lie within 3.4e38 and -3.4e38: " + value.dump());
    return static_cast<float>(number);
}

int Integer(const Json& value, const std::string& key) {
    // Two tests give two messages: 2.5 and also 2.0 are "not whole", whereas 3000000000 is whole
    // and is refused below as out of range.
    if (!value.is_number_integer())
        throw UsageError("request key \"" + key + "\" must be a whole number");
    const std::optional<int> integer = IntegerOf(value);
    if (!integer)
        throw UsageError("request key \"" + key + "\" is out of range: " + value.dump());
    return *integer;
}

std::string Text(const Json& value, const std::string& key) {
    // Tested before get, which on another type would throw the JSON library's own exception
    // instead of a UsageError naming the key.
    if (!value.is_string())
        throw UsageError("request key \"" + key + "\" must be a text");
    std::string text = value.get<std::string>();
    // The names and sources of a request are held to the rule of every other door.
    if (const TextFault fault = CheckText(text); fault != TextFault::None)
        throw UsageError("request key \"" + key + "\": " + RefusalText("text", fault));
    return text;
}

std::vector<std::string> Texts(const Json& value, const std::string& key) {
    if (!value.is_array())
        throw UsageError("request key \"" + key + "\" must be a list of texts");
    std::vector<std::string> texts;
    // The first bad item ends the reading, and its message names the key of the list, not the
    // item's position. An empty list gives an empty vector.
    for (const Json& item : value)
        texts.push_back(Text(item, key));
    return texts;
}

OptimizationMode ModeOf(const Json& value) {
    std::optional<OptimizationMode> mode;
    // A string is looked up only as a label, so the code 1 must be given as a number; "1" in
    // quotes is not tried as a code.
    if (value.is_string())
        mode = ModeFromLabel(value.get<std::string>());
    else if (const std::optional<int> code = IntegerOf(value))
        mode = ModeFromCode(*code);
    // One refusal covers an unknown label, an unknown code and a value of another type, such as
    // 1.0 or a list, which leaves mode empty.
    if (!mode)
        throw UsageError("unknown mode " + value.dump() +
                         ": use \"Minimize\", \"Maximize\", \"Target\", \"Maximize Tonnage\" or -1, 1, 0, 2");
    return *mode;
}

Json ReadRequestFile(const std::string& path) {
    InputFile in(path);
    if (!in.IsOpen()) {
        // A path that exists but is a directory or device gets its own reason, apart from a file
        // that cannot be opened.
        if (in.NotRegular())
            throw std::runtime_error("the request " + path + " is not a regular file");
        throw std::runtime_error("cannot read request file " + path);
    }
    std::optional<std::string> read;
    try {
        // Two ways to fail: an exception means that reading broke off, an empty optional that the
        // file passed the limit of 16777216 bytes.
        read = in.ReadAll(kMaxRequestBytes);
    } catch (const std::runtime_error&) {
        // The reader's own text is replaced so that the message names the path, as for a file that
        // could not be opened.
        throw std::runtime_error("cannot read request file " + path);
    }
    if (!read)
        throw std::runtime_error("the request " + path + " is larger than 16 MiB");
    const std::string& text = *read;
    try {
        return Json::parse(text);
    } catch (const Json::exception& e) {
        // A syntax error, or a number beyond the range of a double (1e309).
        throw UsageError("the request " + path + " is not valid JSON: " + e.what());
    }
}

// The result points into the caller's vector, so that vector must outlive it and stay unchanged
// while the pointer is in use. For "B-1", "b-2", "b-1" it points at the third entry, with its
// spelling as given.
const std::string* RepeatedName(const std::vector<std::string>& names) {
    std::set<std::string> seen;
    for (const std::string& name : names)
        if (!seen.insert(FoldedText(name)).second)
            return &name;
    return nullptr;
}

void RequireKnownNames(Database& db, const std::string& table, const std::vector<std::string>& names,
                       const std::string& what) {
    // Throws on each call, so both ways of checking below stop at the first unknown name in the
    // order of the request.
    const auto refuse = [&](const std::string& name) {
        throw UsageError("unknown " + what + " \"" + name + "\": there is no such record in " + table);
    };
    // A request naming a good part of the table (a whole quarry) reads the table's names once rather
    // than looking each name up.
    if (names.size() >= 32 && 4 * static_cast<double>(names.size()) >=
                                  db.QueryValue("SELECT count(*) FROM " + QuoteName(table)).ToDouble()) {
        // Reached with at least 32 names that make up a quarter of the table or more: 40 names
        // against 160 records read the table once, against 161 they are looked up singly. Below 32
        // names the count is not even queried. Names are folded on both sides so that case does
        // not decide a match.
        std::unordered_set<std::string> known;
        Statement& statement = db.Cached("SELECT [Name] FROM " + QuoteName(table));
        while (statement.Step())
            known.insert(FoldedText(statement.ColumnText(0)));
        // The statement is held by the database and outlives this call, so it is put back before a
        // refusal can leave the function.
        statement.Reset();
        for (const std::string& name : names)
            if (!known.contains(FoldedText(name)))
                refuse(name);
        return;
    }
    Statement& statement = db.Cached("SELECT 1 FROM " + QuoteName(table) + " WHERE [Name] = ?");
    for (const std::string& name : names) {
        // The cached statement may still stand where an earlier use left it, so it is reset before
        // a new name is bound.
        statement.Reset();
        statement.Bind(1, Variant(name));
        const bool found = statement.Step();
        // Reset before the result is acted on, because refuse throws and would otherwise leave the
        // shared statement in mid-read.
        statement.Reset();
        if (!found)
            refuse(name);
    }
}

void AddConstraintLines(ConstraintList& list, const Json& lines,
                        const ConstraintList::OptimizeSelection& optimize, UserInterface& ui,
                        const ConstraintLines& groups) {
    if (!lines.is_array())
        throw UsageError("request key \"constraints\" must be a list");
    const std::string shape = groups.groupKey.empty()
                                  ? std::string("{\"element\", \"min\", \"max\"}")
                                  : "{\"element\", \"min\", \"max\", \"" + groups.groupKey + "\"}";
    for (const Json& line : lines) {
        if (!line.is_object())
            throw UsageError("each constraint must be an object " + shape);
        // Unknown keys are looked for before missing ones, so a line with "mx" in place of "max"
        // is told of the misspelt key and not just that "max" is needed. The group key counts as
        // known only when the list has groups.
        for (auto it = line.begin(); it != line.end(); ++it)
            if (it.key() != "element" && it.key() != "min" && it.key() != "max" &&
                (groups.groupKey.empty() || it.key() != groups.groupKey))
                throw UsageError("unknown constraint key \"" + it.key() + "\"");
        if (!line.contains("element") || !line.contains("min") || !line.contains("max"))
            throw UsageError("each constraint needs \"element\", \"min\" and \"max\"");
        const std::string label = Text(line["element"], "element");
        std::optional<int> element;
        // The label must match exactly, case included. What is passed on is its position in the
        // element list, and since 0 is a valid position, "not found" is kept as an empty optional.
        for (size_t i = 0; i < list.ElementList().size(); ++i)
            if (list.ElementList()[i] == label)
                element = static_cast<int>(i);
        if (!element)
            throw UsageError("unknown constraint element \"" + label + "\"");
        // Group 0 serves both lists without groups and lines that leave the group key out.
        int group = 0;
        if (!groups.groupKey.empty() && line.contains(groups.groupKey)) {
            const std::string name = Text(line[groups.groupKey], groups.groupKey);
            // From here the key was given, so the default no longer holds: -1 marks a name that
            // matches no group and leads to the refusal listing the valid ones.
            group = -1;
            for (size_t g = 0; g < groups.groupNames.size(); ++g)
                if (groups.groupNames[g] == name)
                    group = static_cast<int>(g);
            if (group < 0) {
                std::string known;
                for (const std::string& g : groups.groupNames)
                    known += (known.empty() ? "\"" : ", \"") + g + "\"";
                throw UsageError("unknown constraint " + groups.groupKey + " \"" + name + "\": use " + known);
            }
        }
        const ConstraintList::Edit edit =
            list.Add(element, Number(line["min"], "min"), Number(line["max"], "max"), optimize, group);
        // The list's own rules refused the line. The message is shown first, then its number
        // travels in the MessageExit, from which BuildConstraintsOrRefuse makes the JSON answer.
        // Lines added before this one stay in the list.
        if (edit.message) {
            ui.Warn(edit.message->id, edit.message->args);
            throw MessageExit(edit.message->id);
        }
    }
}

bool ReadOptimizeCommand(Args& args, Context& ctx, const std::string& what, bool takesDebugFile,
                         OptimizeCommand& command) {
    std::optional<std::string> dbPath = args.Value("db");
    const std::optional<std::string> requestPath = args.Value("request");
    const std::optional<std::string> projectPath = args.Value("project");
    command.json = args.Flag("json");
    command.explain = args.Flag("explain");
    command.saves = args.Values("save");
    command.subtract = args.Flag("subtract");
    // When the optimizer takes no debug file the option is left unread, so it is still among the
    // arguments when ExpectEnd looks for leftovers.
    if (takesDebugFile)
        command.debugFile = args.Value("debug-file").value_or("");
    // Must come after the last option is read, since an option read later would still count as a
    // leftover here.
    args.ExpectEnd();
    if (!requestPath)
        throw UsageError("optimize " + what + " needs --request REQUEST.json");
    dbPath = ProjectAndDatabase(projectPath, dbPath, command.doc, ctx, "optimize " + what);
    // An empty result means that the project file could not be read and that the reason is already
    // on standard error, so nothing is written here.
    if (!dbPath)
        return false;
    command.dbPath = *dbPath;
    try {
        command.request = ReadRequestFile(*requestPath);
    } catch (const UsageError&) {
        // Bad JSON goes on to the caller as a usage mistake; only trouble with the file itself is
        // written below and answered with false.
        throw;
    } catch (const std::runtime_error& e) {
        ctx.err << e.what() << "\n";
        return false;
    }
    // A bare list or number is valid JSON too, but a request is read by its keys.
    if (!command.request.is_object())
        throw UsageError("the request must be a JSON object");
    return true;
}

Json RefusedJson(int messageId) {
    // Carries the same five keys as ResultJson, with empty values, so a script can read either
    // answer in the same way.
    return Json{{"outcome", messageId},
                {"report", ""},
                {"sources", Json::array()},
                {"total", 0.0},
                {"composition", Json::object()}};
}

Json OutcomeOf(const OptimizationResult& result) {
    // The type tells the cases apart: a number for a message, the string "optimal" without one.
    return result.message ? Json(result.message->id) : Json("optimal");
}

Json ResultJson(const Json& outcome, const std::string& report, const std::vector<std::string>& names,
                const OptimizationResult& result) {
    Json j;
    j["outcome"] = outcome;
    j["report"] = report;
    Json sources = Json::array();
    // Bounded by both lengths, so a run that ended without tonnes gives an empty list even though
    // the names are known.
    for (size_t i = 0; i < names.size() && i < result.tonnes.size(); ++i)
        sources.push_back({{"name", names[i]}, {"tonnes", result.tonnes[i]}});
    j["sources"] = sources;
    j["total"] = result.total;
    Json composition = Json::object();
    // With a message there is no blend to show, and composition stays an empty object instead of a
    // row of meaningless figures.
    if (!result.message)
        for (int e = 0; e < kElementCount; ++e)
            composition[std::string(ElementLabel(e))] = result.blend.values[static_cast<size_t>(e)];
    j["composition"] = composition;
    return j;
}

ConstraintList BuildConstraintsOrRefuse(const OptimizeCommand& command, Context& ctx,
                                        const std::function<ConstraintList()>& build) {
    try {
        return build();
    } catch (const MessageExit& refused) {
        // Without this a script using --json would get no object at all, as the run ends before
        // FinishOptimizeRun. The exception is then passed on unchanged, so the way the command
        // ends is the same with and without --json.
        if (command.json)
            ctx.out << RefusedJson(refused.id).dump(2) << "\n";
        throw;
    }
}

namespace {

Json SideJson(const ExplainedLimit::Side& side) {
    Json json = Json::object();
    json["rate"] = side.rate;
    // The key is written in both cases; null says that no end was given for the rate.
    json["until"] = side.until ? Json(*side.until) : Json(nullptr);
    return json;
}

// The limit's name in the form of the constraint lines: element and group, source, or the tonnage.
Json LimitJson(const ExplainedLimit& limit, const ModelInput& input, const ElementLabeller& label) {
    Json json = Json::object();
    switch (limit.kind) {
    case LimitRow::Kind::Element:
    case LimitRow::Kind::LeftElement:
        json["element"] = LimitElementLabel(limit, input, label);
        json["on"] = limit.kind == LimitRow::Kind::Element ? "product" : "left";
        break;
    case LimitRow::Kind::SourceMin:
    case LimitRow::Kind::SourceMax:
        // limit.source is used as an index only for the two source kinds, where it must be a valid
        // position in input.sources.
        json["source"] = input.sources[static_cast<size_t>(limit.source)].name;
        break;
    default:
        json["tonnage"] = true;
        break;
    }
    json["bound"] = limit.bound == ExplainedLimit::Bound::Min   ? "min"
                    : limit.bound == ExplainedLimit::Bound::Max ? "max"
                                                                : "equal";
    json["value"] = limit.value;
    return json;
}

Json RelaxationsJson(const std::vector<ExplainedRelaxation>& relaxations, const ModelInput& input,
                     const ElementLabeller& label) {
    Json list = Json::array();
    for (const ExplainedRelaxation& r : relaxations) {
        // A relaxation is the limit's own object with "from" and "to" added, so it names the limit
        // just as "limits" and "conflict" do.
        Json json = LimitJson(r.limit, input, label);
        json["from"] = r.from;
        json["to"] = r.to;
        list.push_back(std::move(json));
    }
    return list;
}

} // namespace

Json ExplanationJson(const Explanation& explanation, const ModelInput& input, const ElementLabeller& label) {
    Json json = Json::object();
    // This test and the infeasible one below are independent; when neither holds, the result is an
    // empty object.
    if (explanation.optimal) {
        json["figure"] = explanation.figure;
        Json limits = Json::array();
        for (const ExplainedLimit& limit : explanation.limits) {
            Json entry = LimitJson(limit, input, label);
            entry["binding"] = limit.binding;
            entry["up"] = SideJson(limit.up);
            entry["down"] = SideJson(limit.down);
            limits.push_back(std::move(entry));
        }
        json["limits"] = std::move(limits);
        Json sources = Json::array();
        const bool cost = IsCostFigure(input, label);
        for (const ExplainedSource& source : explanation.sources) {
            Json entry = Json::object();
            entry["name"] = source.name;
            entry["tonnes"] = source.tonnes;
            entry["rate"] = source.rate ? Json(*source.rate) : Json(nullptr);
            // A missing "enters_at" means that the run's figure is not a cost; null means that it
            // is one but this source has no such value.
            if (cost)
                entry["enters_at"] = source.entersAt ? Json(*source.entersAt) : Json(nullptr);
            sources.push_back(std::move(entry));
        }
        json["sources"] = std::move(sources);
        if (!explanation.confidence.empty()) {
            Json sigma = Json::object(), within = Json::object();
            for (const ElementConfidence& c : explanation.confidence) {
                sigma[DefaultElementLabel(c.element)] = c.sigma;
                // An element without a value is left out here, so "within" may hold fewer elements
                // than "sigma".
                if (c.within)
                    within[DefaultElementLabel(c.element)] = *c.within;
            }
            json["sigma"] = std::move(sigma);
            json["within"] = std::move(within);
        }
    }
    if (explanation.infeasible) {
        Json conflict = Json::array();
        for (const ExplainedLimit& limit : explanation.conflict)
            conflict.push_back(LimitJson(limit, input, label));
        json["conflict"] = std::move(conflict);
        json["relaxations"] = RelaxationsJson(explanation.relaxations, input, label);
        json["combined"] = RelaxationsJson(explanation.combined, input, label);
    }
    return json;
}

Explanation ExplainOutcome(const RunOutcome& outcome, const ExplainWith& explain) {
    return ExplainRun(outcome, explain.label, explain.sigmas);
}

int FinishOptimizeRun(const OptimizeCommand& command, Context& ctx, CliUserInterface& ui,
                      const RunOutcome& outcome, Json result, const std::function<SavePress()>& save,
                      const ExplainWith& explain) {
    // Only asked for: a run without --explain does nothing more than before.
    std::optional<Explanation> explanation;
    // The check of outcome.input also guards the later steps, which dereference it wherever an
    // explanation exists.
    if (command.explain && outcome.input && outcome.Solved())
        explanation = ExplainOutcome(outcome, explain);
    auto writeExplanation = [&] {
        // With --json the explanation is already inside the object, and loose text after it would
        // make the output invalid JSON.
        if (!explanation || command.json)
            return;
        const std::string text = ExplanationText(*explanation, *outcome.input, explain.label);
        if (!text.empty())
            WriteReport(ctx, "\n" + text);
    };
    // Has to precede both places below that print result, or the explanation would be lost.
    if (explanation && command.json)
        result["explanation"] = ExplanationJson(*explanation, *outcome.input, explain.label);
    // Handled before outcome.message, so a mixed end is reported as no result whatever else the
    // outcome holds. The caller's "outcome" is overwritten with "none".
    if (outcome.end == RunEnd::Mixed) {
        if (command.json) {
            result["outcome"] = "none";
            ctx.out << result.dump(2) << "\n";
        }
        ctx.err << "no result: the two programs ended without an optimum and with different outcomes\n";
        writeExplanation();
        return kMessage;
    }
    // Printed before the message is looked at, so a run that ends with a message still gives its
    // object.
    if (command.json)
        ctx.out << result.dump(2) << "\n";
    if (outcome.message) {
        ui.Warn(outcome.message->id, outcome.message->args);
        writeExplanation();
        return kMessage;
    }
    for (const ModelMessage& warning : outcome.warnings)
        ui.Warn(warning.id, warning.args);
    if (!command.json) {
        WriteReport(ctx, outcome.report);
        // The explanation text starts with a line break of its own, which makes a blank line only
        // if the report has ended its last line; this supplies the missing break.
        if (explanation && !outcome.report.empty() && outcome.report.back() != '\n')
            WriteReport(ctx, "\n");
        writeExplanation();
    }

    // The answers must be in place before the first press, because the prompts are raised from
    // within save.
    ui.promptValues = command.saves;
    if (command.subtract)
        ui.yesTo.push_back(msg::SubtractQuantities);
    // One press may use several names: with three names, a press that takes two and another that
    // takes one end the loop. Without --save the body does not run and save is not called.
    for (std::size_t used = 0; used < command.saves.size();) {
        const SavePress pressed = save();
        if (pressed.refused)
            return kMessage;
        // Without this stop, a press that takes no name would repeat forever, as used would not
        // grow. Names left over do not change the status.
        if (pressed.namesUsed == 0)
            break;
        used += pressed.namesUsed;
    }
    return kOk;
}

int RefuseGoneSource(const OptimizeCommand& command, Context& ctx, CliUserInterface& ui,
                     const std::string& label) {
    RunOutcome outcome;
    outcome.end = RunEnd::ModelMessage;
    outcome.message = ModelMessage{msg::SourceGone, {label}};
    // The null save is never called: the message set above makes FinishOptimizeRun return before
    // its save loop.
    return FinishOptimizeRun(command, ctx, ui, outcome, RefusedJson(msg::SourceGone), nullptr);
}

std::string GoneSourceLabel(const std::string& table, const std::string& entryOrName) {
    // Text that does not parse as a source entry is taken whole as the name, so Blast and B-07
    // give Blast "B-07".
    SourceSelector selector{entryOrName, std::nullopt};
    if (const std::optional<SourceSelector> parsed = ParseSourceEntry(entryOrName))
        selector = *parsed;
    std::string label = table + " \"" + selector.name + "\"";
    if (selector.source)
        label += " (source \"" + *selector.source + "\")";
    return label;
}

int OpenOptimizeDatabase(const OptimizeCommand& command, Context& ctx, Database& db) {
    try {
        OpenProjectDatabaseFile(db, command.dbPath);
        // RunOptimizeCommand tests this status as a truth value, so kOk has to be zero for the run
        // to go on.
        return kOk;
    } catch (const DatabaseError& e) {
        return ReportOpenFailure(ctx, command.dbPath, e);
    }
}

namespace detail {

// The shortest text that reads back as the same float, so that 2.8f shows as 2.8.
Json FloatJson(float value) {
    // Ample room: the shortest form of a float takes about 15 characters at most, as in
    // -1.1754944e-38.
    char buffer[32];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (ec != std::errc())
        return Json(static_cast<double>(value));
    // A plain cast of 2.8f would print as 2.799999952316284; reading the short text back as a
    // double gives 2.8. to_chars writes no terminating zero, so the string is cut at end before
    // strtod reads it.
    return Json(std::strtod(std::string(buffer, end).c_str(), nullptr));
}

} // namespace detail

} // namespace kalvera::cli
