/*
 * Runs the "optimize coal" command on the demo database and checks its reports, refusals, JSON and
 * saved rows. SetUp fills a new database through the "db demo" command, so that command must work
 * before any test here can. Optimize writes the request file and runs the command on it, and Value
 * then queries the same database to see what the run changed. The expected tonnages rest on the
 * two demo coals named in the requests, which hold 6700 t together.
 */
#include "CliTestSupport.h"

#include "database/Database.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace kalvera::cli::test {
namespace {

namespace fs = std::filesystem;

class CliOptimizeCoal : public ::testing::Test {
protected:
    void SetUp() override {
        folder = test::TestFolder("coal");
        db_ = test::ProjectDatabase(folder, "demo.kvdb");
        if (IsSkipped())
            return;
        // A fatal failure here keeps the test body from running, so no test goes on with an empty
        // database; TearDown still removes the folder.
        ASSERT_EQ(RunCli({"db", "demo", db_}).status, 0);
    }
    void TearDown() override { fs::remove_all(folder); }
    const std::string& DbPath() const { return db_; }
    // Overwrites request.json at each call, so a test can run several requests in a row against
    // the same database and see the effects add up.
    Outcome Optimize(const std::string& request, std::vector<std::string> more = {}) {
        const fs::path path = folder / "request.json";
        WriteFile(path, request);
        std::vector<std::string> words = {"optimize", "coal", "--db", DbPath(), "--request", path.string()};
        words.insert(words.end(), more.begin(), more.end());
        return RunCli(words);
    }
    // Opens a new connection per query, which closes on return and so does not stay open while a
    // command runs.
    double Value(const std::string& sql) {
        Database db;
        db.Open(DbPath());
        return db.QueryValue(sql).ToDouble();
    }
    fs::path folder;
    std::string db_;
};

// Each named case is a folder under data/optimize-coal with request.json and the expected report; a case
// whose folder is lost fails. KALVERA_UPDATE_GOLDEN=1 rewrites the expected reports.
TEST_F(CliOptimizeCoal, ReportsMatchTheGoldenFiles) {
    // The database path is part of the common command because all three cases read the same demo
    // data.
    ExpectGoldenReports({"optimize", "coal", "--db", DbPath()},
                        {"min-cost-heat-sulfur", "max-tonnage-sulfur", "target-btu-ash-ms"});
}

// Each way of solving on its own (the defaults pick them by size) reaches the same outcome; the Target
// request meets its target with more than one blend.
TEST_F(CliOptimizeCoal, ReportsMatchTheGoldenOutcomesOnEverySolverPath) {
    test::ForEachSolverPath([&] {
        test::ExpectGoldenOutcomes({"optimize", "coal", "--db", DbPath()},
                                   {"min-cost-heat-sulfur", "max-tonnage-sulfur", "target-btu-ash-ms"});
    });
}

TEST_F(CliOptimizeCoal, RefusedRequestsAndMessages) {
    struct Case {
        std::string request;
        int status;
        std::string err; // a part of standard error
    };
    // Two coals that exist, added to cases that should fail for another reason than their sources.
    const std::string two = R"("coal": ["Bituminous import", "High-ash domestic"])";
    // Status 2 marks a request with an unknown name, status 3 a numbered message. Asking for 1e6 t
    // gives 29104, as the two coals hold only 6700 t.
    const std::vector<Case> cases = {
        {R"({"element": "Titration", )" + two + "}", 2, "unknown element to optimize \"Titration\""},
        {R"({"element": "BTU", "coal": ["Bituminous import"]})", 3,
         "29108: Please, select at least 2 sources"},
        {R"({"element": "BTU", "coal": ["Anthracite"]})", 2, "unknown coal \"Anthracite\""},
        {R"({"element": "BTU", "tonnage": 1e6, )" + two + "}", 3, "29104: "},
        {R"({"element": "BTU", "constraints": [{"element": "Cl", "min": 0, "max": 1}], )" + two + "}", 2,
         "unknown constraint element \"Cl\""},
        {R"({"mode": "Target", "element": "Ash", "constraints": [{"element": "Ash", "min": 0, "max": 1}], )" +
             two + "}",
         3, "29105: "},
    };
    for (const Case& c : cases) {
        const Outcome run = Optimize(c.request);
        EXPECT_EQ(run.status, c.status) << c.request << "\n" << run.err;
        // Searches the whole of standard error, so the expected text may stand anywhere in it.
        EXPECT_NE(run.err.find(c.err), std::string::npos) << c.request << "\n" << run.err;
    }
}

TEST_F(CliOptimizeCoal, SaveWritesTheMixAndSubtractsAndJsonNamesTheCoalList) {
    const std::string request =
        R"({"mode": "Maximize Tonnage", "coal": ["Bituminous import", "High-ash domestic"],
        "constraints": [{"element": "Sulfur", "min": 0, "max": 1.0}]})";
    // Saves and subtracts nothing, so the second run below starts from the same quantities and
    // must find the same blend.
    const Outcome json = Optimize(request, {"--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_NE(json.out.find("\"outcome\": \"optimal\""), std::string::npos);
    // Pins the layout as well as the value: BTU has to be the first entry, indented by four
    // spaces, and begin with 68, in line with the 6850 checked after saving.
    EXPECT_NE(json.out.find("\"composition\": {\n    \"BTU\": 68"), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"C4AF\": "), std::string::npos);
    // Titration is left out of a coal's composition altogether, not written as a zero or a marker.
    EXPECT_EQ(json.out.find("\"Titration\""), std::string::npos);

    const Outcome saved = Optimize(request, {"--save", "Mix", "--subtract"});
    ASSERT_EQ(saved.status, 0) << saved.err;
    // The tonnes carry the solver's single-precision steps.
    EXPECT_NEAR(Value("SELECT [Quantity] FROM [Coal] WHERE [Name] = 'Mix'"), 5775, 1e-2);
    EXPECT_NEAR(Value("SELECT [BTU] FROM [Coal] WHERE [Name] = 'Mix'"), 6850, 1e-2);
    // The import coal is used up completely, and a coal emptied by --subtract loses its row
    // instead of staying at 0 t.
    EXPECT_EQ(Value("SELECT count(*) FROM [Coal] WHERE [Name] = 'Bituminous import'"), 0);
    // The sulfur maximum keeps this much of the domestic coal out of the mix: 5775 t blended and
    // 925 t left make up the 6700 t.
    EXPECT_NEAR(Value("SELECT [Quantity] FROM [Coal] WHERE [Name] = 'High-ash domestic'"), 925, 1e-2);

    // The mix is a coal like any other: it can be blended again, and emptied.
    const Outcome again = Optimize(R"({"mode": "Maximize Tonnage", "coal": ["Mix", "High-ash domestic"]})",
                                   {"--save", "Mix 2", "--subtract"});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(Value("SELECT count(*) FROM [Coal] WHERE [Name] = 'Mix 2'"), 1);
    // With no constraint the largest tonnage takes everything, so the first mix is emptied and its
    // row goes too.
    EXPECT_EQ(Value("SELECT count(*) FROM [Coal] WHERE [Name] = 'Mix'"), 0);
}

// An older database without the blast backup tables is still a project database; a file holding none of
// the project tables is refused untouched.
TEST_F(CliOptimizeCoal, OlderDatabasesOpenAndOthersAreRefused) {
    {
        // The braces end this connection before the command opens the same file.
        Database db;
        db.Open(DbPath());
        db.Execute("DROP TABLE [backup-stdBlast]");
        db.Execute("DROP TABLE [backup-Blast]");
    }
    const std::string request =
        R"({"mode": "Maximize Tonnage", "coal": ["Bituminous import", "High-ash domestic"]})";
    const Outcome older = Optimize(request);
    EXPECT_EQ(older.status, 0) << older.err;

    const fs::path other = folder / "other.kvdb";
    {
        Database db;
        // A readable database whose only table is foreign to the project, so the refusal must come
        // from looking at the tables and not from failing to open the file.
        db.Create(other.string());
        db.Execute("CREATE TABLE [Notes] ([Text] TEXT)");
    }
    const fs::path path = folder / "request.json";
    WriteFile(path, request);
    // Built by hand because Optimize would pass the fixture's own database.
    const Outcome refused = RunCli({"optimize", "coal", "--db", other.string(), "--request", path.string()});
    // A status of its own, apart from 2 for a bad request and 3 for a numbered message.
    EXPECT_EQ(refused.status, 5);
    EXPECT_NE(refused.err.find("holds none of the tables of a project database"), std::string::npos)
        << refused.err;
}

} // namespace
} // namespace kalvera::cli::test
