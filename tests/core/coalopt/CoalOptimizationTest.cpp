/*
 * Runs the coal optimizer against a database and checks tonnages, mix composition, report text and
 * refusal messages, then the saving of a mix. A test adds coals, builds parameters with Request
 * and Constrain, and Run turns both into an OptimizeCoal call whose constraints travel as printed
 * lines. Figures are addressed by position in the coal element list, so the index checks in the
 * first test underpin the numbers used later, such as 16 for MS and 23 for Cost Factor. The saving
 * tests extend the same fixture and replace the user by queued answers.
 */
#include "database/DatabaseFixture.h"

#include "chemistry/DerivedElements.h"
#include "messages/MessageTable.h"
#include "messages/ScriptedUserInterface.h"
#include "optimize/OptimizationReport.h"
#include "optimize/coal/CoalOptimization.h"
#include "optimize/coal/CoalSave.h"
#include "project/ParameterRequests.h"

#include <gmock/gmock.h>

#include <map>

namespace kalvera::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Values by coal list label; what is not given is 0 (Cl is the table's).
using CoalFigures = std::map<std::string, double>;

class CoalOptimization : public ProjectDbTest {
protected:
    // Columns, placeholders and values grow together, one of each per label, so that the bound
    // values stay aligned with their columns. A label absent from the figures is bound as 0, which
    // is a known figure and not the missing marker -1.
    void AddCoal(const std::string& name, double quantity, const CoalFigures& figures, double cl = 0.07) {
        std::string columns = "[Name], [Quantity], [Cl]";
        std::string marks = "?, ?, ?";
        std::vector<Variant> values{Variant(name), Variant(quantity), Variant(cl)};
        for (const std::string& label : CoalElementLabels()) {
            const auto it = figures.find(label);
            // The list shows Cost Factor with a space while the table column has none.
            columns += ", " + QuoteName(label == "Cost Factor" ? "CostFactor" : label);
            marks += ", ?";
            values.emplace_back(it == figures.end() ? 0.0 : it->second);
        }
        db_.Execute("INSERT INTO [Coal] (" + columns + ") VALUES (" + marks + ")", values);
    }

    static CCoalOptParameters Request(OptimizationMode mode, const std::string& element, double tonnage,
                                      std::vector<std::string> coals) {
        CCoalOptParameters p;
        p.mode = CodeOf(mode);
        p.element = element;
        p.tonnage = tonnage;
        p.selected = std::move(coals);
        return p;
    }

    // The label must be one of the coal list, since the lookup result is dereferenced directly.
    // Slot c of set, min, max and label describes one constraint; a slot with set at 0 is left
    // out, as the message test shows by clearing it.
    static void Constrain(CCoalOptParameters& p, const std::string& label, double min, double max) {
        const size_t c = static_cast<size_t>(*FindCoalElementByLabel(label));
        p.set[c] = 1;
        p.min[c] = min;
        p.max[c] = max;
        p.label[c] = label;
    }

    CoalOptimizationRun Run(const CCoalOptParameters& p) {
        return OptimizeCoal(db_, RequestOf(p), LoadCoalConstraints(p).Lines());
    }
};

TEST_F(CoalOptimization, ListMapsTheAshChemistryOntoTheElements) {
    const std::vector<std::string> labels = CoalElementLabels();
    ASSERT_EQ(labels.size(), 25u);
    EXPECT_EQ(labels.front(), "BTU");
    EXPECT_EQ(labels[4], "Sulfur");
    EXPECT_EQ(labels[5], "SiO2");
    EXPECT_EQ(labels[16], "MS");
    EXPECT_EQ(labels[23], "Cost Factor");
    EXPECT_EQ(labels.back(), "C4AF");
    EXPECT_FALSE(FindCoalElementByLabel("Titration"));
    EXPECT_FALSE(FindCoalElementByLabel("Cl"));
}

TEST_F(CoalOptimization, MaximizeTonnageIgnoresTheTonnageAndHasNoModePhrase) {
    AddCoal("Low S", 100, {{"Sulfur", 0.5}, {"BTU", 7000}});
    AddCoal("High S", 100, {{"Sulfur", 2.0}, {"BTU", 6000}});
    // Titration is not a coal element and 20 t is far below the optimum of 150 t; neither stops
    // the run in this mode, and the element's label still heads the report.
    CCoalOptParameters p = Request(OptimizationMode::MaximizeTonnage, "Titration", 20, {"Low S", "High S"});
    Constrain(p, "Sulfur", 0, 1.0);
    const CoalOptimizationRun run = Run(p);
    ASSERT_TRUE(run.result.Succeeded()) << run.result.message->id;
    // (0.5 * 100 + 2 x) / (100 + x) <= 1 takes all of Low S and 50 t of High S.
    EXPECT_NEAR(run.result.tonnes[0], 100, 1e-3);
    EXPECT_NEAR(run.result.tonnes[1], 50, 1e-3);
    EXPECT_NEAR(run.composition[0], (7000 * 100 + 6000 * 50) / 150.0, 1e-2);
    EXPECT_THAT(run.report, HasSubstr("Coal Optimization Results\r\n\r\nTitration\r\n\r\n"));
    EXPECT_THAT(run.report, Not(HasSubstr("successfully")));
    EXPECT_THAT(run.report, HasSubstr("Optimized tonnage:     150.00\r\n"));
    EXPECT_THAT(run.report,
                HasSubstr("    100.00 tonnes of Coal  Low S (100.00% of Coal, 66.67% of mix)\r\n"));
}

// MS is a ratio of the ash oxides (SiO2 / (Al2O3 + Fe2O3)), never of Ash or Humidity.
TEST_F(CoalOptimization, MsIsConstrainedOnTheAshChemistry) {
    // The two coals have an MS of 50 / 25 = 2 and 30 / 25 = 1.2, on either side of the bounds, so
    // only a blend can meet them. Ash and Humidity differ widely between the coals, so reading
    // either by mistake would shift the result.
    AddCoal("Dear", 100,
            {{"SiO2", 50}, {"Al2O3", 20}, {"Fe2O3", 5}, {"Ash", 30}, {"Humidity", 1}, {"Cost Factor", 2}});
    AddCoal("Cheap", 100,
            {{"SiO2", 30}, {"Al2O3", 20}, {"Fe2O3", 5}, {"Ash", 1}, {"Humidity", 30}, {"Cost Factor", 1}});
    CCoalOptParameters p = Request(OptimizationMode::Minimize, "Cost Factor", 100, {"Dear", "Cheap"});
    Constrain(p, "MS", 1.5, 1.6);
    const CoalOptimizationRun run = Run(p);
    ASSERT_TRUE(run.result.Succeeded());
    // (50 a + 30 (100 - a)) / 2500 >= 1.5 needs a >= 37.5; the cost wants as little of Dear as that.
    EXPECT_NEAR(run.result.tonnes[0], 37.5, 1e-3);
    EXPECT_NEAR(run.result.tonnes[1], 62.5, 1e-3);
    EXPECT_NEAR(run.composition[16], 1.5, 1e-4);
    EXPECT_THAT(run.report, HasSubstr("successfully minimized Cost Factor\r\n\r\n"));
    EXPECT_THAT(run.report, HasSubstr("List of Constraints applied:\r\n1.50 <= MS <= 1.60\r\n\r\n\r\n"));
}

TEST_F(CoalOptimization, MixWeighsFiguresWithTheMissingRuleAndRecomputesTheRatios) {
    const std::vector<COAL> coals = [] {
        std::vector<COAL> c(3);
        // Coal i holds 10 + i in every figure, which makes each plain weighted mean (10 * 30 + 11
        // * 10) / 40 = 10.25.
        for (int i = 0; i < 3; ++i)
            c[static_cast<size_t>(i)].Values.fill(static_cast<float>(10 + i));
        c[1].Values[2] = -1.0f;  // Humidity of a coal taken
        c[2].Values[3] = -1.0f;  // Volatiles of a coal not taken
        c[0].Values[16] = 99.0f; // a stored MS is not weighed
        return c;
    }();
    const CoalMixValues mix = CoalMixComposition(coals, {30, 10, 0});
    EXPECT_NEAR(mix[0], (10 * 30 + 11 * 10) / 40.0, 1e-5);
    // A missing figure in a coal that contributes tonnes makes the mixed figure missing; the same
    // gap in the coal with 0 t has no effect on index 3.
    EXPECT_EQ(mix[2], -1.0);
    EXPECT_NEAR(mix[3], (10 * 30 + 11 * 10) / 40.0, 1e-5);
    EXPECT_NEAR(mix[23], (10 * 30 + 11 * 10) / 40.0, 1e-5);
    const double oxide = mix[5];
    // The oxides all mix to the same value, so index 5 can stand for each input. A weighed MS
    // would have been pulled up by the stored 99.
    EXPECT_NEAR(mix[16], ComputeMS(oxide, oxide, oxide), 1e-9);
    EXPECT_NEAR(mix[24], ComputeC4AF(oxide), 1e-9);
}

TEST_F(CoalOptimization, ReportPrintsTwentyFiveValuesEndingWithC4AF) {
    AddCoal("A", 100, {{"BTU", 7000}, {"SiO2", 50}, {"Al2O3", 25}, {"Fe2O3", 5}, {"CaO", 3}});
    AddCoal("B", 100, {{"BTU", 6000}, {"SiO2", 50}, {"Al2O3", 25}, {"Fe2O3", 5}, {"CaO", 3}});
    const CoalOptimizationRun run = Run(Request(OptimizationMode::Maximize, "BTU", 150, {"A", "B"}));
    ASSERT_TRUE(run.result.Succeeded());
    const std::string& r = run.report;
    EXPECT_THAT(r, HasSubstr("successfully maximized BTU\r\n\r\nList of Constraints applied:\r\nnone\r\n\r\n"
                             "Optimized Coal results\r\n\r\n"));
    // BTU is maximized by taking all 100 t of A and 50 t of B: (7000 * 100 + 6000 * 50) / 150 =
    // 6666.67.
    EXPECT_THAT(r, HasSubstr("\r\n        BTU    6666.67         Ash       0.00    Humidity       0.00"
                             "   Volatiles       0.00\r\n"));
    // Rows of four hold the first 24 values and close with Cost Factor, leaving C4AF alone on the
    // last row.
    EXPECT_THAT(r, HasSubstr("        NaEq       0.00 Cost Factor       0.00\r\n       C4AF"));
    EXPECT_TRUE(r.ends_with(Printf("%11.11s %10.2lf\r\n", "C4AF", run.composition[24])));
    EXPECT_THAT(r, Not(HasSubstr("Cl ")));
}

TEST_F(CoalOptimization, NamesDifferingByAnApostropheAreReadEachByItsOwn) {
    AddCoal("O'Neil", 10, {{"BTU", 1}});
    AddCoal("ONeil", 20, {{"BTU", 2}});
    // Records follow the order of the request, not of the table, and a name without a row yields
    // an empty record in its place.
    const std::vector<COAL> coals = ReadCoalSources(db_, {"ONeil", "O'Neil", "Gone"});
    ASSERT_EQ(coals.size(), 3u);
    EXPECT_EQ(coals[0].Quantity, 20);
    EXPECT_EQ(coals[1].Name, "O'Neil");
    EXPECT_EQ(coals[1].Values[0], 1.0f);
    EXPECT_EQ(coals[2].Name, "");
    EXPECT_EQ(coals[2].Quantity, 0);
}

TEST_F(CoalOptimization, MessagesInTheirOrder) {
    // Several faults are present at once: B lacks its Ash and its quantity, A its Sulfur. Removing
    // them one after another reveals the order of the checks.
    AddCoal("A", 100, {{"Ash", 10}, {"Sulfur", -1}});
    AddCoal("B", -1, {{"Ash", -1}, {"Sulfur", 1}});
    const auto message = [&](CCoalOptParameters p) {
        const CoalOptimizationRun run = Run(p);
        EXPECT_FALSE(run.result.Succeeded());
        return run.result.message ? run.result.message->id : 0;
    };
    EXPECT_EQ(message(Request(OptimizationMode::Maximize, "BTU", 10, {"A"})), msg::SelectTwoSources);

    // Constrained elements first, then the quantities, then the optimized element.
    CCoalOptParameters p = Request(OptimizationMode::Minimize, "Sulfur", 10, {"A", "B"});
    Constrain(p, "Ash", 0, 50);
    const CoalOptimizationRun first = Run(p);
    ASSERT_TRUE(first.result.message);
    EXPECT_EQ(first.result.message->id, msg::MissingValue);
    EXPECT_EQ(first.result.message->args, (MessageArgs{"B"}));
    // With no constraint left, Ash is no longer looked at and B's quantity of -1 comes up next.
    p.set.fill(0);
    const CoalOptimizationRun quantity = Run(p);
    EXPECT_EQ(quantity.result.message->args, (MessageArgs{"B"}));
    db_.Execute("UPDATE [Coal] SET [Quantity] = 100");
    const CoalOptimizationRun optimized = Run(p);
    EXPECT_EQ(optimized.result.message->args, (MessageArgs{"A"}));
    // More tonnes than the coals hold.
    EXPECT_EQ(message(Request(OptimizationMode::Maximize, "BTU", 500, {"A", "B"})), msg::Infeasible);
}

TEST_F(CoalOptimization, TargetRuleOnAddOnlyBeforeAnyRun) {
    ConstraintList list = CoalConstraintList();
    const ConstraintList::OptimizeSelection target{OptimizationMode::Target, FindCoalElementByLabel("Ash")};
    const ConstraintList::Edit refused = list.Add(FindCoalElementByLabel("Ash"), 1, 2, target);
    ASSERT_TRUE(refused.message);
    EXPECT_EQ(refused.message->id, msg::NoConstraintOnTarget);
    ASSERT_TRUE(list.Add(FindCoalElementByLabel("BTU"), 1, 2, target).changed);
    ASSERT_TRUE(list.Select(0));
    // Modify works on the selected line, hence the Select before it. It accepts the target element
    // that Add has just refused.
    const ConstraintList::Edit moved = list.Modify(FindCoalElementByLabel("Ash"), 1, 2, target);
    EXPECT_TRUE(moved.changed);
    EXPECT_FALSE(moved.message);
    EXPECT_EQ(list.Lines(), (std::vector<std::string>{"1.00 <= Ash <= 2.00"}));
}

class CoalSave : public CoalOptimization {
protected:
    void SetUp() override {
        CoalOptimization::SetUp();
        AddCoal("Fifty", 50, {{"BTU", 7000}});
        AddCoal("Other", 50, {{"BTU", 6000}});
    }
    // The prompt takes the name and the question takes the boolean, so a cancelled prompt, given
    // as nullopt, leaves the second answer unused.
    static ScriptedUserInterface Answering(std::optional<std::string> name, bool subtract) {
        ScriptedUserInterface ui;
        ui.promptValues.push_back(std::move(name));
        ui.answers.push_back(subtract);
        return ui;
    }
    static CoalSaveInput Taken(double fifty, double other) {
        CoalSaveInput input{{"Fifty", "Other"}, {fifty, other}, {}};
        // Each position gets its own value, 2.1 for Ash at 1 and 25.1 for C4AF at 24, so a figure
        // saved to the wrong column shows. BTU is then replaced by a number that single precision
        // can't hold exactly.
        for (int c = 0; c < kCoalElementCount; ++c)
            input.composition[static_cast<size_t>(c)] = 1.1 + c;
        input.composition[0] = 6543.21;
        return input;
    }
    double Quantity(const std::string& name) {
        return Number("SELECT [Quantity] FROM [Coal] WHERE [Name] = ?", {Variant(name)});
    }
    double Count(const std::string& name) {
        return Number("SELECT count(*) FROM [Coal] WHERE [Name] = ?", {Variant(name)});
    }
};

TEST_F(CoalSave, WritesTheMixAndReducesOrDeletesTheCoals) {
    ScriptedUserInterface ui = Answering("Mix", true);
    const CoalSaveResult result = SaveCoalMix(db_, ui, Taken(49.95, 49));
    EXPECT_EQ(ui.Ids(), (std::vector<int>{msg::CoalNamePrompt, msg::SubtractQuantities}));
    ASSERT_TRUE(result.saved);
    // Taking 49.95 of 50 t leaves 0.05 t and the row is deleted, whereas the 1 t left of the other
    // coal is kept.
    EXPECT_EQ(Count("Fifty"), 0);
    EXPECT_NEAR(Quantity("Other"), 1, 1e-9);

    EXPECT_NEAR(Quantity("Mix"), 98.95, 1e-9);
    // BTU keeps its double; the rest are single precision; Cl is the table's default.
    EXPECT_EQ(Number("SELECT [BTU] FROM [Coal] WHERE [Name] = 'Mix'"), 6543.21);
    EXPECT_EQ(Number("SELECT [Ash] FROM [Coal] WHERE [Name] = 'Mix'"), static_cast<double>(2.1f));
    EXPECT_EQ(Number("SELECT [C4AF] FROM [Coal] WHERE [Name] = 'Mix'"), static_cast<double>(25.1f));
    // The coals went in with 0.07, so 0 shows that Cl is not mixed from them.
    EXPECT_EQ(Number("SELECT [Cl] FROM [Coal] WHERE [Name] = 'Mix'"), 0);
}

TEST_F(CoalSave, NoKeepsTheCoalsCancelWritesNothingAndAShortCoalRefusesTheSave) {
    ScriptedUserInterface no = Answering("Kept", false);
    ASSERT_TRUE(SaveCoalMix(db_, no, Taken(10, 10)).saved);
    EXPECT_EQ(Quantity("Fifty"), 50);

    ScriptedUserInterface cancel = Answering(std::nullopt, true);
    EXPECT_FALSE(SaveCoalMix(db_, cancel, Taken(10, 10)).saved);
    EXPECT_EQ(cancel.Ids(), (std::vector<int>{msg::CoalNamePrompt}));

    ScriptedUserInterface twice = Answering("Twice", true);
    ASSERT_TRUE(SaveCoalMix(db_, twice, Taken(30, 0)).saved);
    ScriptedUserInterface again = Answering("Twice", true);
    // The first save left 50 - 30 = 20 t, less than the 30 t asked for again. The refusal must
    // leave no trace: no second row and still 20 t.
    const CoalSaveResult refused = SaveCoalMix(db_, again, Taken(30, 0));
    EXPECT_TRUE(refused.refused);
    EXPECT_FALSE(refused.saved);
    EXPECT_EQ(Count("Twice"), 1);
    EXPECT_NEAR(Quantity("Fifty"), 20, 1e-9);
    EXPECT_EQ(again.Ids().back(), msg::SourceHoldsLess);
}

} // namespace
} // namespace kalvera::test
