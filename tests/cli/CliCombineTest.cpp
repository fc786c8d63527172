/*
 * Runs the combine command on throwaway project databases and checks its exit status, its reports
 * and the tables it leaves behind. The fixture builds a small quarry with known chemistry, or a
 * test fills the database through the demo command; Combine then writes the request to a file and
 * runs the command, and Value reads the result through a separate connection. The tests cover
 * expected reports, taking tonnes over several periods, two processes writing back at once, a
 * clean-up that fails, and refused requests. Tests without write-back also rely on the Blast table
 * staying as it was.
 */
#include "Cli.h"
#include "CliTestSupport.h"

#include "chemistry/ChemistryCoefficients.h"
#include "chemistry/DerivedElements.h"
#include "database/Database.h"
#include "database/Schema.h"
#include "database/Statement.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>

namespace kalvera::cli {
namespace {

namespace fs = std::filesystem;

using test::Outcome;
using test::RunCli;

class CliCombine : public ::testing::Test {
protected:
    void SetUp() override {
        // This assignment reaches state outside the fixture, so each test starts from the default
        // coefficients whatever ran before it in the process.
        CurrentCoefficients() = ChemistryCoefficients{};
        folder = test::TestFolder("combine");
        db_ = test::ProjectDatabase(folder, "quarry.kvdb");
    }
    void TearDown() override { fs::remove_all(folder); }

    const std::string& DbPath() const { return db_; }

    // Blasts named by their SiO2, the rest of the chemistry that of a limestone.
    void MakeQuarry(const std::vector<std::pair<std::string, std::pair<double, float>>>& blasts) {
        Database db;
        db.Create(DbPath());
        CreateProjectSchema(db);
        // Each entry is a name with its tonnes and its SiO2 content: {"A", {1000, 12}} is 1000 t
        // at 12.
        for (const auto& [name, row] : blasts) {
            Composition v{};
            v[Titration] = 80;
            v[SiO2] = row.second;
            v[Al2O3] = 3;
            v[Fe2O3] = 2;
            v[CaO] = 44;
            // Must follow the five values set above and precede the loop, which stores all the
            // elements, derived ones included.
            ComputeDerivedElements(v, 0.0);
            std::string fields = "[Name], [Quantity]", marks = "?, ?";
            std::vector<Variant> values{Variant(name), Variant(row.first)};
            // Columns, marks and values grow together, so that the nth mark binds the nth value.
            // The column names have to be quoted into the statement, as SQL cannot bind them.
            for (int e = 0; e < kElementCount; ++e) {
                fields += ", " + QuoteName(ElementFieldName(e));
                marks += ", ?";
                values.emplace_back(static_cast<double>(v[static_cast<size_t>(e)]));
            }
            db.Execute("INSERT INTO [Blast] (" + fields + ") VALUES (" + marks + ")", values);
            // Each blast gets the same SiO2 deviation, so no pair is better than another by
            // deviation. The matching row also lets tests check that both tables lose a blast
            // together.
            db.Execute("INSERT INTO [stdBlast] ([Name], [SiO2]) VALUES (?, 0.5)", {Variant(name)});
        }
    }
    Outcome Combine(const std::string& request, std::vector<std::string> more = {}) {
        const fs::path path = folder / "request.json";
        // The stream is a temporary, closed at the end of this statement, so the request is wholly
        // on disk before the command reads it. A later call overwrites the file.
        std::ofstream(path, std::ios::binary) << request;
        std::vector<std::string> words{"combine", "--db", DbPath(), "--request", path.string()};
        words.insert(words.end(), more.begin(), more.end());
        return RunCli(words);
    }
    // Opens a connection of its own, so it sees what the command has committed, not what was
    // pending in the command's connection.
    double Value(const std::string& sql) {
        Database db;
        db.Open(DbPath());
        return db.QueryValue(sql).ToDouble();
    }
    fs::path folder;
    std::string db_;
};

// Works on the quarry of A at 12, B at 16 and C at 18. For 600 t at 14, A and B mix half and half,
// A and C as 400 + 200, while B and C both lie above the target and cannot meet it.
constexpr const char* kSiO2Request =
    R"({"tonnage": 600, "target": {"element": "SiO2", "value": 14}, "blasts": ["A", "B", "C"],
        "ranking": 2, "stdElement": "SiO2"})";

// One folder per case under data/combine: a request planned over three periods of the demo quarry,
// with the pairs written back, against the expected reports. KALVERA_UPDATE_GOLDEN=1 rewrites them
// (review the difference before committing).
TEST_F(CliCombine, ReportsMatchTheGoldenFiles) {
    const fs::path cases = fs::path(KALVERA_TEST_DATA) / "combine";
    int seen = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(cases)) {
        if (!entry.is_directory())
            continue;
        ++seen;
        const std::string name = entry.path().filename().string();
        // A database for each case, because the write-back changes the tonnes the next case would
        // start from.
        const std::string db = test::ProjectDatabase(folder, name + ".kvdb");
        ASSERT_EQ(RunCli({"db", "demo", db}).status, 0);
        const Outcome run =
            RunCli({"combine", "--db", db, "--request", (entry.path() / "request.json").string(), "--periods",
                    "3", "--write-back"});
        ASSERT_EQ(run.status, 0) << name << ": " << run.err;
        const fs::path expected = entry.path() / "expected.txt";
        if (std::getenv("KALVERA_UPDATE_GOLDEN"))
            test::WriteFile(expected, run.out);
        EXPECT_EQ(run.out, test::ReadFile(expected)) << name;
    }
    // Without this count an empty or misplaced data folder would pass, as the loop would compare
    // nothing.
    EXPECT_GE(seen, 3);
}

TEST_F(CliCombine, PlansPeriodsAndWritesTheWorkingCopyBack) {
    // A-B takes 300 + 300 t; A-C 400 + 200; B-C is infeasible. Equal deviations: the first pair is best.
    MakeQuarry({{"A", {1000, 12}}, {"B", {300, 16}}, {"C", {1000, 18}}});
    // With --lf the lines end in a bare line feed, as the checks below expect; the second run
    // leaves it out and is checked for "\r\n".
    const Outcome one = Combine(kSiO2Request, {"--lf"});
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_NE(one.out.find("Results for Period #1\n"), std::string::npos);
    EXPECT_NE(one.out.find("Best Solution found: Combination #1\n"), std::string::npos);
    // The report ends without a line break, which is why the second run's check finds just one
    // between the two periods.
    EXPECT_TRUE(one.out.ends_with("Total number of successful combinations: 2"));
    EXPECT_DOUBLE_EQ(Value("SELECT [Quantity] FROM [Blast] WHERE [Name] = 'A'"), 1000); // nothing taken
    EXPECT_EQ(Value("SELECT count(*) FROM [temp-Blast]"), 0);

    // Period 1 takes A-B (B used up, so it leaves the selection); period 2 A-C from what is left.
    const Outcome two = Combine(kSiO2Request, {"--periods", "2", "--write-back"});
    ASSERT_EQ(two.status, 0) << two.err;
    EXPECT_NE(
        two.out.find("Total number of successful combinations: 2\r\nBlast Combination Analysis Results"),
        std::string::npos);
    EXPECT_NE(two.out.find("Results for Period #2\r\n"), std::string::npos);
    // B gave its whole 300 t in period 1, so two of the three blasts are left to choose from.
    EXPECT_NE(two.out.find("from a series of 2 blasts"), std::string::npos);
    // Reported on the error stream although the run succeeds. The next test, in which no blast is
    // used up, checks that this code is absent.
    EXPECT_NE(two.err.find("29302: "), std::string::npos);
    // A gives 300 t in period 1 and 400 in period 2, leaving 300; C gives 200 once, leaving 800. B
    // reaches zero and its row goes from both tables.
    EXPECT_DOUBLE_EQ(Value("SELECT [Quantity] FROM [Blast] WHERE [Name] = 'A'"), 300);
    EXPECT_DOUBLE_EQ(Value("SELECT [Quantity] FROM [Blast] WHERE [Name] = 'C'"), 800);
    EXPECT_EQ(Value("SELECT count(*) FROM [Blast] WHERE [Name] = 'B'"), 0);
    EXPECT_EQ(Value("SELECT count(*) FROM [stdBlast] WHERE [Name] = 'B'"), 0);
    EXPECT_EQ(Value("SELECT count(*) FROM [temp-Blast]"), 0);
    EXPECT_EQ(Value("SELECT count(*) FROM [temp-stdBlast]"), 0);
}

TEST_F(CliCombine, TakesTheNumberedPairAndStopsWhenNoPairIsLeft) {
    MakeQuarry({{"A", {1000, 12}}, {"B", {300, 16}}, {"C", {1000, 18}}});
    // Pair 2 (A-C: 400 + 200) twice leaves A at 200: a third period finds nothing, and nothing is
    // written back.
    const Outcome taken = Combine(kSiO2Request, {"--periods", "3", "--take", "2", "--write-back"});
    // After two periods A has 200 t, too little for the 300 that A-B needs or the 400 of A-C. The
    // run then counts as failed as a whole: A still has its 1000 t, though two periods had been
    // planned.
    EXPECT_EQ(taken.status, 3);
    EXPECT_NE(taken.err.find("29301: 0 successful combinations of 2 blasts were found"), std::string::npos);
    EXPECT_EQ(taken.err.find("29302"), std::string::npos);
    EXPECT_DOUBLE_EQ(Value("SELECT [Quantity] FROM [Blast] WHERE [Name] = 'A'"), 1000);
    EXPECT_EQ(Value("SELECT count(*) FROM [temp-Blast]"), 0);

    const Outcome json = Combine(kSiO2Request, {"--take", "2", "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    const nlohmann::json j = nlohmann::json::parse(json.out);
    EXPECT_EQ(j["outcome"], "optimal");
    EXPECT_EQ(j["periods"].size(), 1u);
    EXPECT_EQ(j["periods"][0]["taken"], 2);
    // The sources at the top level describe the best pair even though pair 2 was taken; the
    // period's own entry holds the number taken.
    EXPECT_EQ(j["sources"][0]["name"], "A"); // the best pair
    EXPECT_DOUBLE_EQ(j["total"].get<double>(), 600);
    EXPECT_DOUBLE_EQ(j["composition"]["SiO2"].get<double>(), 14);

    // A number beyond the pairs found ends with status 2, as a wrong argument does, not with the 3
    // of a plan that finds nothing.
    EXPECT_EQ(Combine(kSiO2Request, {"--take", "3"}).status, 2); // only two pairs
}

// A request over the first `count` blasts of the database, enough to plan several periods in a
// short time.
std::string QuarryRequest(const std::string& dbPath, int count) {
    Database db;
    db.Open(dbPath);
    Statement s(db, "SELECT [Name] FROM [Blast] ORDER BY rowid LIMIT ?");
    s.Bind(1, static_cast<std::int64_t>(count));
    nlohmann::json names = nlohmann::json::array();
    while (s.Step())
        names.push_back(s.ColumnText(0));
    // The names are dumped as a JSON array, which escapes whatever quotes or backslashes they
    // contain.
    return R"({"tonnage": 20000, "target": {"element": "SiO2", "value": 10}, "quantityPercent": 20,
               "ranking": 2, "stdElement": "SiO2", "blasts": )" +
           names.dump() + "}";
}

// What the periods of a --json run took: the best pair of each, as --take best takes it.
double TakenTonnes(const nlohmann::json& run) {
    // Holds for runs without --take, where the total of a period is that of the pair taken from
    // it.
    double taken = 0.0;
    for (const nlohmann::json& period : run["periods"])
        taken += period["total"].get<double>();
    return taken;
}

TEST_F(CliCombine, TwoRunsAtOnceEachPlanOnTheirOwnCopyAndTheTonnesBalance) {
    ASSERT_EQ(RunCli({"db", "demo", DbPath()}).status, 0);
    const fs::path request = folder / "all.json";
    test::WriteFile(request, QuarryRequest(DbPath(), 150));
    const std::vector<std::string> words{"combine",   "--db", DbPath(),       "--request", request.string(),
                                         "--periods", "5",    "--write-back", "--json"};
    // What one run alone reports, on a copy of the database.
    const std::string lonePath = test::ProjectDatabase(folder, "lone.kvdb");
    // Copied before the two runs start, so that the lone run plans from the same tonnes as they
    // do.
    ASSERT_EQ(RunCli({"db", "copy", DbPath(), lonePath}).status, 0);
    std::vector<std::string> lone = words;
    // Index 2 is the path that follows "--db" in the list of words.
    lone[2] = lonePath;
    const Outcome alone = RunCli(lone);
    ASSERT_EQ(alone.status, 0) << alone.err;
    const nlohmann::json loneJson = nlohmann::json::parse(alone.out);

    const double before = Value("SELECT sum([Quantity]) FROM [Blast]");
    const double records = Value("SELECT count(*) FROM [Blast]");
    // Separate processes on one database file with the same words, so they compete as two users
    // would.
    const std::vector<Outcome> runs = test::RunProcessesAtOnce({words, words}, folder);
    double taken = 0.0;
    int written = 0;
    for (const Outcome& run : runs) {
        // Each run plans on its own copy: its reports are those of the run alone.
        const nlohmann::json j = nlohmann::json::parse(run.out);
        ASSERT_EQ(j["periods"].size(), 5u) << run.err;
        for (size_t p = 0; p < 5; ++p)
            EXPECT_TRUE(j["periods"][p]["report"] == loneJson["periods"][p]["report"]) << "period " << p + 1;
        if (run.status == 0) {
            taken += TakenTonnes(j);
            ++written;
        } else {
            // The second write-back found blasts the first had taken from: refused whole.
            EXPECT_EQ(run.status, 3) << run.err;
            EXPECT_TRUE(run.err.find("29400: ") != std::string::npos ||
                        run.err.find("29401: ") != std::string::npos)
                << run.err;
            EXPECT_TRUE(j["outcome"] == 29400 || j["outcome"] == 29401) << j["outcome"];
        }
    }
    // Either run may come first, so the test asks just that one of them got through.
    EXPECT_GE(written, 1);
    // The tonnes gone from the table must equal those reported by the runs that were written; a
    // refused run that had written a part would upset the balance. The tolerance scales with the
    // total.
    EXPECT_NEAR(Value("SELECT sum([Quantity]) FROM [Blast]"), before - taken, 1e-6 * before);
    EXPECT_EQ(Value("SELECT count(*) FROM [Blast]"), Value("SELECT count(*) FROM [stdBlast]"));
    // Five periods of two blasts each use up at most 10 records for each run written back.
    EXPECT_GE(Value("SELECT count(*) FROM [Blast]"), records - 10.0 * written); // two blasts a period at most
}

// Makes every connection the program opens from now on refuse to drop or empty a working copy once it
// has committed a write to Blast: the clean-up after the write-back fails, as on a nearly full disk.
class CleanUpFails {
public:
    CleanUpFails() {
        wroteBlast_ = committed_ = false;
        // SQLite calls a registered entry point for each connection opened afterwards in this
        // process, which reaches the command's own connections because RunCli runs here too. The
        // cast is the form the interface asks for.
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&Install));
    }
    // Ends the registration, so connections opened after this object is gone get no hooks.
    ~CleanUpFails() { sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&Install)); }
    CleanUpFails(const CleanUpFails&) = delete;
    CleanUpFails& operator=(const CleanUpFails&) = delete;
    static bool Refused() { return refused_; }

private:
    static int Install(sqlite3* db, char**, const void*) {
        sqlite3_set_authorizer(db, &Authorize, nullptr);
        sqlite3_commit_hook(db, &Commit, nullptr);
        // Any other result would make opening the connection fail.
        return SQLITE_OK;
    }
    // SQLite asks the authorizer while it prepares a statement, before the statement runs. For the
    // three writing actions the first name is the table; for some other actions it is null.
    static int Authorize(void*, int action, const char* a, const char*, const char*, const char*) {
        const std::string_view table = a ? a : "";
        if ((action == SQLITE_UPDATE || action == SQLITE_DELETE || action == SQLITE_INSERT) &&
            table == "Blast")
            wroteBlast_ = true;
        const bool cleanUp =
            action == SQLITE_DROP_TEMP_TABLE || (action == SQLITE_DELETE && table.starts_with("temp-"));
        // Refuses clean-up just after a commit that followed a write to Blast. Clearing the
        // working copies earlier in the run, or while the write-back is still pending, goes
        // through.
        if (committed_ && cleanUp) {
            refused_ = true;
            // Makes preparing the statement fail with an error, so the table is left untouched.
            return SQLITE_DENY;
        }
        return SQLITE_OK;
    }
    static int Commit(void*) {
        // Commits made before Blast is written, such as those that fill the working copies, leave
        // the flag down; once up it stays up.
        committed_ = committed_ || wroteBlast_;
        // Zero lets the commit go ahead; another value would turn it into a rollback.
        return 0;
    }
    // Static because SQLite calls plain functions, and shared so that a write on one connection
    // counts for a clean-up on another.
    static inline bool wroteBlast_ = false, committed_ = false, refused_ = false;
};

TEST_F(CliCombine, AFailedCleanUpAfterTheWriteBackIsAWarning) {
    MakeQuarry({{"A", {1000, 12}}, {"B", {300, 16}}, {"C", {1000, 18}}});
    Outcome run;
    {
        CleanUpFails failing;
        run = Combine(kSiO2Request, {"--periods", "1", "--write-back"});
        // Proves that a clean-up was really refused; without it the status and tonnes below could
        // also come from an undisturbed run.
        EXPECT_TRUE(CleanUpFails::Refused());
    }
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("the write-back to the Blast table stands"), std::string::npos) << run.err;
    // The plan takes 300 t each from A and B: A keeps 700, B is used up and removed.
    EXPECT_DOUBLE_EQ(Value("SELECT [Quantity] FROM [Blast] WHERE [Name] = 'A'"), 700);
    EXPECT_EQ(Value("SELECT count(*) FROM [Blast] WHERE [Name] = 'B'"), 0);
}

TEST_F(CliCombine, RefusesMalformedRequests) {
    MakeQuarry({{"A", {1000, 12}}, {"B", {600, 16}}});
    struct Case {
        std::string request;
        std::vector<std::string> more;
        int status;
        std::string says;
    };
    // Status 2 stands for a request or argument that is refused as written, 3 for one that reads
    // well but cannot be planned. The last three rows show the latter: a single blast, two blasts
    // without a tonnage, and a tonnage without a target.
    const std::vector<Case> cases{
        {R"({"tonage": 5})", {}, 2, "unknown request key \"tonage\""},
        {R"({"target": {"element": "Cl", "value": 1}})", {}, 2, "unknown target element \"Cl\""},
        {R"({"stdElement": "MS"})", {}, 2, "unknown element \"MS\" for \"stdElement\""},
        {R"({"combinedElement": "Xy"})", {}, 2, "unknown element \"Xy\""},
        {R"({"ranking": 3})", {}, 2, "\"ranking\" must be 0, 1 or 2"},
        {R"({"blasts": ["A", "A"]})", {}, 2, "given twice"},
        {R"({"blasts": ["A", "a"]})", {}, 2, "given twice"},
        // What no door lets in: a number beyond a single field, a control character in a name.
        {R"({"combinedMax": 1e300})",
         {},
         2,
         "request key \"combinedMax\" must lie within 3.4e38 and -3.4e38"},
        {R"({"blasts": ["A\u0007", "B"]})",
         {},
         2,
         "request key \"blasts\": The text may not hold control characters"},
        {R"({"blasts": ["A", "B"]})", {"--periods", "0"}, 2, "--periods"},
        {R"({"blasts": ["A", "B"]})", {"--take", "worst"}, 2, "--take"},
        {R"({"blasts": ["A"], "tonnage": 10})", {}, 3, "29108: Please, select at least 2 sources"},
        {R"({"blasts": ["A", "B"]})", {}, 3, "29303: "},
        {R"({"blasts": ["A", "B"], "tonnage": 10})", {}, 3, "29304: "},
    };
    for (const Case& c : cases) {
        const Outcome o = Combine(c.request, c.more);
        EXPECT_EQ(o.status, c.status) << c.request;
        // Looks for a part of the message, so the text around it may change.
        EXPECT_NE(o.err.find(c.says), std::string::npos) << c.request << ": " << o.err;
    }
}

TEST_F(CliCombine, PlansThreePeriodsOfTheDemoQuarry) {
    ASSERT_EQ(RunCli({"db", "demo", DbPath()}).status, 0);
    const double before = Value("SELECT sum([Quantity]) FROM [Blast]");
    // Every blast of the quarry, SiO2 on a middle grade, 20 000 t a period.
    std::string names;
    {
        Database db;
        db.Open(DbPath());
        Statement s(db, "SELECT [Name] FROM [Blast] ORDER BY rowid");
        // The names are quoted by hand here, which gives valid JSON as long as none contains a
        // quote or a backslash.
        while (s.Step())
            names += (names.empty() ? "\"" : ", \"") + s.ColumnText(0) + "\"";
    }
    const Outcome o = Combine(R"({"tonnage": 20000, "target": {"element": "SiO2", "value": 10},
                                  "quantityPercent": 20, "ranking": 2, "stdElement": "SiO2", "blasts": [)" +
                                  names + "]}",
                              {"--periods", "3", "--write-back", "--lf"});
    ASSERT_EQ(o.status, 0) << o.err;
    for (const char* period :
         {"Results for Period #1\n", "Results for Period #2\n", "Results for Period #3\n"})
        EXPECT_NE(o.out.find(period), std::string::npos) << period;
    // Each period takes exactly 20,000 t whichever pair is chosen, so the quarry is 60,000 t
    // lighter after three.
    EXPECT_NEAR(Value("SELECT sum([Quantity]) FROM [Blast]"), before - 3 * 20000, 1e-6);
    // Blasts used up on the way must have left both tables, or the counts would differ.
    EXPECT_EQ(Value("SELECT count(*) FROM [Blast]"), Value("SELECT count(*) FROM [stdBlast]"));
}

} // namespace
} // namespace kalvera::cli
