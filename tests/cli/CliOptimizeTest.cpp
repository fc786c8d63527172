/*
 * Runs the optimize command on a small quarry of blasts and checks its exit status, report text,
 * JSON and the rows it leaves in the database. The fixture builds a fresh database in a test
 * folder; Optimize writes the request to a file there and runs the command on it, and Value
 * afterwards reads the database through a connection of its own. Many expected figures are plain
 * blending arithmetic on the silica of B-07 (10) and B-08 (20), so changing the quarry changes
 * them too. Status 2 stands here for a bad request or command line, 3 for a refused optimization
 * or save, 5 for a file that cannot be used.
 */
#include "Cli.h"
#include "CliTestSupport.h"

#include "chemistry/ChemistryCoefficients.h"
#include "chemistry/DerivedElements.h"
#include "database/Database.h"
#include "database/Schema.h"
#include "lp/ClpSolve.h"
#include "project/ProjectFile.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace kalvera::cli {
namespace {

namespace fs = std::filesystem;

using test::Outcome;
using test::ReadFile;
using test::RunCli;
using test::WriteFile;

// A small quarry: two limestones, a marl and a blast without chlorine analysis.
void FillQuarry(Database& db) {
    // Quantity is in tonnes, the oxides in percent; a negative cl marks a missing analysis, which
    // the refusal with code 28503 depends on.
    struct Row {
        const char* name;
        double quantity;
        float siO2, al2O3, fe2O3, caO, cl;
    };
    // The round silica values keep expected blends easy to work out: equal parts of B-07 and B-08
    // give 15. B-07, B-08 and M-01 together hold 10800 t, the figure the infeasible request is
    // relaxed to.
    const Row rows[] = {
        {"B-07", 5000, 10, 3, 2, 48, 0.02f},
        {"B-08", 5000, 20, 4, 2.5f, 40, 0.01f},
        {"M-01", 800, 24, 6, 3, 35, 0.03f},
        {"NoCl", 1200, 14, 3.5f, 2, 45, -1},
    };
    for (const Row& r : rows) {
        Composition v{};
        // Titration follows from CaO, so B-07 gets 1.785 x 48 = 85.68 and B-08 gets 71.4;
        // maximizing it therefore favours the blasts rich in lime.
        v[Titration] = 1.785f * r.caO;
        v[SiO2] = r.siO2;
        v[Al2O3] = r.al2O3;
        v[Fe2O3] = r.fe2O3;
        v[CaO] = r.caO;
        v[MgO] = 1.2f;
        v[LOI] = 36;
        v[SO3] = 0.1f;
        v[K2O] = 0.4f;
        v[Na2O] = 0.1f;
        v[TiO2] = 0.2f;
        v[P2O5] = 0.05f;
        v[CostFactor] = 1;
        v[Cl] = r.cl;
        // Has to follow the oxide assignments, since the derived values are computed from what the
        // array holds at this point.
        ComputeDerivedElements(v, 0.0);
        std::string fields = "[Name], [Quantity]", marks = "?, ?";
        std::vector<Variant> values;
        values.emplace_back(r.name);
        values.emplace_back(r.quantity);
        // Column names, placeholders and values grow in the same order, so each bound value meets
        // its own column; appending to one without the others would break the insert or shift the
        // values.
        for (int e = 0; e < kElementCount; ++e) {
            fields += ", " + QuoteName(ElementFieldName(e));
            marks += ", ?";
            values.emplace_back(v[static_cast<size_t>(e)]);
        }
        db.Execute("INSERT INTO [Blast] (" + fields + ") VALUES (" + marks + ")", values);
        // Only the name is given, so no deviation is recorded for a blast. The zero sigma in the
        // explanation test and the backup rows of the subtract test both need this record.
        db.Execute("INSERT INTO [stdBlast] ([Name]) VALUES (?)", {Variant(r.name)});
    }
}

// Gives each test its own folder and database, so a save or subtraction in one test cannot change
// the quantities another one relies on.
class CliOptimize : public ::testing::Test {
protected:
    void SetUp() override {
        folder = test::TestFolder("optimize");
        db_ = test::ProjectDatabase(folder, "quarry.kvdb");
        // A skip raised inside a helper returns only from that helper, so SetUp has to test for it
        // and stop before it creates the database.
        if (IsSkipped())
            return;
        // The object ends with SetUp, so the test body starts without a fixture connection to the
        // file.
        Database db;
        db.Create(DbPath());
        CreateProjectSchema(db);
        FillQuarry(db);
    }
    void TearDown() override {
        fs::remove_all(folder);
        // The coefficients are shared by the whole process and a run with --project replaces them
        // with the project's; without the reset a later test could compute with them.
        CurrentCoefficients() = ChemistryCoefficients{};
    }
    const std::string& DbPath() const { return db_; }
    // Each call overwrites the same request.json, so the returned path means the latest request
    // only: run the command before preparing the next one.
    std::string Request(const std::string& json) const {
        const fs::path path = folder / "request.json";
        WriteFile(path, json);
        return path.string();
    }
    // Extra words go after the fixed options, which lets a test repeat an option such as --save or
    // add a flag without restating the database and request.
    Outcome Optimize(const std::string& request, std::vector<std::string> more = {}) {
        std::vector<std::string> words = {"optimize", "blasts",    "--db",
                                          DbPath(),   "--request", Request(request)};
        words.insert(words.end(), more.begin(), more.end());
        return RunCli(words);
    }
    // Opens the database anew for each query, so the value comes from what the command stored in
    // the file and not from state kept by the test.
    double Value(const std::string& sql) {
        Database db;
        db.Open(DbPath());
        return db.QueryValue(sql).ToDouble();
    }
    // Every case under data/optimize-blasts against its expected report.
    void ExpectGoldenReports();
    fs::path folder;
    std::string db_;
};

// One folder per case under data/optimize-blasts: request.json and the expected report.
// KALVERA_UPDATE_GOLDEN=1 rewrites the expected reports (review the difference before committing).
TEST_F(CliOptimize, ReportsMatchTheGoldenFiles) {
    ExpectGoldenReports();
}

// Each way of solving on its own (the defaults pick them by size) gives the same reports byte for byte.
TEST_F(CliOptimize, ReportsMatchTheGoldenFilesOnEverySolverPath) {
    // The lambda runs once for each solver path and compares with the same expected files, so a
    // path that prints even one digit differently fails.
    test::ForEachSolverPath([&] { ExpectGoldenReports(); });
}

void CliOptimize::ExpectGoldenReports() {
    std::vector<test::GoldenCase> cases;
    // Loose files beside the case folders are passed over. A directory iterator promises no order,
    // so the cases must not depend on one another.
    for (const fs::directory_entry& entry :
         fs::directory_iterator(fs::path(KALVERA_TEST_DATA) / "optimize-blasts"))
        if (entry.is_directory())
            cases.emplace_back(entry.path().filename().string(), std::vector<std::string>{});
    test::ExpectGoldenReports({"optimize", "blasts", "--db", DbPath()}, cases);
    // With no case folder found the comparison would have nothing to check and would pass, so a
    // minimum number of cases is required.
    EXPECT_GE(cases.size(), 3u);
}

TEST_F(CliOptimize, RefusedRequestsAndMessages) {
    // One refusal: the request text, further command words, the expected exit status and a piece
    // of the message.
    struct Case {
        std::string request;
        std::vector<std::string> more;
        int status;
        std::string err; // the start of standard error
    };
    // Shared tail of most requests: two blasts that exist, so the refusal comes from the key under
    // test and not from the selection. Each request using it supplies the opening brace and the
    // comma before it.
    const std::string two = R"("blasts": ["B-07", "B-08"])";
    // Most cases with status 2 fail while the request is read, before any solving. Those with
    // status 3 are well formed but cannot be carried out: 20000 t, for instance, is asked of two
    // blasts that hold 10000 t. The integers 4294967297 and -2147483649 lie outside 32 bits; cut
    // down to 32 bits the first would become 1, a plausible filter or mode, so it must be refused
    // and not wrapped.
    const std::vector<Case> cases = {
        {R"({"mode": "Target", "tonnes": 10, )" + two + "}", {}, 2, "unknown request key \"tonnes\""},
        {R"({"element": "Cl", )" + two + "}", {}, 2, "unknown element to optimize \"Cl\""},
        {R"({"mode": "Sideways", )" + two + "}", {}, 2, "unknown mode \"Sideways\""},
        {R"({"mode": 7, )" + two + "}", {}, 2, "unknown mode 7"},
        {R"({"constraints": [{"element": "Zinc", "min": 0, "max": 1}], )" + two + "}",
         {},
         2,
         "unknown constraint element \"Zinc\""},
        {R"({"blasts": ["B-07", "B-07"]})", {}, 2, "the blast \"B-07\" is given twice"},
        {R"({"blasts": ["B-07", "b-07"]})", {}, 2, "the blast \"b-07\" is given twice"},
        // Numbers a double or an int cannot hold, and sources that are not in the database.
        {R"({"target": 1e309, )" + two + "}", {}, 2, "is not valid JSON"},
        {R"({"tonnage": -1e400, )" + two + "}", {}, 2, "is not valid JSON"},
        {R"({"filter": 4294967297, )" + two + "}",
         {},
         2,
         "request key \"filter\" is out of range: 4294967297"},
        {R"({"filter": -2147483649, )" + two + "}", {}, 2, "request key \"filter\" is out of range"},
        {R"({"mode": 4294967297, )" + two + "}", {}, 2, "unknown mode 4294967297"},
        {R"({"blasts": ["B-07", "B-99"]})", {}, 2, "unknown blast \"B-99\""},
        {"[1, 2]", {}, 2, "the request must be a JSON object"},
        {"{", {}, 2, "the request"},
        {R"({"tonnage": 100, "blasts": ["B-07"]})", {}, 3, "29108: Please, select at least 2 sources\n"},
        {R"({"tonnage": 20000, )" + two + "}", {}, 3, "29104: "},
        {R"({"mode": "Minimize", "element": "SiO2", "tonnage": 100, "constraints": [{"element": "Cl", "min": 0, "max": 1}], "blasts": ["B-07", "NoCl"]})",
         {},
         3,
         "28503: Error, a constraint or the element to optimize is applied to an element for which one of "
         "the sources has a missing value, optimization is aborted\nProblem first found in source NoCl\n"},
        {R"({"mode": "Target", "element": "SiO2", "constraints": [{"element": "SiO2", "min": 0, "max": 1}], )" +
             two + "}",
         {},
         3,
         "29105: "},
        {R"({"tonnage": 100, )" + two + "}",
         {"--save", ""},
         3,
         "30700: Please enter the name: it may not be empty.\n"},
        {R"({"tonnage": 100, )" + two + "}",
         {"--save", "SP\xff"},
         3,
         "30710: The name holds bytes that are not valid UTF-8 text.\n"},
        {R"({"tonnage": 100, )" + two + "}",
         {"--save", "SP\x1b"},
         3,
         "30702: The name may not hold control characters such as a tab or a line break.\n"},
    };
    for (const Case& c : cases) {
        const Outcome run = Optimize(c.request, c.more);
        EXPECT_EQ(run.status, c.status) << c.request << "\n" << run.err;
        // The message may stand anywhere in standard error, which lets a case give just the
        // telling part, as with the text after the parser's own words for invalid JSON.
        EXPECT_NE(run.err.find(c.err), std::string::npos) << c.request << "\n" << run.err;
    }
    // Nothing of the refused save was written.
    EXPECT_EQ(Value("SELECT count(*) FROM [Stockpile]"), 4);

    // A database file that does not exist ends with 5, the status for unusable files, although the
    // empty request would be no good either.
    const Outcome missingDb =
        RunCli({"optimize", "blasts", "--db", (folder / "none.kvdb").string(), "--request", Request("{}")});
    EXPECT_EQ(missingDb.status, 5) << missingDb.err;
    // The unknown optimization is reported even though no request is given, so the second word is
    // judged before the missing option.
    const Outcome unknown = RunCli({"optimize", "kiln", "--db", DbPath()});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.err.find("unknown optimization \"kiln\""), std::string::npos) << unknown.err;
}

// What --request names must be a request file of a sane size; a huge list of made-up names is refused
// before anything is built from it.
TEST_F(CliOptimize, RequestFilesThatAreNoRequests) {
    const fs::path big = folder / "big.json";
    // 17 << 20 is 17 MiB of blanks, one above the 16 MiB limit; as the JSON itself is valid, only
    // the size can be the reason for refusal.
    WriteFile(big, "{}" + std::string(17 << 20, ' ')); // valid JSON, but no request is that large
    struct Case {
        std::string request;
        int status;
        std::string err;
    } cases[] = {
        {"/dev/zero", 5, "is not a regular file"},
        {folder.string(), 5, "is not a regular file"},
        {big.string(), 5, "is larger than 16 MiB"},
    };
    for (const Case& c : cases) {
        const Outcome run = RunCli({"optimize", "blasts", "--db", DbPath(), "--request", c.request});
        EXPECT_EQ(run.status, c.status) << c.request << "\n" << run.err;
        EXPECT_NE(run.err.find(c.err), std::string::npos) << c.request << "\n" << run.err;
    }

    std::string names = "\"B-07\"";
    // The one real name comes first, so unknown-0 is the first of 100000 that must be reported.
    for (int i = 0; i < 100000; ++i)
        names += ", \"unknown-" + std::to_string(i) + "\"";
    const Outcome many = Optimize(R"({"tonnage": 100, "blasts": [)" + names + "]}");
    EXPECT_EQ(many.status, 2);
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // message begins with the text; the same idiom recurs below.
    EXPECT_EQ(many.err.rfind("unknown blast \"unknown-0\"", 0), 0u) << many.err;
}

// A request naming most of the quarry is checked and read in one pass over the table: a name in another
// case is its record, as it is for a short request, and the first unknown name in request order is the
// one refused.
TEST_F(CliOptimize, AWholeQuarryRequestIsCheckedAndReadAsAShortOne) {
    {
        Database db;
        db.Open(DbPath());
        // Forty more blasts bring the table to 44, of which the request names 43. These rows fill
        // only name, quantity, Titration and SiO2, which is enough because the request optimizes
        // Titration and sets no limit on other elements.
        for (int i = 0; i < 40; ++i)
            db.Execute("INSERT INTO [Blast] ([Name], [Quantity], [Titration], [SiO2]) VALUES (?, ?, ?, ?)",
                       {Variant("Q-" + std::to_string(i)), Variant(100.0 + i), Variant(70.0 + i % 7),
                        Variant(10.0 + i % 5)});
    }
    std::vector<std::string> names{"B-07", "B-08", "M-01"};
    for (int i = 0; i < 40; ++i)
        names.push_back("Q-" + std::to_string(i));
    // Builds the same request for different name lists, so runs can differ only in how the blasts
    // are spelled. Names go in without escaping and must hold no quotes or backslashes.
    const auto request = [](const std::vector<std::string>& blasts) {
        std::string list;
        for (const std::string& name : blasts)
            list += (list.empty() ? "\"" : ", \"") + name + "\"";
        return R"({"mode": "Maximize", "element": "Titration", "tonnage": 3000, "blasts": [)" + list + "]}";
    };
    const Outcome exact = Optimize(request(names));
    ASSERT_EQ(exact.status, 0) << exact.err;
    std::vector<std::string> cased = names;
    // The first three names are followed by Q-0 onwards, so index 20 is Q-17, the record that q-17
    // must find.
    cased[1] = "b-08";
    cased[20] = "q-17";
    const Outcome otherCase = Optimize(request(cased));
    EXPECT_EQ(otherCase.status, 0) << otherCase.err;
    // Equal output means the report shows names as the database spells them, not as the request
    // does.
    EXPECT_EQ(otherCase.out, exact.out);

    std::vector<std::string> unknown = names;
    // Q-99 stands before Q-98 in the request but after it in sorted order, so a check that went
    // through sorted names would report the wrong one.
    unknown[12] = "Q-99";
    unknown[30] = "Q-98";
    const Outcome refused = Optimize(request(unknown));
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err.rfind("unknown blast \"Q-99\"", 0), 0u) << refused.err;
}

TEST_F(CliOptimize, SaveWithSubtractTwiceReducesTheBlastsTwice) {
    const std::string request =
        R"({"mode": "Target", "element": "SiO2", "target": 15, "tonnage": 2500, "blasts": ["B-07", "B-08"]})";
    // A target of 15 between silica 10 and 20 takes half from each blast: 1250 t of the 2500 t,
    // which is 25 % of the 5000 t each holds. The --save option given twice stores two stockpiles
    // of the same name, and --subtract applies to both.
    const Outcome run = Optimize(request, {"--save", "SP-1", "--save", "SP-1", "--subtract", "--lf"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("    1250.000000 tonnes of Blast  B-07 (25.00% of blast, 50.00% of mix)\n"),
              std::string::npos)
        << run.out;
    // With --lf no carriage return may remain; by default the report ends its lines with both
    // characters, as the JSON test shows.
    EXPECT_EQ(run.out.find('\r'), std::string::npos);
    EXPECT_EQ(Value("SELECT count(*) FROM [Stockpile] WHERE [Name] = 'SP-1' AND [Source] = ' '"), 2);
    EXPECT_NEAR(Value("SELECT [Quantity] FROM [Stockpile] WHERE [Name] = 'SP-1'"), 2500, 1e-6);
    // Two saves take 2 x 1250 t from 5000 t, which leaves 2500 t.
    EXPECT_NEAR(Value("SELECT [Quantity] FROM [Blast] WHERE [Name] = 'B-07'"), 2500, 1e-6);
    // Each subtraction keeps a copy of the blast and of its stdBlast record first, hence two of
    // each after two saves.
    EXPECT_EQ(Value("SELECT count(*) FROM [backup-Blast] WHERE [Name] = 'B-08'"), 2);
    EXPECT_EQ(Value("SELECT count(*) FROM [backup-stdBlast] WHERE [Name] = 'B-08'"), 2);

    // Without --subtract the blasts stay as they are.
    ASSERT_EQ(Optimize(request, {"--save", "SP-2"}).status, 0);
    // Still the 2500 t left by the first run: this second run saved a stockpile but took nothing.
    EXPECT_NEAR(Value("SELECT [Quantity] FROM [Blast] WHERE [Name] = 'B-07'"), 2500, 1e-6);
    EXPECT_EQ(Value("SELECT count(*) FROM [Stockpile] WHERE [Name] = 'SP-2'"), 1);
}

TEST_F(CliOptimize, SaveThatWouldTakeMoreThanABlastHoldsIsRefusedWithStatus3) {
    // Each save takes 1250 t from B-07's 5000 t: the fourth uses it up, the fifth finds it gone.
    const std::string request =
        R"({"mode": "Target", "element": "SiO2", "target": 15, "tonnage": 2500, "blasts": ["B-07", "B-08"]})";
    const Outcome run = Optimize(
        request, {"--save", "S", "--save", "S", "--save", "S", "--save", "S", "--save", "S", "--subtract"});
    EXPECT_EQ(run.status, 3) << run.err;
    EXPECT_NE(
        run.err.find("29401: Blast \"B-07\" is no longer in the database; run the optimization again\n"),
        std::string::npos)
        << run.err;
    // The failed fifth save does not undo the earlier ones: four stockpiles stay. Four times 1250
    // t empties both blasts, and a blast used up is removed from the table instead of staying with
    // quantity 0.
    EXPECT_EQ(Value("SELECT count(*) FROM [Stockpile] WHERE [Name] = 'S'"), 4);
    EXPECT_EQ(Value("SELECT count(*) FROM [Blast] WHERE [Name] = 'B-07'"), 0);
    EXPECT_EQ(Value("SELECT count(*) FROM [Blast] WHERE [Name] = 'B-08'"), 0);
}

TEST_F(CliOptimize, JsonGivesTheTonnesOfEverySelectedBlastAndTheBlend) {
    // Mode 0 is the numeric form of Target. M-01 is put between the other two so that the order of
    // the listed sources can be told from the order in the database.
    const Outcome run = Optimize(
        R"({"mode": 0, "element": "SiO2", "target": 15, "tonnage": 2500, "blasts": ["B-07", "M-01", "B-08"]})",
        {"--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    const nlohmann::json j = nlohmann::json::parse(run.out);
    EXPECT_EQ(j["outcome"], "optimal");
    ASSERT_EQ(j["sources"].size(), 3u);
    // The sources keep the order of the request; in the database M-01 comes third.
    EXPECT_EQ(j["sources"][1]["name"], "M-01");
    double sum = 0;
    for (const auto& s : j["sources"])
        sum += s["tonnes"].get<double>();
    EXPECT_NEAR(sum, 2500, 1e-6);
    EXPECT_NEAR(j["total"].get<double>(), 2500, 1e-6);
    EXPECT_NEAR(j["composition"]["SiO2"].get<double>(), 15, 1e-6);
    EXPECT_EQ(j["composition"].size(), 22u);
    EXPECT_NE(j["report"].get<std::string>().find("successfully targeted SiO2\r\n"), std::string::npos);

    const Outcome refused = Optimize(R"({"tonnage": 100, "blasts": ["B-07"]})", {"--json"});
    EXPECT_EQ(refused.status, 3);
    // In a refusal the outcome is the numeric message code, where a solved request has the text
    // "optimal"; a reader of the JSON has to accept both types.
    EXPECT_EQ(nlohmann::json::parse(refused.out)["outcome"], 29108);
    // Two limits on the same element in one request are refused with a code of their own.
    const Outcome constraintRefused = Optimize(
        R"({"constraints": [{"element": "SiO2", "min": 0, "max": 1}, {"element": "SiO2", "min": 2, "max": 3}],
            "blasts": ["B-07", "B-08"]})",
        {"--json"});
    EXPECT_EQ(constraintRefused.status, 3);
    EXPECT_EQ(nlohmann::json::parse(constraintRefused.out)["outcome"], 29100);
}

// The project file keeps no blast selection, so the request names the blasts.
TEST_F(CliOptimize, ProjectSuppliesTheStoredRequestAndItsDatabase) {
    ProjectFileContents project;
    project.databasePath = DbPath();
    COptimizationParameters& p = project.blastParameters;
    // Mode -1 minimizes. The flag, bounds and label at the SiO2 index together make up one stored
    // constraint, which the request below does not repeat.
    p.mode = -1;
    p.element = "SiO2";
    p.tonnage = 3000;
    p.set[SiO2] = 1;
    p.min[SiO2] = 12;
    p.max[SiO2] = 14;
    p.label[SiO2] = "SiO2";
    const std::string kvr = (folder / "plant.kvr").string();
    ASSERT_TRUE(SaveProjectFile(kvr, project).ok);

    // No --db is given: the database comes from the path stored in the project, and the request
    // adds only the blasts.
    const Outcome run = RunCli({"optimize", "blasts", "--project", kvr, "--request",
                                Request(R"({"blasts": ["B-07", "B-08"]})"), "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    const nlohmann::json j = nlohmann::json::parse(run.out);
    EXPECT_NEAR(j["composition"]["SiO2"].get<double>(), 12, 1e-6); // minimized onto the lower bound
    // Silica 12 needs 80 % of B-07 and 20 % of B-08 (0.8 x 10 + 0.2 x 20), so B-07 gives 2400 of
    // the 3000 t.
    EXPECT_NEAR(j["sources"][0]["tonnes"].get<double>(), 2400, 1e-6);
    EXPECT_NE(j["report"].get<std::string>().find("12.00 <= SiO2 <= 14.00\r\n"), std::string::npos);

    // The request overrides what the project stored.
    const Outcome changed =
        RunCli({"optimize", "blasts", "--project", kvr, "--request",
                Request(R"({"mode": "Maximize", "blasts": ["B-07", "B-08"]})"), "--json"});
    ASSERT_EQ(changed.status, 0) << changed.err;
    // Only the mode is replaced: the stored bounds still hold, so maximizing stops at the upper
    // one, 14.
    EXPECT_NEAR(nlohmann::json::parse(changed.out)["composition"]["SiO2"].get<double>(), 14, 1e-6);
}

TEST_F(CliOptimize, DebugFileHoldsTheFirstProgram) {
    const std::string debug = (folder / "debug.txt").string();
    // Two blasts and no constraint keep the program small enough to count its lines: 2 x 2 source
    // rows and one tonnage row make the 5.
    const Outcome run = Optimize(R"({"tonnage": 100, "blasts": ["B-07", "B-08"]})", {"--debug-file", debug});
    ASSERT_EQ(run.status, 0) << run.err;
    // Two source rows per blast and the tonnage row, then the objective of the two columns.
    const std::string text = ReadFile(debug);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5 + 2 + 2);
}

// --explain: the explanation beside the report, never inside it; the same figures with and without
// --json.
TEST_F(CliOptimize, ExplainAddsTheExplanationBesideAnUnchangedReport) {
    // The best blend takes the full 5000 t of B-07 and 1000 t of B-08: silica is 70000 / 6000 =
    // 11.67 and CaO is 280000 / 6000 = 46.67, just under the limit of 47.
    const std::string request = R"({"mode": "Minimize", "element": "SiO2", "tonnage": 6000,
        "constraints": [{"element": "CaO", "min": 40, "max": 47}], "blasts": ["B-07", "B-08", "M-01"]})";
    const Outcome plain = Optimize(request);
    const Outcome text = Optimize(request, {"--explain"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    ASSERT_EQ(text.status, 0) << text.err;
    // Must be a hard assertion: cutting off the report below would throw if the text were shorter
    // than the plain output.
    ASSERT_EQ(text.out.substr(0, plain.out.size()), plain.out);
    const std::string after = text.out.substr(plain.out.size());
    EXPECT_EQ(after.rfind("\nThe optimum: SiO2 ", 0), 0u) << after;
    // B-07, the low-silica limestone, is spent: its tonnes hold the blend.
    EXPECT_NE(after.find("B-07 max 5000 t holds the blend"), std::string::npos) << after;

    const Outcome json = Optimize(request, {"--explain", "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    const nlohmann::ordered_json result = nlohmann::ordered_json::parse(json.out);
    const nlohmann::ordered_json plainJson = nlohmann::ordered_json::parse(Optimize(request, {"--json"}).out);
    EXPECT_EQ(result["report"], plainJson["report"]);
    const auto& explanation = result["explanation"];
    // These record that the two limits were met in the loop; without them a list lacking either
    // one would pass unnoticed.
    bool caoMax = false, b07 = false;
    for (const auto& limit : explanation["limits"]) {
        for (const char* key : {"bound", "value", "binding", "up", "down"})
            EXPECT_TRUE(limit.contains(key)) << key;
        EXPECT_TRUE(limit.contains("element") || limit.contains("source") || limit.contains("tonnage"));
        // A limit on a source or on the tonnage has no element key, so the lookup needs a default
        // value.
        if (limit.value("element", "") == "CaO" && limit["bound"] == "max") {
            // The blend's CaO lies below 47: loose, and it binds from that value down.
            caoMax = true;
            EXPECT_EQ(limit["on"], "product");
            EXPECT_FALSE(limit["binding"].get<bool>());
            // Raising a maximum that is already loose never changes the blend, so there is no end
            // to that range and it is given as null.
            EXPECT_TRUE(limit["up"]["until"].is_null());
            EXPECT_LT(limit["down"]["until"].get<double>(), 47.0);
        }
        if (limit.value("source", "") == "B-07") {
            // Each tonne more of B-07 replaces a tonne of B-08: 10 % less silica over 6000 t.
            b07 = true;
            EXPECT_TRUE(limit["binding"].get<bool>());
            // One tonne moved from silica 20 to silica 10 lowers the blend by 10 / 6000, about
            // 0.00167, hence the negative rate.
            EXPECT_NEAR(limit["up"]["rate"].get<double>(), -10.0 / 6000, 1e-6);
        }
    }
    EXPECT_TRUE(caoMax);
    EXPECT_TRUE(b07);
    ASSERT_EQ(explanation["sources"].size(), 3u);
    EXPECT_EQ(explanation["sources"][0]["name"], "B-07");
    // Every blast has a stdBlast record of zeros here: the blend is exact, and lies within its limits.
    EXPECT_EQ(explanation["sigma"]["CaO"].get<double>(), 0.0);
    EXPECT_EQ(explanation["within"]["CaO"].get<double>(), 1.0);
}

TEST_F(CliOptimize, ExplainOfAnInfeasibleRequestGivesTheConflictAndItsRelaxations) {
    // 12 000 t from 10 800 t of blasts: only the requested tonnage conflicts with what they hold.
    const std::string request = R"({"mode": "Minimize", "element": "SiO2", "tonnage": 12000,
        "blasts": ["B-07", "B-08", "M-01"]})";
    // NoCl is left out on purpose: its 1200 t would bring the total to exactly 12000 t and the
    // request would become possible.
    const Outcome json = Optimize(request, {"--explain", "--json"});
    // An explanation does not turn the refusal into a success; the status stays 3.
    EXPECT_EQ(json.status, 3);
    const nlohmann::ordered_json result = nlohmann::ordered_json::parse(json.out);
    const auto& explanation = result["explanation"];
    ASSERT_EQ(explanation["conflict"].size(), 1u) << explanation.dump();
    EXPECT_EQ(explanation["conflict"][0]["tonnage"], true);
    ASSERT_EQ(explanation["relaxations"].size(), 1u);
    EXPECT_EQ(explanation["relaxations"][0]["from"].get<double>(), 12000.0);
    // Within the solver's feasibility tolerance of what the blasts hold.
    EXPECT_NEAR(explanation["relaxations"][0]["to"].get<double>(), 10800.0, 0.1);
    // With a single limit in the conflict, the combined change and the individual relaxation have
    // to agree.
    ASSERT_EQ(explanation["combined"].size(), 1u);
    EXPECT_NEAR(explanation["combined"][0]["to"].get<double>(), 10800.0, 0.1);

    const Outcome text = Optimize(request, {"--explain"});
    EXPECT_EQ(text.status, 3);
    EXPECT_NE(text.out.find("These limits cannot all hold:\n  requested tonnage 12000 t\n"),
              std::string::npos)
        << text.out;
}

TEST_F(CliOptimize, ARatioLimitRelaxedAsPrintedMakesTheRequestPossible) {
    // A ratio limit enters its rows as coefficients: its relaxations are searched, and the printed value
    // must not round back into the conflict.
    // Below the marl's LSF of about 0.46, the least of the three, whatever the tonnes.
    const std::string request = R"({"mode": "Minimize", "element": "SiO2", "tonnage": 800,
        "constraints": [{"element": "LSF", "min": 0.2, "max": 0.4}], "blasts": ["B-07", "B-08", "M-01"]})";
    const Outcome json = Optimize(request, {"--explain", "--json"});
    ASSERT_EQ(json.status, 3) << json.err;
    // Taken by value because the parsed document is a temporary; a reference into it would dangle
    // after this line.
    const auto explanation = nlohmann::ordered_json::parse(json.out)["explanation"];
    ASSERT_EQ(explanation["conflict"].size(), 1u) << explanation.dump();
    ASSERT_EQ(explanation["relaxations"].size(), 1u);
    ASSERT_EQ(explanation["combined"].size(), 1u);
    // A conflict of one limit: the least change in all is that limit's own relaxation.
    const double alone = explanation["relaxations"][0]["to"].get<double>();
    // Both figures come from numeric searches, so they are compared within a relative 0.0001 and
    // not exactly.
    EXPECT_NEAR(explanation["combined"][0]["to"].get<double>(), alone, 1e-4 * alone);

    const Outcome text = Optimize(request, {"--explain"});
    const std::string marker = "\n  LSF max 0.4 -> ";
    const size_t at = text.out.find(marker);
    ASSERT_NE(at, std::string::npos) << text.out;
    const size_t from = at + marker.size();
    const std::string printed = text.out.substr(from, text.out.find('\n', from) - from);
    // The printed value has to be rounded upwards: one rounded below the exact relaxation would
    // leave the request infeasible.
    EXPECT_GE(std::stod(printed), alone) << printed;
    std::string relaxed = request;
    // Replaces the first "0.4" in the text, which is the maximum; the minimum of 0.2 does not
    // match. Running the result shows that a user can copy the printed value straight into a
    // request.
    relaxed.replace(relaxed.find("0.4"), 3, printed);
    const Outcome possible = Optimize(relaxed);
    EXPECT_EQ(possible.status, 0) << printed << "\n" << possible.out << possible.err;
}

} // namespace
} // namespace kalvera::cli
