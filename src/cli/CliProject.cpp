/*
 * Creates an empty project file or prints an existing one as JSON. RunProject takes the subcommand
 * and passes the remaining arguments on; RunNew saves a default document, and RunShow loads the
 * plain contents and sends them through ProjectJson. Process settings and coefficients are listed
 * in declaration order, which DeclaredOrderJson recovers from the members' addresses.
 */
#include "CliCommands.h"
#include "CliProjectLoad.h"
#include "CliRequest.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <ostream>
#include <utility>
#include <vector>

namespace kalvera::cli {

namespace {

constexpr const char* kProjectUsage = "usage: kalvera-cli project new FILE.kvr [--db DB]\n"
                                      "       kalvera-cli project show FILE.kvr\n";

// Lists at most kImportSpecSlots fields, the bound that keeps the loop inside the arrays, while
// "n" shows the stored count even when it is larger.
Json Spec(const IMPORTSPEC& spec) {
    Json fields = Json::array();
    for (int i = 0; i < spec.n && i < kImportSpecSlots; ++i)
        fields.push_back({{"name", spec.name[i]},
                          {"position", spec.position[i]},
                          {"length", spec.length[i]},
                          {"decimals", spec.decimals[i]}});
    return {{"path", spec.path}, {"n", spec.n}, {"fields", fields}};
}

// Collects a settings object's fields with where each lies in the object.
struct PlacedFields {
    struct Placed {
        // Used only for sorting, and points into the settings object, which must outlive the
        // collection.
        const void* address;
        const char* name;
        Json value;
    };
    std::vector<Placed> fields;

    // The value has to arrive as a reference to the member itself; the address of a copy would say
    // nothing about its place in the struct.
    template <class T> void Field(const char* name, const T& value) {
        fields.push_back({&value, name, detail::FieldJsonWriter::Value(value)});
    }
};

// The fields in the order the struct declares them (the order `show` has always listed them in), which
// for the coefficients is not the file's order: members declared later lie at higher addresses.
template <class P> Json DeclaredOrderJson(const P& settings) {
    PlacedFields placed;
    VisitFields(settings, placed);
    // std::less orders pointers consistently, where a plain < on unrelated addresses is not
    // guaranteed to.
    std::sort(placed.fields.begin(), placed.fields.end(),
              [](const auto& a, const auto& b) { return std::less<const void*>{}(a.address, b.address); });
    // The sorted order reaches the output only as far as Json keeps keys in the order they are
    // inserted.
    Json json = Json::object();
    for (PlacedFields::Placed& field : placed.fields)
        json[field.name] = std::move(field.value);
    return json;
}

Json ProjectJson(const ProjectFileContents& c) {
    Json j;
    j["databasePath"] = c.databasePath;
    j["blastImportSpec"] = Spec(c.blastImportSpec);
    j["stockpileImportSpec"] = Spec(c.stockpileImportSpec);

    j["process"] = DeclaredOrderJson(c.process);

    j["blastParameters"] = ParameterJson(c.blastParameters);
    j["stockpileParameters"] = ParameterJson(c.stockpileParameters);
    j["clinkerParameters"] = ParameterJson(c.clinkerParameters);
    j["combinationParameters"] = ParameterJson(c.combinationParameters);
    j["coalParameters"] = ParameterJson(c.coalParameters);

    j["coefficients"] = DeclaredOrderJson(c.coefficients);
    return j;
}

int RunNew(Args& args, Context& ctx) {
    const std::string path = args.Positional("project file");
    const std::optional<std::string> db = args.Value("db");
    args.ExpectEnd();
    CKalveraDoc doc; // the construction defaults of a new project
    // Without --db the path is empty, which ProjectAndDatabase later treats as a project that
    // names no database.
    doc.database.path = db.value_or("");
    const ProjectWriteResult saved = doc.OnSaveDocument(path);
    if (!saved.ok) {
        ctx.err << "cannot write project file " << path << ": " << saved.error << "\n";
        return kUnreadable;
    }
    return kOk;
}

int RunShow(Args& args, Context& ctx) {
    const std::string path = args.Positional("project file");
    args.ExpectEnd();
    // Read into the plain contents: showing a project changes no state of the program.
    const ProjectReadResult read = LoadProjectFile(path);
    // On failure only the error stream is written, so the output never holds partial JSON.
    if (!read.ok) {
        ctx.err << "cannot read project file " << path << ": " << read.error << "\n";
        return kUnreadable;
    }
    ctx.out << ProjectJson(read.contents).dump(2) << "\n";
    return kOk;
}

} // namespace

int RunProject(Args& args, Context& ctx) {
    if (args.WantsHelp()) {
        ctx.out << kProjectUsage;
        return kOk;
    }
    const std::optional<std::string> sub = args.TakePositional();
    // An absent subcommand compares unequal to both words, so no separate test is needed before
    // the usage text.
    if (sub == "new")
        return RunNew(args, ctx);
    if (sub == "show")
        return RunShow(args, ctx);
    ctx.err << (sub ? "unknown project command: " + *sub + "\n" : std::string()) << kProjectUsage;
    return kUsage;
}

} // namespace kalvera::cli
