#include "CliTestSupport.h"

#include "chemistry/ChemistryCoefficients.h"
#include "database/Database.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace kalvera::cli::test {
namespace {

namespace fs = std::filesystem;

class CliOptimizeStockpiles : public ::testing::Test {
protected:
    void SetUp() override {
        folder = test::TestFolder("stockpiles");
        db_ = test::ProjectDatabase(folder, "demo.kvdb");
        if (IsSkipped())
            return;
        ASSERT_EQ(RunCli({"db", "demo", db_}).status, 0);
    }
    void TearDown() override {
        fs::remove_all(folder);
        CurrentCoefficients() = ChemistryCoefficients{};
    }
    const std::string& DbPath() const { return db_; }
    Outcome Optimize(const std::string& request, std::vector<std::string> more = {}) {
        const fs::path path = folder / "request.json";
        WriteFile(path, request);
        std::vector<std::string> words = {"optimize", "stockpiles", "--db",
                                          DbPath(),   "--request",  path.string()};
        words.insert(words.end(), more.begin(), more.end());
        return RunCli(words);
    }
    double Value(const std::string& sql) {
        Database db;
        db.Open(DbPath());
        return db.QueryValue(sql).ToDouble();
    }
    fs::path folder;
    std::string db_;
};

// Each named case is a folder under data/optimize-stockpiles with request.json and the expected report;
// a case whose folder is lost fails. KALVERA_UPDATE_GOLDEN=1 rewrites the expected reports.
TEST_F(CliOptimizeStockpiles, ReportsMatchTheGoldenFiles) {
    ExpectGoldenReports({"optimize", "stockpiles", "--db", DbPath()},
                        {"product-moduli-left-lsf", "target-ms-tonnage-lines", "additives-only-left"});
}

// Each way of solving on its own (the defaults pick them by size) reaches the same outcome; the Target
// request meets its target with more than one blend.
TEST_F(CliOptimizeStockpiles, ReportsMatchTheGoldenOutcomesOnEverySolverPath) {
    test::ForEachSolverPath([&] {
        test::ExpectGoldenOutcomes(
            {"optimize", "stockpiles", "--db", DbPath()},
            {"product-moduli-left-lsf", "target-ms-tonnage-lines", "additives-only-left"});
    });
}

TEST_F(CliOptimizeStockpiles, RefusedRequestsAndMessages) {
    struct Case {
        std::string request;
        int status;
        std::string err; // a part of standard error
    };
    const std::string two = R"("stockpiles": ["Pile 2026-41"], "additives": ["Iron ore"])";
    const std::vector<Case> cases = {
        {R"({"mode": "Maximize Tonnage", )" + two + "}", 2, "for the stockpile optimization"},
        {R"({"element": "Cl", )" + two + "}", 2, "unknown element to optimize \"Cl\""},
        {R"({"constraints": [{"element": "SiO2", "min": 0, "max": 1, "on": "rest"}], )" + two + "}", 2,
         "unknown constraint on \"rest\""},
        {R"({"tonnageConstraints": [{"pile": "A", "min": 0, "max": 1}], )" + two + "}", 2,
         "unknown tonnage constraint key \"pile\""},
        {R"({"stockpiles": ["Pile 2026-41", "Pile 2026-41"]})", 2, "is given twice"},
        {R"({"stockpiles": ["Pile 2026-41", "PILE 2026-41"]})", 2, "is given twice"},
        {R"({"tonnage": 100, "stockpiles": ["Pile 2026-41"], "additives": ["Gold"]})", 2,
         "unknown additive \"Gold\""},
        {R"({"tonnage": 100, "stockpiles": ["Pile 2026-41"]})", 3,
         "29108: Please, select at least 2 sources\n"},
        // The optimize-on code 0 turns 29105 on for product constraints on the element targeted.
        {R"({"mode": "Target", "element": "SiO2", "optimizeOn": 0, "constraints": [{"element": "SiO2", "min": 0, "max": 9}], )" +
             two + "}",
         3, "29105: "},
        // Pile 2026-41 has no P2O5: a left constraint on it stops the run naming the pile.
        {R"({"tonnage": 100, "constraints": [{"element": "P2O5", "min": 0, "max": 1, "on": "left"}], )" +
             two + "}",
         3, "Problem first found in source Pile 2026-41\n"},
        {R"({"tonnage": 100, "tonnageConstraints": [{"stockpile": "Pile 2026-41", "min": 200, "max": 300}], )" +
             two + "}",
         3, "29104: "},
    };
    for (const Case& c : cases) {
        const Outcome run = Optimize(c.request);
        EXPECT_EQ(run.status, c.status) << c.request << "\n" << run.err;
        EXPECT_NE(run.err.find(c.err), std::string::npos) << c.request << "\n" << run.err;
    }
    // With the default optimize-on code the same product constraint is accepted.
    EXPECT_EQ(
        Optimize(
            R"({"mode": "Target", "element": "SiO2", "target": 5, "tonnage": 100, "constraints": [{"element": "SiO2", "min": 0, "max": 9}], )" +
            two + "}")
            .status,
        0);
}

TEST_F(CliOptimizeStockpiles, SaveWithSubtractMakesACrudeAndReducesOnlyTheStockpiles) {
    const std::string request =
        R"({"mode": "Maximize", "element": "Fe2O3", "tonnage": 1000, "tonnageConstraints": [{"stockpile": "Pile 2026-41", "min": 600, "max": 600}], "stockpiles": ["Pile 2026-41"], "additives": ["Iron ore"]})";
    const double before = Value("SELECT [Quantity] FROM [Stockpile] WHERE [Name] = 'Pile 2026-41'");
    const Outcome run = Optimize(request, {"--save", "Kiln feed 7", "--subtract", "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("\"outcome\": \"optimal\""), std::string::npos) << run.out;
    EXPECT_NEAR(Value("SELECT [Quantity] FROM [Crude] WHERE [Name] = 'Kiln feed 7'"), 1000, 1e-6);
    EXPECT_NEAR(Value("SELECT [Quantity] FROM [Stockpile] WHERE [Name] = 'Pile 2026-41'"), before - 600,
                1e-6);
    EXPECT_EQ(Value("SELECT count(*) FROM [backup-Stockpile] WHERE [Name] = 'Pile 2026-41'"), 1);
    EXPECT_EQ(Value("SELECT count(*) FROM [Additives] WHERE [Name] = 'Iron ore'"), 1);
}

} // namespace
} // namespace kalvera::cli::test
