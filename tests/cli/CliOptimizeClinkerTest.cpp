/*
 * Runs the "optimize clinker" command on a small plant database built anew for each test, then
 * checks exit status, standard output, standard error and the rows left behind. SetUp creates the
 * folder and fills the tables, Optimize writes the JSON request to a file there and passes it to
 * RunCli, and Value reads the database back over its own connection. The chemistry coefficients
 * and the free lime are shared by the whole process, so TearDown sets them back. The quantities
 * and percentages in FillPlant are the basis of numbers expected further down, so a change to one
 * means reworking the other.
 */
#include "Cli.h"
#include "CliTestSupport.h"

#include "chemistry/ChemistryCoefficients.h"
#include "chemistry/DerivedElements.h"
#include "database/CompositionRecord.h"
#include "database/Database.h"
#include "database/Schema.h"
#include "project/ProjectFile.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>

namespace kalvera::cli {
namespace {

namespace fs = std::filesystem;

using test::ExpectGoldenReports;
using test::Outcome;
using test::ReadFile;
using test::RunCli;
using test::WriteFile;

// Builds the full set of element values for a raw material from the few that differ between piles;
// the minor elements are the same constants for all of them.
std::array<double, kElementCount> Raw(float siO2, float al2O3, float fe2O3, float caO, float loi,
                                      float cost) {
    Composition v{};
    // Filled by position: the order must follow the element indices from 0, since the copy below
    // knows no names. Elements beyond this list stay 0 from the initializer unless set by name.
    const float rest[] = {0, siO2, al2O3, fe2O3, caO, 1.4f, loi, 0.3f, 0.6f, 0.15f, 0.2f, 0.06f};
    std::copy(std::begin(rest), std::end(rest), v.begin());
    // Follows the CaO given, so a meal with CaO 43 gets a Titration of about 76.76.
    v[Titration] = 1.785f * caO;
    v[CostFactor] = cost;
    v[Cl] = 0.01f;
    // Comes after the plain values are set because the derived ones are worked out from them, and
    // before the copy so that the result includes them.
    ComputeDerivedElements(v, 0.0);
    std::array<double, kElementCount> values{};
    std::copy(v.begin(), v.end(), values.begin());
    return values;
}

// A small plant: two kiln feeds, a limestone, a marl and a clay pile, three additives and two coals.
void FillPlant(Database& db) {
    AppendCompositionRecord(db, "Crude",
                            {"Raw meal A", "Kiln 1", 3000, Raw(13.4f, 3.4f, 2.1f, 43, 35.3f, 1.2f)});
    AppendCompositionRecord(db, "Crude",
                            {"Raw meal B", "Kiln 1", 2500, Raw(14.6f, 3.2f, 2.0f, 42, 34.8f, 1.1f)});
    AppendCompositionRecord(db, "Stockpile",
                            {"Lime", "Bench 1", 5000, Raw(3, 0.8f, 0.4f, 52.5f, 42.1f, 1.0f)});
    // The apostrophe in the name is deliberate: it would break SQL that pastes names into a
    // statement unescaped.
    AppendCompositionRecord(db, "Stockpile",
                            {"O'Marl", "Bench 2", 4000, Raw(15.4f, 4.3f, 2.2f, 40, 34.6f, 1.1f)});
    AppendCompositionRecord(db, "Stockpile", {"Clay", "Bench 3", 3000, Raw(48, 14, 6, 10, 12, 0.9f)});
    for (const auto& [name, values] : {std::pair{"Sand", Raw(92, 3, 0.9f, 0.7f, 1.1f, 3)},
                                       std::pair{"Iron ore", Raw(8.6f, 3.9f, 72, 1.4f, 6.8f, 5)},
                                       std::pair{"Bauxite", Raw(7.9f, 49.6f, 16.8f, 0.9f, 21.4f, 8)}}) {
        // Column list, placeholders and bound values start with the name and then grow by one per
        // element in the same loop, so the three stay in step at kElementCount + 1 entries.
        std::string fields = "[Name]", marks = "?";
        std::vector<Variant> bound{Variant(name)};
        for (int e = 0; e < kElementCount; ++e) {
            fields += ", " + QuoteName(ElementFieldName(e));
            marks += ", ?";
            bound.emplace_back(static_cast<float>(values[static_cast<size_t>(e)]));
        }
        db.Execute("INSERT INTO [Additives] (" + fields + ") VALUES (" + marks + ")", bound);
    }
    // Quantity and BTU matter to the tests below: Import has 800 t at 7150, Domestic 600 t at
    // 6300.
    db.Execute(
        "INSERT INTO [Coal] ([Name], [Quantity], [BTU], [Ash], [Humidity], [Volatiles], [Sulfur], [SiO2], "
        "[Al2O3], [Fe2O3], [CaO], [MgO], [LOI], [SO3], [K2O], [Na2O], [TiO2], [P2O5], [MS], [MA], [LSF], "
        "[C3S], [C2S], [C3A], [NaEq], [CostFactor], [C4AF], [Cl]) VALUES "
        "('Import', 800, 7150, 9.5, 7.5, 31, 0.7, 52, 27, 7, 4.6, 1.5, 0.9, 2.3, 1.6, 0.5, 1.1, 0.4, 1.5, "
        "3.8, 0.03, 0, 0, 59, 1.5, 14, 21, 0.03), "
        "('Domestic', 600, 6300, 15, 9, 28, 1.3, 55, 24, 9, 3.8, 1.4, 1.2, 2.9, 1.4, 0.4, 1.0, 0.3, 1.7, "
        "2.7, 0.02, 0, 0, 48, 1.3, 9, 27, 0.05)");
}

class CliOptimizeClinker : public ::testing::Test {
protected:
    void SetUp() override {
        folder = test::TestFolder("clinker");
        db_ = test::ProjectDatabase(folder, "plant.kvdb");
        // ProjectDatabase can mark the test as skipped, but a skip does not leave SetUp by itself;
        // without this return the database would be created anyway.
        if (IsSkipped())
            return;
        // A local connection, gone when SetUp ends, so the commands under test open the file
        // themselves. The schema has to exist before FillPlant inserts into its tables.
        Database db;
        db.Create(DbPath());
        CreateProjectSchema(db);
        FillPlant(db);
    }
    void TearDown() override {
        fs::remove_all(folder);
        // A run with a project can leave that project's chemistry in these globals; without the
        // reset, results would depend on the order of the tests.
        CurrentCoefficients() = ChemistryCoefficients{};
        CurrentFreeLime() = 0.0f;
    }
    const std::string& DbPath() const { return db_; }
    // A project whose kiln keeps part of the volatiles, recovers the ash and leaves free lime.
    std::string ProjectPath() const {
        // Writes plant.kvr again at each call and returns its path. A failed save is reported but
        // does not stop the test, since EXPECT_TRUE lets the function go on to its return value.
        ProjectFileContents project;
        project.databasePath = DbPath();
        project.process.fixedLoi = 0.5f;
        project.process.so3Kept = 60;
        project.process.k2oKept = 70;
        project.process.na2oKept = 80;
        project.process.energyFactor = 800;
        project.process.ashRecovery = 100;
        project.process.freeLime = 1.2f;
        const std::string kvr = (folder / "plant.kvr").string();
        EXPECT_TRUE(SaveProjectFile(kvr, project).ok);
        return kvr;
    }
    // There is one request file per folder, so a later call replaces the request of an earlier
    // one.
    std::string Request(const std::string& json) const {
        const fs::path path = folder / "request.json";
        WriteFile(path, json);
        return path.string();
    }
    Outcome Optimize(const std::string& request, std::vector<std::string> more = {}) {
        std::vector<std::string> words = {"optimize", "clinker",   "--db",
                                          DbPath(),   "--request", Request(request)};
        // Extra options go after the fixed words, and their order is kept, which matters where
        // --save is given several times.
        words.insert(words.end(), more.begin(), more.end());
        return RunCli(words);
    }
    double Value(const std::string& sql) {
        Database db;
        db.Open(DbPath());
        const Variant v = db.QueryValue(sql);
        // NULL becomes -999, a number that no count or quantity in this plant takes, so it cannot
        // pass for a real 0.
        return v.IsNull() ? -999 : v.ToDouble();
    }
    // Takes the checking function as a parameter so that the report test and the solver path test
    // run the very same commands and cases.
    template <typename Expect> void ExpectClinkerGoldenReports(Expect expect) {
        // The second case runs with the kiln of ProjectPath() instead of the defaults.
        expect({"optimize", "clinker"}, {{"crude-coal-minimize-costfactor", {"--db", DbPath()}},
                                         {"stockpiles-target-c3s", {"--project", ProjectPath()}},
                                         {"stockpiles-maximize-cao-no-coal", {"--db", DbPath()}}});
    }
    fs::path folder;
    std::string db_;
};

// One folder per case under data/optimize-clinker: request.json and the expected report; the list names
// them so that a lost folder fails. KALVERA_UPDATE_GOLDEN=1 rewrites the expected reports.
TEST_F(CliOptimizeClinker, ReportsMatchTheGoldenFiles) {
    ExpectClinkerGoldenReports(ExpectGoldenReports);
}

// Each way of solving on its own (the defaults pick them by size) reaches the same outcome; the Target
// request meets its target with more than one blend, and a tonnage of the other lies on a rounding half.
TEST_F(CliOptimizeClinker, ReportsMatchTheGoldenOutcomesOnEverySolverPath) {
    // The arguments are built inside the lambda, so the project file is written anew for each
    // solver path.
    test::ForEachSolverPath([&] { ExpectClinkerGoldenReports(test::ExpectGoldenOutcomes); });
}

// The three --save names are used up in turn: the first names the raw mix in Crude, the second the
// clinker, the third the coal blend. Swapping them would put the names in the wrong tables.
TEST_F(CliOptimizeClinker, SavesCrudeClinkerAndCoalInThePromptOrder) {
    const std::string request = R"({"mode": "Minimize", "element": "SiO2", "tonnage": 1000,
        "selection": "Stockpile + Additives + Coal",
        "stockpiles": [{"name": "Lime", "source": "Bench 1"}, {"name": "O'Marl", "source": "Bench 2"}],
        "additives": ["Sand"], "coal": ["Import"],
        "constraints": [{"element": "LSF", "min": 0.9, "max": 0.98}]})";
    const Outcome run =
        Optimize(request, {"--save", "Mix 1", "--save", "Clinker 1", "--save", "Fuel 1", "--subtract"});
    ASSERT_EQ(run.status, 0) << run.err;
    // Message 29111 and the answer [Yes] appear on standard error although the status is 0, so
    // text there does not by itself mean failure.
    EXPECT_NE(run.err.find("29111: "), std::string::npos);
    EXPECT_NE(run.err.find("[Yes]"), std::string::npos);
    EXPECT_EQ(Value("SELECT count(*) FROM [Crude] WHERE [Name] = 'Mix 1'"), 1);
    EXPECT_EQ(Value("SELECT count(*) FROM [Clinker] WHERE [Name] = 'Clinker 1'"), 1);
    EXPECT_EQ(Value("SELECT count(*) FROM [Coal] WHERE [Name] = 'Fuel 1'"), 1);
    // What the crude record holds is what was taken from the stockpiles and the sand.
    const double lime = 5000 - Value("SELECT [Quantity] FROM [Stockpile] WHERE [Name] = 'Lime'");
    // The doubled quote is SQL's way of writing the apostrophe in O'Marl inside a literal.
    const double marl = 4000 - Value("SELECT [Quantity] FROM [Stockpile] WHERE [Name] = 'O''Marl'");
    EXPECT_GT(lime, 0);
    EXPECT_GT(marl, 0);
    // Two rows for the two piles in the request; Clay was not selected and gets no backup.
    EXPECT_EQ(Value("SELECT count(*) FROM [backup-Stockpile]"), 2);
    const double crude = Value("SELECT [Quantity] FROM [Crude] WHERE [Name] = 'Mix 1'");
    // Only a lower bound, because the sand adds to the mix as well; the small slack allows for
    // rounding if hardly any sand is used.
    EXPECT_GT(crude, lime + marl - 1e-6);
    // Import is the only coal selected, so what it lost from its 800 t must equal the tonnage of
    // the saved fuel.
    EXPECT_NEAR(800 - Value("SELECT [Quantity] FROM [Coal] WHERE [Name] = 'Import'"),
                Value("SELECT [Quantity] FROM [Coal] WHERE [Name] = 'Fuel 1'"), 1e-6);
    // For 1000 t of clinker and a BTU of 7150 this is about 209.79 t, well within the 800 t in
    // stock.
    EXPECT_NEAR(Value("SELECT [Quantity] FROM [Coal] WHERE [Name] = 'Fuel 1'"), 1000 * 1500 / 7150.0, 1e-3);
}

TEST_F(CliOptimizeClinker, RefusedRequestsAndMessages) {
    // A valid crude and coal pair added to most cases, so that the part written in front of it is
    // the only reason for refusal.
    const std::string two = R"("crude": [{"name": "Raw meal A", "source": "Kiln 1"}], "coal": ["Import"])";
    // Status 2 goes with requests that cannot be understood or that name something unknown, status
    // 3 with numbered messages from the optimization. For example, 100000 t far exceeds the 3000 t
    // of Raw meal A and gives 29104.
    struct Case {
        std::string request;
        int status;
        std::string err; // the start of standard error
    } cases[] = {
        {R"({"tonnes": 10, )" + two + "}", 2, "unknown request key \"tonnes\""},
        {R"({"element": "Cost Factor", )" + two + "}", 2, "unknown element to optimize \"Cost Factor\""},
        {R"({"mode": "Maximize Tonnage", )" + two + "}", 2, "the clinker optimization has no mode 2"},
        {R"({"selection": "Coal only", )" + two + "}", 2, "unknown selection \"Coal only\""},
        {R"({"crude": ["Raw meal A"]})", 2, "each entry of \"crude\" must be {\"name\", \"source\"}"},
        {R"({"tonnageConstraints": [{"stockpile": "Lime", "min": 1}]})", 2,
         "each tonnage constraint must be"},
        {R"({"tonnage": 100, "crude": [{"name": "Raw meal A", "source": "Kiln 1"}]})", 3, "29108: "},
        {R"({"tonnage": 100000, )" + two + "}", 3, "29104: "},
        {R"({"crude": [{"name": "Raw meal A", "source": "Kiln 1"}], "coal": ["Anthracite"]})", 2,
         "unknown coal \"Anthracite\""},
        {R"({"selection": 1, "stockpiles": [{"name": "Gone", "source": "Q"}], "coal": ["Import"]})", 2,
         "unknown stockpile \"Gone\""},
        {R"({"mode": "Target", "element": "SiO2", "constraints": [{"element": "SiO2", "min": 1, "max": 2}], )" +
             two + "}",
         3, "29105: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        const Outcome run = Optimize(c.request);
        EXPECT_EQ(run.status, c.status);
        // Compares only the beginning, so the expected text must come first on standard error
        // while its tail may vary. A shorter output fails as well, since substr then returns all
        // of it.
        EXPECT_EQ(run.err.substr(0, c.err.size()), c.err) << run.err;
    }
}

// A selected entry whose record is not there when the sources are read (here a crude of a known name
// under another source) ends the run naming it, never as a nameless source of 0 t.
TEST_F(CliOptimizeClinker, AGoneSourceIsNamedNotNameless) {
    const Outcome run = Optimize(R"({"mode": "Maximize", "element": "CaO", "tonnage": 650,
        "crude": [{"name": "Raw meal A", "source": "Kiln 9"}, {"name": "Raw meal B", "source": "Kiln 1"}]})",
                                 {"--json"});
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.err,
              "29401: Crude \"Raw meal A\" (source \"Kiln 9\") is no longer in the database; run the "
              "optimization again\n");
    // The JSON is written even though the run fails. Its outcome is then the message number, where
    // a successful run has the string "optimal".
    const nlohmann::json j = nlohmann::json::parse(run.out);
    EXPECT_EQ(j["outcome"], 29401);
    EXPECT_TRUE(j["sources"].empty());
}

TEST_F(CliOptimizeClinker, JsonAndTheDebugFile) {
    const std::string debug = (folder / "debug.txt").string();
    const Outcome run = Optimize(R"({"mode": "Maximize", "element": "CaO", "tonnage": 650,
        "crude": [{"name": "Raw meal A", "source": "Kiln 1"}, {"name": "Raw meal B", "source": "Kiln 1"}]})",
                                 {"--json", "--debug-file", debug});
    ASSERT_EQ(run.status, 0) << run.err;
    const nlohmann::json j = nlohmann::json::parse(run.out);
    EXPECT_EQ(j["outcome"], "optimal");
    EXPECT_EQ(j["sources"][0]["name"], "Raw meal A");
    // With 35.3 % lost on ignition, 650 t of clinker needs about 650 / 0.647 = 1005 t of this meal
    // alone, and 3000 t are in stock.
    EXPECT_GT(j["sources"][0]["tonnes"].get<double>(), 900); // the one with more CaO
    // The clinker reports exactly -1 here, not a blend of the positive Titration values of the two
    // meals.
    EXPECT_EQ(j["composition"]["Titration"].get<double>(), -1.0);
    EXPECT_NE(j["report"].get<std::string>().find("successfully maximized CaO"), std::string::npos);
    // Two source rows per column and the clinker tonnage row, then the objective.
    const std::string text = ReadFile(debug);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5 + 2 + 2);
}

} // namespace
// The explained figure is the clinker's value as the report gives it, for a plain element and a ratio.
TEST_F(CliOptimizeClinker, ExplainedFigureIsTheClinkerValue) {
    // CaO is a plain percentage, while MS and LSF are ratios that do not blend linearly by
    // tonnage, so the explanation has to convert its figure for them.
    for (const char* element : {"CaO", "MS", "LSF"}) {
        SCOPED_TRACE(element);
        const Outcome run = Optimize(std::string(R"({"mode": "Maximize", "element": ")") + element +
                                         R"(", "tonnage": 650, "selection": "Crude + Coal",
            "crude": [{"name": "Raw meal A", "source": "Kiln 1"}, {"name": "Raw meal B", "source": "Kiln 1"}],
            "coal": ["Import", "Domestic"]})",
                                     {"--json", "--explain"});
        ASSERT_EQ(run.status, 0) << run.err;
        const nlohmann::json j = nlohmann::json::parse(run.out);
        const double reported = j["composition"][element].get<double>();
        // The tolerance is relative because the sizes differ: a value of 60 may be off by 0.06, a
        // value of 1 by only 0.001.
        EXPECT_NEAR(j["explanation"]["figure"].get<double>(), reported, 1e-3 * std::abs(reported));
        EXPECT_FALSE(j["explanation"]["limits"].empty());
    }
}

} // namespace kalvera::cli
