#include "CliCommands.h"
#include "CliProjectLoad.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cstdlib>
#include <ostream>

namespace kalvera::cli {

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kProjectUsage = "usage: kalvera-cli project new FILE.kvr [--db DB]\n"
                                      "       kalvera-cli project show FILE.kvr\n";

// The shortest text that reads back as the same float, so that 2.8f shows as 2.8.
Json Float(float value) {
    char buffer[32];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (ec != std::errc())
        return Json(static_cast<double>(value));
    return Json(std::strtod(std::string(buffer, end).c_str(), nullptr));
}

template <class Array> Json List(const Array& values) {
    Json list = Json::array();
    for (const auto& v : values)
        list.push_back(v);
    return list;
}

Json Spec(const IMPORTSPEC& spec) {
    Json fields = Json::array();
    for (int i = 0; i < spec.n && i < kImportSpecSlots; ++i)
        fields.push_back({{"name", spec.name[i]},
                          {"position", spec.position[i]},
                          {"length", spec.length[i]},
                          {"decimals", spec.decimals[i]}});
    return {{"path", spec.path}, {"n", spec.n}, {"fields", fields}};
}

Json ProjectJson(const ProjectFileContents& c) {
    Json j;
    j["databasePath"] = c.databasePath;
    j["blastImportSpec"] = Spec(c.blastImportSpec);
    j["stockpileImportSpec"] = Spec(c.stockpileImportSpec);

    const ClinkerProcessParameters& p = c.process;
    j["process"] = {{"fixedLoi", Float(p.fixedLoi)},         {"so3Kept", Float(p.so3Kept)},
                    {"k2oKept", Float(p.k2oKept)},           {"na2oKept", Float(p.na2oKept)},
                    {"energyFactor", Float(p.energyFactor)}, {"ashRecovery", Float(p.ashRecovery)},
                    {"freeLime", Float(p.freeLime)}};

    const COptimizationParameters& b = c.blastParameters;
    j["blastParameters"] = {{"mode", b.mode},         {"element", b.element},   {"target", b.target},
                            {"tonnage", b.tonnage},   {"min", List(b.min)},     {"max", List(b.max)},
                            {"set", List(b.set)},     {"label", List(b.label)}, {"filter", b.filter},
                            {"eastMin", b.eastMin},   {"eastMax", b.eastMax},   {"northMin", b.northMin},
                            {"northMax", b.northMax}, {"elevMin", b.elevMin},   {"elevMax", b.elevMax}};

    const CSTKOptParameters& s = c.stockpileParameters;
    j["stockpileParameters"] = {{"mode", s.mode},
                                {"element", s.element},
                                {"target", s.target},
                                {"tonnage", s.tonnage},
                                {"productMin", List(s.productMin)},
                                {"productMax", List(s.productMax)},
                                {"productApplyOn", List(s.productApplyOn)},
                                {"productSet", List(s.productSet)},
                                {"productLabel", List(s.productLabel)},
                                {"leftMin", List(s.leftMin)},
                                {"leftMax", List(s.leftMax)},
                                {"leftApplyOn", List(s.leftApplyOn)},
                                {"leftSet", List(s.leftSet)},
                                {"leftLabel", List(s.leftLabel)},
                                {"optimizeOn", s.optimizeOn},
                                {"tonnageConstraints", List(s.tonnageConstraints)}};

    const CClinkerOptParameters& k = c.clinkerParameters;
    j["clinkerParameters"] = {
        {"mode", k.mode},       {"element", k.element},   {"target", k.target},
        {"tonnage", k.tonnage}, {"min", List(k.min)},     {"max", List(k.max)},
        {"set", List(k.set)},   {"label", List(k.label)}, {"tonnageConstraints", List(k.tonnageConstraints)}};

    const CCombinationParameters& m = c.combinationParameters;
    j["combinationParameters"] = {{"tonnage", m.tonnage},
                                  {"targetValue", List(m.targetValue)},
                                  {"targetSet", List(m.targetSet)},
                                  {"targetLabel", List(m.targetLabel)},
                                  {"filter", m.filter},
                                  {"eastMin", m.eastMin},
                                  {"eastMax", m.eastMax},
                                  {"northMin", m.northMin},
                                  {"northMax", m.northMax},
                                  {"elevMin", m.elevMin},
                                  {"elevMax", m.elevMax},
                                  {"costOn", m.costOn},
                                  {"costPercent", m.costPercent},
                                  {"quantityOn", m.quantityOn},
                                  {"quantityPercent", m.quantityPercent},
                                  {"combinedMax", Float(m.combinedMax)},
                                  {"combinedMin", Float(m.combinedMin)},
                                  {"inventoryOn", m.inventoryOn},
                                  {"inventoryMax", Float(m.inventoryMax)},
                                  {"inventoryMin", Float(m.inventoryMin)},
                                  {"inventoryElement", m.inventoryElement},
                                  {"combinedElement", m.combinedElement},
                                  {"combinedOn", m.combinedOn},
                                  {"ranking", m.ranking},
                                  {"combinedClosestValue", Float(m.combinedClosestValue)},
                                  {"stdElement", m.stdElement},
                                  {"combinedClosestElement", m.combinedClosestElement},
                                  {"inventoryClosestValue", Float(m.inventoryClosestValue)},
                                  {"inventoryClosestElement", m.inventoryClosestElement}};

    const CCoalOptParameters& o = c.coalParameters;
    j["coalParameters"] = {{"mode", o.mode},       {"element", o.element},  {"target", o.target},
                           {"tonnage", o.tonnage}, {"min", List(o.min)},    {"max", List(o.max)},
                           {"set", List(o.set)},   {"label", List(o.label)}};

    const ChemistryCoefficients& e = c.coefficients;
    j["coefficients"] = {{"lsfCaO", Float(e.lsfCaO)},          {"lsfSiO2", Float(e.lsfSiO2)},
                         {"lsfAl2O3", Float(e.lsfAl2O3)},      {"lsfFe2O3", Float(e.lsfFe2O3)},
                         {"c3sCaO", Float(e.c3sCaO)},          {"c3sSiO2", Float(e.c3sSiO2)},
                         {"c3sAl2O3", Float(e.c3sAl2O3)},      {"c3sFe2O3", Float(e.c3sFe2O3)},
                         {"c3sUseFreeLime", e.c3sUseFreeLime}, {"c2sCaO", Float(e.c2sCaO)},
                         {"c2sSiO2", Float(e.c2sSiO2)},        {"c2sAl2O3", Float(e.c2sAl2O3)},
                         {"c2sFe2O3", Float(e.c2sFe2O3)},      {"c2sUseFreeLime", e.c2sUseFreeLime},
                         {"c3aAl2O3", Float(e.c3aAl2O3)},      {"c3aFe2O3", Float(e.c3aFe2O3)},
                         {"c4afFe2O3", Float(e.c4afFe2O3)},    {"naEqK2O", Float(e.naEqK2O)},
                         {"naEqNa2O", Float(e.naEqNa2O)}};
    return j;
}

int RunNew(Args& args, Context& ctx) {
    const std::string path = args.Positional("project file");
    const std::optional<std::string> db = args.Value("db");
    args.ExpectEnd();
    CKalveraDoc doc; // the construction defaults of a new project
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
    if (sub == "new")
        return RunNew(args, ctx);
    if (sub == "show")
        return RunShow(args, ctx);
    ctx.err << (sub ? "unknown project command: " + *sub + "\n" : std::string()) << kProjectUsage;
    return kUsage;
}

} // namespace kalvera::cli
