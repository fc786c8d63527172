/*
 * Runs the stockpile optimizer on databases small enough to work out the best mix by hand, and
 * checks the tonnes, messages and report text. A test adds its sources, builds parameters with
 * Request, adds limits with Constrain and calls Run, which hands the optimizer the constraint
 * lines stored in those parameters. Results are indexed by source in selection order, stockpiles
 * first and additives after them. Further tests cover reading tonnage lines, the running total and
 * the format of list entries.
 */
#include "StockpileFixture.h"

#include "optimize/ElementConstraints.h"
#include "optimize/Explanation.h"
#include "optimize/TonnageConstraintList.h"
#include "project/ParameterRequests.h"

#include <cmath>

namespace kalvera {
namespace {

using testing::StockpileDatabase;

class StockpileOptimization : public StockpileDatabase {
protected:
    CSTKOptParameters Request(OptimizationMode mode, const char* element, double tonnage,
                              std::vector<std::string> stockpiles, std::vector<std::string> additives = {}) {
        CSTKOptParameters p;
        p.mode = CodeOf(mode);
        p.element = element;
        p.tonnage = tonnage;
        p.selectedStockpiles = std::move(stockpiles);
        p.selectedAdditives = std::move(additives);
        return p;
    }
    // Adds a constraint line with the dialog's rules and keeps the list's lines for the report.
    void Constrain(CSTKOptParameters& p, int element, double min, double max, StockpileGroup group) {
        // Starting from the lines already in p makes repeated calls add up: a second call keeps
        // the first constraint.
        list_ = LoadStockpileConstraints(p);
        ASSERT_TRUE(list_
                        .Add(element, min, max, {OptimizationMode::Maximize, std::nullopt, false},
                             static_cast<int>(group))
                        .changed);
        // Run loads its constraints from p and not from list_, so without this step the new line
        // would have no effect.
        StoreStockpileConstraints(list_, p);
    }
    StockpileOptimizationRun Run(const CSTKOptParameters& p) {
        return OptimizeStockpiles(db, RequestOf(p), LoadStockpileConstraints(p).Lines());
    }

    ConstraintList list_ = StockpileConstraintList();
};

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST_F(StockpileOptimization, ProductAndLeftConstraintOnOneElementAreBothListedAndApplied) {
    AddStockpile("A", 1000, 10);
    AddStockpile("B", 1000, 20);
    CSTKOptParameters p = Request(OptimizationMode::Maximize, "SiO2", 1000, Entries({"A", "B"}));
    Constrain(p, SiO2, 0, 16, StockpileGroup::Product);

    // The product limit alone: 600 t of B give SiO2 16.
    StockpileOptimizationRun run = Run(p);
    ASSERT_TRUE(run.result.Succeeded()) << run.result.message->id;
    // 400 t of A and 600 t of B give (400 * 10 + 600 * 20) / 1000 = 16, just on the limit.
    EXPECT_NEAR(run.result.tonnes[1], 600, 1e-6);

    // What stays must keep SiO2 >= 14.5: (10 (1000 - a) + 20 (1000 - b)) / 1000 >= 14.5 holds b to 550.
    Constrain(p, SiO2, 14.5, 100, StockpileGroup::Left);
    run = Run(p);
    ASSERT_TRUE(run.result.Succeeded()) << run.result.message->id;
    EXPECT_NEAR(run.result.tonnes[0], 450, 1e-6);
    // The left limit now decides: 550 t of A and 450 t of B stay, (5500 + 9000) / 1000 = 14.5. The
    // product has SiO2 15.5, so its limit of 16 no longer holds anything back.
    EXPECT_NEAR(run.result.tonnes[1], 550, 1e-6);
    EXPECT_TRUE(Contains(run.report, "0.00 <= SiO2 <= 16.00 (in Product)\r\n14.50 <= SiO2 <= 100.00 (Left in "
                                     "stockpiles)\r\n\r\n\r\nOptimized stockpile results"))
        << run.report;
    EXPECT_TRUE(
        Contains(run.report, "    450.00 tonnes of Stockpile  A (45.00% of stockpile, 45.00% of mix) \r\n"));
    EXPECT_TRUE(Contains(run.report, "Material left in Stockpiles\r\n\r\n    550.00 tonnes of stockpile A\r\n"
                                     "    450.00 tonnes of stockpile B\r\n\r\n"
                                     "Tonnage left in stockpiles:    1000.00\r\n"))
        << run.report;
    // The left composition: SiO2 14.50, after the product block and its "Cl" line.
    const size_t left = run.report.find("Tonnage left in stockpiles");
    // The search starts at the left block because the product block prints an SiO2 value of its
    // own.
    EXPECT_TRUE(Contains(run.report.substr(left), "       SiO2      14.50")) << run.report;
}

TEST_F(StockpileOptimization, LeftConstraintWithOnlyAdditivesConstrainsNothing) {
    AddAdditive("Sand", Values(90));
    AddAdditive("Iron ore", Values(8));
    CSTKOptParameters p = Request(OptimizationMode::Minimize, "SiO2", 100, {}, Entries({"Sand", "Iron ore"}));
    Constrain(p, SiO2, 50, 60, StockpileGroup::Left);
    const StockpileOptimizationRun run = Run(p);
    ASSERT_TRUE(run.result.Succeeded());
    // All 100 t come from Iron ore, whose SiO2 of 8 lies far outside 50 to 60. The run still
    // succeeds, so the left line limits neither the mix nor the additives.
    EXPECT_NEAR(run.result.tonnes[1], 100, 1e-6);
    // Additives count against 1e9 t.
    EXPECT_TRUE(Contains(run.report,
                         "    100.00 tonnes of Additive Iron ore (0.00% of stockpile, 100.00% of mix) \r\n"));
    EXPECT_TRUE(Contains(run.report, "Material left in Stockpiles\r\n\r\n\r\n"
                                     "No stockpile material selected in this optimization\r\n"));
    EXPECT_FALSE(Contains(run.report, "Tonnage left"));
    EXPECT_TRUE(run.report.ends_with("No stockpile material selected in this optimization\r\n"));
}

// An additive's 1e9 t stand for no limit: the explanation lists the stockpile's tonnes, never the
// additive's.
TEST_F(StockpileOptimization, AnAdditiveIsNoLimitOfTheExplanation) {
    AddStockpile("A", 1000, 10);
    AddAdditive("Sand", Values(90));
    // A has the lower SiO2 and holds more than the 500 t asked for, so the mix can do without
    // Sand.
    CSTKOptParameters p = Request(OptimizationMode::Minimize, "SiO2", 500, Entries({"A"}), Entries({"Sand"}));
    const StockpileOptimizationRun run = Run(p);
    ASSERT_TRUE(run.result.Succeeded());
    ASSERT_TRUE(run.input);
    EXPECT_FALSE(run.input->sources[0].unlimited);
    EXPECT_TRUE(run.input->sources[1].unlimited);
    const Explanation explanation = Explain(run.Outcome());
    ASSERT_TRUE(explanation.optimal);
    int onA = 0;
    for (const ExplainedLimit& limit : explanation.limits) {
        EXPECT_NE(limit.source, 1) << "the additive is listed as a limit";
        onA += limit.source == 0 ? 1 : 0;
    }
    EXPECT_EQ(onA, 1); // A's tonnes
}

TEST_F(StockpileOptimization, TonnageLinesNarrowTheBoundsOfTheirStockpile) {
    AddStockpile("A", 1000, 10);
    AddStockpile("Small", 300, 20);
    // Gone is selected but was not added to the database, and the line for B names a stockpile
    // that is not selected. A has two lines, 100 to 500 and 200 to 800, of which the higher
    // minimum and the lower maximum apply: 200 to 500.
    const std::vector<STK> read = ReadStockpileSources(
        db, Entries({"A", "Small", "Gone"}), {},
        TonnageLinesOf({"100.00<=A<=500.00", "200.00<=A<=800.00", "0.00<=Small<=900.00", "1.00<=B<=2.00"}));
    // The vanished stockpile keeps its slot, so positions in the result still match the selected
    // entries.
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[0].minTonnage, 200);
    EXPECT_EQ(read[0].maxTonnage, 500);
    EXPECT_EQ(read[1].maxTonnage, 300); // cut to the quantity
    EXPECT_EQ(read[2], STK{});          // gone since it was selected

    // Maximize SiO2 takes all of Small and the minimum of A.
    CSTKOptParameters p = Request(OptimizationMode::Maximize, "SiO2", 500, Entries({"A", "Small"}));
    p.tonnageConstraints = {"100.00<=A<=500.00", "200.00<=A<=800.00"};
    StockpileOptimizationRun run = Run(p);
    ASSERT_TRUE(run.result.Succeeded());
    // Small's 300 t and A's minimum of 200 t add up to exactly the 500 t requested.
    EXPECT_NEAR(run.result.tonnes[0], 200, 1e-6);
    EXPECT_NEAR(run.result.tonnes[1], 300, 1e-6);

    // A minimum above the quantity cannot be met.
    p.tonnageConstraints = {FormatTonnageLine(350, "Small", 400)};
    // Small holds 300 t, so its maximum is cut to 300, below the minimum of 350. No tonnage fits
    // both, and the run ends with a message and no report.
    run = Run(p);
    EXPECT_EQ(run.result.message, (ModelMessage{msg::Infeasible, {}}));
    EXPECT_TRUE(run.report.empty());
}

// Each source lacks a different element, A its MgO and Iron ore its Cl, so the name in the message
// tells which constraint was checked first.
TEST_F(StockpileOptimization, MissingValuesAreFoundProductSlotsFirstThenLeftSlots) {
    Composition noCl = Values(10);
    noCl[Cl] = kMissing;
    Composition noMgO = Values(12);
    noMgO[MgO] = kMissing;
    AddStockpile("A", 1000, noMgO);
    AddAdditive("Iron ore", noCl);
    CSTKOptParameters p =
        Request(OptimizationMode::Maximize, "SiO2", 100, Entries({"A"}), Entries({"Iron ore"}));

    // An additive's -1 stops a left constraint, although additives play no part in the left rows.
    Constrain(p, Cl, 0, 1, StockpileGroup::Left);
    EXPECT_EQ(Run(p).result.message, (ModelMessage{msg::MissingValue, {"Iron ore"}}));
    // A product slot is checked before any left slot, whatever the elements.
    Constrain(p, MgO, 0, 5, StockpileGroup::Product);
    // Both lines are now in p and the left one was added first, yet A is reported. The group
    // decides the order of checking, not the order of adding.
    EXPECT_EQ(Run(p).result.message, (ModelMessage{msg::MissingValue, {"A"}}));
    // With fewer than two sources nothing is read.
    p.selectedAdditives.clear();
    // A is the only source left and still lacks MgO, but the count of sources is checked first.
    EXPECT_EQ(Run(p).result.message, (ModelMessage{msg::SelectTwoSources, {}}));
}

TEST_F(StockpileOptimization, AnEmptiedStockpileIsListedAndItsMissingValueReachesTheLeftComposition) {
    Composition noCl = Values(20);
    noCl[Cl] = kMissing;
    AddStockpile("O'Brien", 100, noCl);
    AddStockpile("B", 1000, 10);
    CSTKOptParameters p = Request(OptimizationMode::Maximize, "SiO2", 300, Entries({"O'Brien", "B"}));
    // No constraint names Cl, so the missing value does not stop the run as it does in the test
    // above. Maximizing SiO2 takes all 100 t of O'Brien and fills up with 200 t of B, which makes
    // O'Brien 33.33% of the mix.
    const StockpileOptimizationRun run = Run(p);
    ASSERT_TRUE(run.result.Succeeded());
    EXPECT_TRUE(Contains(
        run.report, "    100.00 tonnes of Stockpile  O'Brien (100.00% of stockpile, 33.33% of mix) \r\n"));
    EXPECT_TRUE(Contains(run.report, "      0.00 tonnes of stockpile O'Brien\r\n"));
    // Product and left both take Cl -1 from the emptied stockpile; B's 0.01 never shows.
    EXPECT_TRUE(run.report.ends_with("          Cl      -1.00\r\n")) << run.report;
    EXPECT_EQ(run.result.blend.values[Cl], -1.0);
}

TEST_F(StockpileOptimization, NothingLeftMakesTheLeftCompositionMissing) {
    AddStockpile("A", 100, 10);
    AddStockpile("B", 100, 20);
    // 200 t is all that both stockpiles hold together, so the left tonnage is zero and there is
    // nothing to average.
    CSTKOptParameters p = Request(OptimizationMode::Maximize, "SiO2", 200, Entries({"A", "B"}));
    const StockpileOptimizationRun run = Run(p);
    ASSERT_TRUE(run.result.Succeeded());
    // If the heading is absent, find returns npos and substr throws, so this line also checks the
    // zero tonnage text.
    const std::string left = run.report.substr(run.report.find("Tonnage left in stockpiles:       0.00\r\n"));
    EXPECT_TRUE(Contains(left, "  Titration      -1.00        SiO2      -1.00")) << left;
    EXPECT_TRUE(Contains(left, "         Cl      -1.00\r\n")) << left;
}

TEST_F(StockpileOptimization, RunningTotalSumsEveryRecordOfTheSelectedStockpilesOnly) {
    AddStockpile("It's", 100, 10);
    AddStockpile("It's", 300, 20);
    AddStockpile("Other", 1000, 30);
    EXPECT_EQ(StockpileRunningTotalText(db, {}), "");
    // Both records named It's count, weighted by quantity: (100 * 10 + 300 * 20) / 400 = 17.5. The
    // 1000 t of Other would show in the quantity and in SiO2 if they were included.
    const std::string text = StockpileRunningTotalText(db, Entries({"It's"}));
    EXPECT_TRUE(text.starts_with("Quantity 400.00; Titration 80.00; SiO2 17.50; Al2O3 3.00; Fe2O3 2.00;"))
        << text;
}

TEST(StockpileListEntry, HoldsTheNameUnchanged) {
    // The apostrophe is not doubled as an SQL literal would need, and NameOfListEntry still finds
    // the whole name between the outer quotes.
    EXPECT_EQ(StockpileListEntry("O'Brien"), "[Name]='O'Brien'");
    EXPECT_EQ(NameOfListEntry("[Name]='O'Brien'"), "O'Brien");
    EXPECT_EQ(NameOfListEntry("[Name]=''"), "");
    // Text without the [Name]='...' form comes back as it is.
    EXPECT_EQ(NameOfListEntry("plain"), "plain");
}

} // namespace
} // namespace kalvera
