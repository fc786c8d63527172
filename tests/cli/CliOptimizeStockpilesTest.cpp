#include "CliTestSupport.h"

#include "chemistry/ChemistryCoefficients.h"
#include "database/Database.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>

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

// --explain on the demo plant. A Target met with room to spare moves by no limit: every way of solving
// (each reaches another blend) says so with rates of exactly 0 and no limit holding the blend, where
// the solver's rounding used to show as rates like 5e-14 on a limit said to hold it. The small rates of
// a cost per tonne are no rounding: optimizing again with the limit moved changes the cost as they say.
TEST_F(CliOptimizeStockpiles, ExplainedRatesOfNothingAreZeroAndSmallRatesStay) {
    const fs::path cases = fs::path(KALVERA_TEST_DATA) / "optimize-stockpiles";
    const std::string met = (cases / "target-ms-tonnage-lines" / "request.json").string();
    const std::vector<std::string> words = {"optimize",  "stockpiles", "--db",     DbPath(),
                                            "--request", met,          "--explain"};
    test::ForEachSolverPath([&] {
        std::vector<std::string> json = words;
        json.push_back("--json");
        const Outcome run = RunCli(json);
        ASSERT_EQ(run.status, 0) << run.err;
        const nlohmann::json explanation = nlohmann::json::parse(run.out)["explanation"];
        EXPECT_EQ(explanation["figure"].get<double>(), 0.0);
        ASSERT_FALSE(explanation["limits"].empty());
        for (const nlohmann::json& limit : explanation["limits"]) {
            EXPECT_FALSE(limit["binding"].get<bool>()) << limit.dump();
            for (const char* side : {"up", "down"}) {
                const double rate = limit[side]["rate"].get<double>();
                EXPECT_TRUE(rate == 0.0 && !std::signbit(rate)) << limit.dump();
            }
        }
        for (const nlohmann::json& source : explanation["sources"])
            if (!source["rate"].is_null()) {
                EXPECT_EQ(source["rate"].get<double>(), 0.0) << source.dump();
            }
    });
    const Outcome text = RunCli(words);
    ASSERT_EQ(text.status, 0) << text.err;
    const std::string explained = text.out.substr(text.out.find("\nThe optimum: "));
    EXPECT_EQ(
        explained.rfind("\nThe optimum: the distance of MS to its target 0\nNo limit holds the blend:\n", 0),
        0u)
        << explained;
    EXPECT_NE(
        explained.find("  Pile 2026-43: each tonne forced in leaves the distance of MS to its target as "
                       "it is\n"),
        std::string::npos)
        << explained;
    const auto expectNoExponent = [](const std::string& read) {
        for (size_t at = read.find("e-"); at != std::string::npos; at = read.find("e-", at + 1))
            EXPECT_FALSE(at > 0 && std::isdigit(static_cast<unsigned char>(read[at - 1])))
                << "a number in exponent form: " << read;
    };
    expectNoExponent(explained);

    // Additives give as much as the blend needs: the tonnage rises without end, not up to the tonnes
    // the model stands in for that.
    const Outcome additives =
        RunCli({"optimize", "stockpiles", "--db", DbPath(), "--request",
                (cases / "additives-only-left" / "request.json").string(), "--explain"});
    EXPECT_NE(
        additives.out.find("  requested tonnage 250 t: each 1 t more leaves Fe2O3 as it is, without end;"),
        std::string::npos)
        << additives.out;

    // LSF maximized onto its maximum on demo blasts: a blast forced in is made up by the others at the
    // same LSF, which probing one tonne in used to give as a rate of 1e-8, the two solves' rounding.
    const fs::path blasts = folder / "blasts.json";
    WriteFile(blasts, R"({"mode": "Maximize", "element": "LSF", "tonnage": 8000,
        "constraints": [{"element": "CaO", "min": 40, "max": 46}, {"element": "LSF", "min": 0.8, "max": 1.1}],
        "blasts": ["B330-0201", "B330-0903", "B330-0704", "B345-0809", "B315-0703", "B345-0311", "B345-0207",
                   "B315-0204", "B345-0908"]})");
    const Outcome held =
        RunCli({"optimize", "blasts", "--db", DbPath(), "--request", blasts.string(), "--explain"});
    ASSERT_EQ(held.status, 0) << held.err;
    EXPECT_NE(held.out.find("\nThe optimum: LSF 1.1\n"), std::string::npos) << held.out;
    EXPECT_NE(held.out.find("  B315-0204: each tonne forced in leaves LSF as it is\n"), std::string::npos)
        << held.out;

    // The cost optimum: the tonnage line on Pile 2026-44 and the requested tonnage hold the blend at
    // about 1e-6 and 1e-7 per tonne.
    nlohmann::json request =
        nlohmann::json::parse(ReadFile(cases / "product-moduli-left-lsf" / "request.json"));
    const auto optimize = [&](const nlohmann::json& r) {
        const fs::path path = folder / "moved.json";
        WriteFile(path, r.dump());
        const Outcome run = RunCli(
            {"optimize", "stockpiles", "--db", DbPath(), "--request", path.string(), "--explain", "--json"});
        EXPECT_EQ(run.status, 0) << run.err;
        return nlohmann::json::parse(run.out);
    };
    const nlohmann::json at = optimize(request);
    const double figure = at["explanation"]["figure"].get<double>();
    EXPECT_NEAR(figure, at["composition"]["Cost Factor"].get<double>(), 1e-9);
    std::optional<double> lineRate, tonnageRate;
    for (const nlohmann::json& limit : at["explanation"]["limits"]) {
        if (limit.value("source", "") == "Pile 2026-44" && limit["bound"] == "min") {
            EXPECT_TRUE(limit["binding"].get<bool>());
            lineRate = limit["up"]["rate"].get<double>();
        }
        if (limit.contains("tonnage")) {
            EXPECT_TRUE(limit["binding"].get<bool>());
            tonnageRate = limit["up"]["rate"].get<double>();
        }
    }
    ASSERT_TRUE(lineRate && tonnageRate);
    EXPECT_GT(std::abs(*lineRate), 1e-7);
    EXPECT_GT(std::abs(*tonnageRate), 1e-8);
    nlohmann::json moved = request;
    moved["tonnageConstraints"][0]["min"] = 1100;
    EXPECT_NEAR(optimize(moved)["composition"]["Cost Factor"].get<double>() - figure, 100 * *lineRate,
                1e-2 * std::abs(100 * *lineRate));
    moved = request;
    moved["tonnage"] = 60100; // the cost per tonne bends with the tonnage: a short step
    EXPECT_NEAR(optimize(moved)["composition"]["Cost Factor"].get<double>() - figure, 100 * *tonnageRate,
                1e-2 * std::abs(100 * *tonnageRate));

    // In the text they read over round tonnes, as many as the limit holds for, in fixed digits.
    const fs::path costly = folder / "cost.json";
    WriteFile(costly, request.dump());
    const Outcome costText =
        RunCli({"optimize", "stockpiles", "--db", DbPath(), "--request", costly.string(), "--explain"});
    ASSERT_EQ(costText.status, 0) << costText.err;
    EXPECT_NE(
        costText.out.find("  Pile 2026-44 min 1000 t holds the blend: each 1000 t more raises Cost Factor "
                          "by 0.00126, up to 5000 t;"),
        std::string::npos)
        << costText.out;
    expectNoExponent(costText.out.substr(costText.out.find("\nThe optimum: ")));
}

} // namespace
} // namespace kalvera::cli::test
