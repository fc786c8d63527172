#include "CliCommands.h"
#include "CliProjectLoad.h"
#include "CliRequest.h"

#include <nlohmann/json.hpp>

#include <ostream>

namespace kalvera::cli {

namespace {

constexpr const char* kProjectUsage = "usage: kalvera-cli project new FILE.kvr [--db DB]\n"
                                      "       kalvera-cli project show FILE.kvr\n";

Json Float(float value) {
    return detail::FloatJson(value);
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

    j["blastParameters"] = ParameterJson(c.blastParameters);
    j["stockpileParameters"] = ParameterJson(c.stockpileParameters);
    j["clinkerParameters"] = ParameterJson(c.clinkerParameters);
    j["combinationParameters"] = ParameterJson(c.combinationParameters);
    j["coalParameters"] = ParameterJson(c.coalParameters);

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
