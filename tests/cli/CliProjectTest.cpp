/*
 * Checks the project commands that create and print project files, and the loader other commands
 * use to take over a project's settings. The tests write files into a folder of their own, run a
 * command or the loader, then compare the outcome with a file read back or with parsed JSON.
 * Loading a project changes coefficients and free lime shared by the whole process, so teardown
 * puts both back.
 */
#include "Cli.h"
#include "CliProjectLoad.h"
#include "CliTestSupport.h"

#include "project/ProjectFile.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kalvera::cli {
namespace {

using test::Outcome;
using test::ReadFile;
using test::RunCli;

// Needs no database: the paths stored in these projects are only written, read and compared.
class CliProject : public ::testing::Test {
protected:
    void SetUp() override { folder = test::TestFolder("project"); }
    void TearDown() override {
        std::filesystem::remove_all(folder);
        // Both values outlive a test; left at 1.05 or 0.8 by the loading test they would leak into
        // later ones.
        CurrentCoefficients() = ChemistryCoefficients{};
        CurrentFreeLime() = 0.0f;
    }
    std::string Path(const std::string& name) const { return (folder / name).string(); }
    std::filesystem::path folder;
};

TEST_F(CliProject, NewThenShowGivesTheDefaultsOfANewProject) {
    // The bytes C3 A9 are one UTF-8 letter, so the path shows whether text beyond ASCII survives
    // writing and reading. The plant folder is not created by the test, and the command still
    // succeeds.
    const Outcome made = RunCli({"project", "new", Path("plant.kvr"), "--db", "plant/Kalk\xC3\xA9rt.kvdb"});
    ASSERT_EQ(made.status, 0) << made.err;

    // The file is exactly the construction defaults with the given path.
    const ProjectReadResult read = LoadProjectFile(Path("plant.kvr"));
    ASSERT_TRUE(read.ok) << read.error;
    ProjectFileContents expected;
    expected.databasePath = "plant/Kalk\xC3\xA9rt.kvdb";
    // Compares whole contents, so a default that changed on the way through the file fails here
    // even if the printed form hides it.
    EXPECT_TRUE(read.contents == expected);

    const Outcome shown = RunCli({"project", "show", Path("plant.kvr")});
    ASSERT_EQ(shown.status, 0) << shown.err;
    const nlohmann::json golden =
        nlohmann::json::parse(ReadFile(std::filesystem::path(KALVERA_TEST_DATA) / "project" / "new.json"));
    // Comparing parsed JSON ignores key order and spacing; the order of the settings has a test of
    // its own.
    EXPECT_EQ(nlohmann::json::parse(shown.out), golden) << shown.out;
}

TEST_F(CliProject, ShowPrintsEveryStoredSettingUnderItsName) {
    // Values differ from the defaults of a new project in several sections, so a setting printed
    // from the wrong section or left at its default shows up.
    ProjectFileContents c;
    c.process.so3Kept = 87.5f;
    c.process.freeLime = 1.2f;
    // B stands before A on purpose: the list must come back in stored order, not sorted.
    c.stockpileParameters.tonnageConstraints = {"2.00<=B<=3.00", "0.00<=A<=1.00"};
    c.clinkerParameters.tonnageConstraints = {"9.00<=Z<=10.00"};
    c.blastParameters.mode = 0;
    c.blastParameters.set[21] = 1;
    c.blastParameters.label[21] = "Cl";
    c.combinationParameters.inventoryClosestElement = "MgO";
    c.coalParameters.label[24] = "C4AF";
    c.coefficients.lsfSiO2 = 2.9f;
    c.coefficients.c2sUseFreeLime = false;
    c.stockpileImportSpec.n = 1;
    c.stockpileImportSpec.name[0] = "Name";
    ASSERT_TRUE(SaveProjectFile(Path("p.kvr"), c).ok);

    const Outcome shown = RunCli({"project", "show", Path("p.kvr")});
    ASSERT_EQ(shown.status, 0) << shown.err;
    const nlohmann::json j = nlohmann::json::parse(shown.out);
    // 87.5 has an exact binary form and can be compared directly. 1.2 has none, so the next check
    // narrows the parsed number to float first.
    EXPECT_EQ(j["process"]["so3Kept"], 87.5);
    EXPECT_EQ(static_cast<float>(j["process"]["freeLime"].get<double>()), 1.2f);
    EXPECT_EQ(j["stockpileParameters"]["tonnageConstraints"],
              nlohmann::json({"2.00<=B<=3.00", "0.00<=A<=1.00"}));
    EXPECT_EQ(j["clinkerParameters"]["tonnageConstraints"], nlohmann::json({"9.00<=Z<=10.00"}));
    EXPECT_EQ(j["blastParameters"]["mode"], 0);
    EXPECT_EQ(j["blastParameters"]["set"][21], 1);
    EXPECT_EQ(j["blastParameters"]["label"][21], "Cl");
    EXPECT_EQ(j["combinationParameters"]["inventoryClosestElement"], "MgO");
    // Index 24, filled above, is the last of the 25 labels, so this also checks the end of the
    // array.
    EXPECT_EQ(j["coalParameters"]["label"].size(), 25u);
    EXPECT_EQ(j["coalParameters"]["label"][24], "C4AF");
    // As a double, 2.9f is about 2.9000001, so equality with 2.9 holds only if the setting is
    // printed in its short decimal form.
    EXPECT_EQ(j["coefficients"]["lsfSiO2"], 2.9);
    EXPECT_EQ(j["coefficients"]["c2sUseFreeLime"], false);
    // The spec uses one field, so one is listed. Its position counts from 1 although it sits at
    // index 0, and the length of 6 and 0 decimals come from the defaults, since the test sets only
    // the name.
    EXPECT_EQ(j["stockpileImportSpec"]["fields"], nlohmann::json::parse(R"([{"name":"Name","position":1,
              "length":6,"decimals":0}])"));
    EXPECT_FALSE(j["blastParameters"].contains("selected"));
}

// The coefficients are listed as the data model declares them, not in the file's order.
TEST_F(CliProject, ShowListsTheSettingsInTheirLongstandingOrder) {
    ASSERT_TRUE(SaveProjectFile(Path("p.kvr"), ProjectFileContents{}).ok);
    const Outcome shown = RunCli({"project", "show", Path("p.kvr")});
    ASSERT_EQ(shown.status, 0) << shown.err;
    // The plain JSON type sorts its keys, which would hide the printed order; the ordered type
    // keeps them as read.
    const nlohmann::ordered_json j = nlohmann::ordered_json::parse(shown.out);
    auto keys = [&](const char* object) {
        std::vector<std::string> names;
        for (const auto& item : j[object].items())
            names.push_back(item.key());
        return names;
    };
    EXPECT_EQ(keys("process"), (std::vector<std::string>{"fixedLoi", "so3Kept", "k2oKept", "na2oKept",
                                                         "energyFactor", "ashRecovery", "freeLime"}));
    EXPECT_EQ(keys("coefficients"),
              (std::vector<std::string>{"lsfCaO", "lsfSiO2", "lsfAl2O3", "lsfFe2O3", "c3sCaO", "c3sSiO2",
                                        "c3sAl2O3", "c3sFe2O3", "c3sUseFreeLime", "c2sCaO", "c2sSiO2",
                                        "c2sAl2O3", "c2sFe2O3", "c2sUseFreeLime", "c3aAl2O3", "c3aFe2O3",
                                        "c4afFe2O3", "naEqK2O", "naEqNa2O"}));
}

TEST_F(CliProject, UnreadableFilesAndBadCommandLines) {
    // The temporary stream is closed at the end of the statement, so the file is complete before a
    // command opens it. The explicit length of 12 covers all the bytes of the literal.
    std::ofstream(Path("garbage.kvr"), std::ios::binary)
        << std::string("\xFF\xFF\xFF\xFF\xFF\xFF\x7F junk", 12);
    const std::string good = WriteProject(ProjectFileContents{});
    // A valid project short of its last byte: even the smallest truncation has to be noticed.
    std::ofstream(Path("cut.kvr"), std::ios::binary) << good.substr(0, good.size() - 1);

    const std::pair<std::vector<std::string>, int> cases[] = {
        {{"project", "show", Path("garbage.kvr")}, 5},
        {{"project", "show", Path("cut.kvr")}, 5},
        {{"project", "show", Path("absent.kvr")}, 5},
        {{"project", "new", Path("no-such-folder/x.kvr")}, 5},
        {{"project", "show"}, 2},
        {{"project", "new"}, 2},
        {{"project", "show", Path("cut.kvr"), "--extra"}, 2},
        {{"project", "rename"}, 2},
        {{"project"}, 2},
    };
    for (const auto& [words, status] : cases) {
        const Outcome outcome = RunCli(words);
        EXPECT_EQ(outcome.status, status) << words.back();
        EXPECT_FALSE(outcome.err.empty()) << words.back();
        // A failure leaves standard output empty, so a script reading JSON from it never receives
        // half a result.
        EXPECT_TRUE(outcome.out.empty()) << words.back();
    }
}

TEST_F(CliProject, LoadingForAnotherCommandMakesTheSettingsCurrentWithoutConnecting) {
    ProjectFileContents c;
    c.databasePath = Path("plant.kvdb");
    c.coefficients.lsfCaO = 1.05f;
    c.process.freeLime = 0.8f;
    c.coalParameters.tonnage = 42;
    ASSERT_TRUE(SaveProjectFile(Path("p.kvr"), c).ok);

    std::ostringstream out, err;
    Context ctx{out, err};
    CKalveraDoc doc;
    ASSERT_TRUE(LoadProjectForCli(Path("p.kvr"), doc, ctx)) << err.str();
    EXPECT_EQ(doc.database.path, Path("plant.kvdb"));
    // The database file was never created: only its path is taken over, and connecting is left to
    // the caller.
    EXPECT_FALSE(doc.database.connected);
    EXPECT_EQ(CurrentCoefficients().lsfCaO, 1.05f);
    EXPECT_EQ(CurrentFreeLime(), 0.8f);
    EXPECT_EQ(doc.coalParameters.tonnage, 42);
    EXPECT_TRUE(err.str().empty()) << "no reconnect messages";

    std::ofstream(Path("bad.kvr"), std::ios::binary) << "bad";
    EXPECT_FALSE(LoadProjectForCli(Path("bad.kvr"), doc, ctx));
    // The error text was empty until now, so the file name found here comes from the second load.
    EXPECT_NE(err.str().find("bad.kvr"), std::string::npos);
    // A failed load leaves the document as it was, with the tonnage of 42 from the first project.
    EXPECT_EQ(doc.coalParameters.tonnage, 42);
}

} // namespace
} // namespace kalvera::cli
