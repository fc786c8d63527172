/*
 * Exercises the editable list of element limits behind the optimization dialogs, together with the
 * text format of its lines. Each edit takes the current optimize selection, because a limit on the
 * targeted element can be refused, and reports whether it changed anything plus an optional
 * message. The tests compare the displayed lines with the stored constraints after edits, since
 * both must move together. Remove and Modify act on the selected line, so a selection has to be
 * made first, by Select, by Load or by an Add in a list that selects what it adds. The later tests
 * split the list into groups, where an element can hold one limit in each.
 */
#include "optimize/ConstraintList.h"
#include "optimize/blast/COptimizationParameters.h"

#include <gtest/gtest.h>

namespace kalvera {
namespace {

using Optimize = ConstraintList::OptimizeSelection;

// Both selections name SiO2, so a different outcome between them comes from the mode alone.
const Optimize kMinimizeSiO2{OptimizationMode::Minimize, SiO2};
const Optimize kTargetSiO2{OptimizationMode::Target, SiO2};

TEST(ConstraintLine, FormatAndParseBackTheLabel) {
    struct Case {
        double min, max;
        const char* label;
        const char* line;
    };
    // Bounds print with two decimals, so 0.126 shows as 0.13. The line is therefore not a lossless
    // copy of the bounds. "Cost Factor" shows that a label may contain a space and still parse
    // back whole.
    for (const Case& c : {Case{12, 14, "SiO2", "12.00 <= SiO2 <= 14.00"},
                          Case{-1, 0.126, "Cost Factor", "-1.00 <= Cost Factor <= 0.13"},
                          Case{0.9, 1.05, "LSF", "0.90 <= LSF <= 1.05"}}) {
        EXPECT_EQ(FormatConstraintLine(c.min, c.label, c.max), c.line);
        EXPECT_EQ(ParseConstraintLabel(c.line), c.label) << c.line;
    }
}

TEST(ConstraintLine, LinesWithoutTheMarkersDoNotParse) {
    for (const char* line : {"", "12.00 SiO2 14.00", "12.00 <= SiO2", "12.00 => SiO2 =>", "=<"})
        EXPECT_EQ(ParseConstraintLabel(line), std::nullopt) << line;
    // The label is cut by position only: a line not in the list format yields whatever lies there.
    EXPECT_EQ(ParseConstraintLabel("x= MgO <"), "MgO");
}

TEST(ConstraintListEditing, AddAppendsInOrderAndRefusesDuplicates) {
    ConstraintList list;
    EXPECT_TRUE(list.Add(LSF, 0.9, 1.0, kMinimizeSiO2).changed);
    EXPECT_TRUE(list.Add(SiO2, 12, 14, kMinimizeSiO2).changed);
    // LSF stays first because it was added first, although Load would list SiO2 before it.
    EXPECT_EQ(list.Lines(), (std::vector<std::string>{"0.90 <= LSF <= 1.00", "12.00 <= SiO2 <= 14.00"}));
    EXPECT_TRUE(list.Constraints().IsSet(SiO2));
    EXPECT_EQ(list.Constraints().label[SiO2], "SiO2");
    EXPECT_EQ(list.Constraints().min[SiO2], 12);

    // Other bounds do not make it a different constraint: the element alone decides. The refusal
    // must leave the stored 12 to 14 as it was.
    const ConstraintList::Edit duplicate = list.Add(SiO2, 1, 2, kMinimizeSiO2);
    EXPECT_FALSE(duplicate.changed);
    EXPECT_EQ(duplicate.message, (ModelMessage{msg::ConstraintAlreadySet, {}}));
    EXPECT_EQ(list.Lines().size(), 2u);
    EXPECT_EQ(list.Constraints().max[SiO2], 14);

    // No element chosen is a silent no-op. Callers can tell it from a refusal by the absent
    // message.
    const ConstraintList::Edit none = list.Add(std::nullopt, 1, 2, kMinimizeSiO2);
    EXPECT_FALSE(none.changed);
    EXPECT_FALSE(none.message);
}

TEST(ConstraintListEditing, AddOnTheOptimizedElementIsRefusedOnlyInTargetMode) {
    ConstraintList list;
    // A refused Add must leave no trace, neither a line nor a set constraint.
    EXPECT_EQ(list.Add(SiO2, 12, 14, kTargetSiO2).message, (ModelMessage{msg::NoConstraintOnTarget, {}}));
    EXPECT_TRUE(list.Lines().empty());
    EXPECT_FALSE(list.Constraints().IsSet(SiO2));
    // Another element in Target mode, and the same element in Minimize, are fine.
    EXPECT_TRUE(list.Add(CaO, 40, 50, kTargetSiO2).changed);
    EXPECT_TRUE(list.Add(SiO2, 12, 14, kMinimizeSiO2).changed);
}

TEST(ConstraintListEditing, LoadListsInElementOrderAndSelectsTheFirstLine) {
    ElementConstraints stored;
    // Filled with LSF before Al2O3 to show that Load goes by element order, not by the order in
    // which the slots were set.
    stored.set[LSF] = 1, stored.min[LSF] = 0.9, stored.max[LSF] = 1.0, stored.label[LSF] = "LSF";
    stored.set[Al2O3] = 1, stored.min[Al2O3] = 3, stored.max[Al2O3] = 4, stored.label[Al2O3] = "Al2O3";
    ConstraintList list;
    EXPECT_EQ(list.Load(stored), (ConstraintList::View{Al2O3, 3, 4}));
    EXPECT_EQ(list.Lines(), (std::vector<std::string>{"3.00 <= Al2O3 <= 4.00", "0.90 <= LSF <= 1.00"}));
    EXPECT_EQ(list.SelectedLine(), 0);
    EXPECT_EQ(list.Select(1), (ConstraintList::View{LSF, 0.9, 1.0}));
    EXPECT_EQ(list.Select(2), std::nullopt);
    EXPECT_EQ(list.SelectedLine(), std::nullopt);

    ConstraintList empty;
    // An empty list still returns a view, with everything zero, whereas Select returns nullopt.
    // Only SelectedLine tells whether a line is really selected.
    EXPECT_EQ(empty.Load(ElementConstraints{}), (ConstraintList::View{0, 0, 0}));
    EXPECT_EQ(empty.SelectedLine(), std::nullopt);
}

TEST(ConstraintListEditing, RemoveClearsTheSelectedLinesElement) {
    ConstraintList list;
    // With default options Add does not select the new line, which is why the first Remove below
    // has nothing to act on.
    list.Add(SiO2, 12, 14, kMinimizeSiO2);
    list.Add(CaO, 40, 50, kMinimizeSiO2);
    EXPECT_FALSE(list.Remove().changed); // nothing selected
    list.Select(0);
    EXPECT_TRUE(list.Remove().changed);
    EXPECT_EQ(list.Lines(), (std::vector<std::string>{"40.00 <= CaO <= 50.00"}));
    EXPECT_FALSE(list.Constraints().IsSet(SiO2));
    EXPECT_TRUE(list.Constraints().IsSet(CaO));
    // CaO has moved up to index 0, the index just removed. Clearing the selection keeps a repeated
    // Remove from deleting it unasked.
    EXPECT_EQ(list.SelectedLine(), std::nullopt);
    // The element can be added again.
    EXPECT_TRUE(list.Add(SiO2, 1, 2, kMinimizeSiO2).changed);
}

TEST(ConstraintListEditing, ModifyReplacesTheSelectedLineInPlace) {
    ConstraintList list;
    list.Add(SiO2, 12, 14, kMinimizeSiO2);
    list.Add(CaO, 40, 50, kMinimizeSiO2);
    list.Add(MgO, 1, 2, kMinimizeSiO2);
    EXPECT_FALSE(list.Modify(Fe2O3, 1, 2, kMinimizeSiO2).changed); // no selected line

    list.Select(1);
    // The selected line's own element must not count as a duplicate, or its bounds could never be
    // edited.
    EXPECT_TRUE(list.Modify(CaO, 42, 48, kMinimizeSiO2).changed); // same element, new bounds
    EXPECT_EQ(list.Lines()[1], "42.00 <= CaO <= 48.00");

    EXPECT_EQ(list.Modify(SiO2, 0, 1, kMinimizeSiO2).message, (ModelMessage{msg::ConstraintAlreadySet, {}}));
    EXPECT_EQ(list.Lines()[1], "42.00 <= CaO <= 48.00");

    // The line keeps position 1, while the stored constraint moves: CaO's slot is cleared and
    // Fe2O3's is set.
    EXPECT_TRUE(list.Modify(Fe2O3, 2, 3, kMinimizeSiO2).changed); // onto a free element
    EXPECT_EQ(list.Lines(), (std::vector<std::string>{"12.00 <= SiO2 <= 14.00", "2.00 <= Fe2O3 <= 3.00",
                                                      "1.00 <= MgO <= 2.00"}));
    EXPECT_FALSE(list.Constraints().IsSet(CaO));
    EXPECT_TRUE(list.Constraints().IsSet(Fe2O3));
    EXPECT_FALSE(list.Modify(std::nullopt, 2, 3, kMinimizeSiO2).changed);
}

TEST(ConstraintListEditing, ModifyOntoTheTargetedElementDependsOnTheDialog) {
    const Optimize targetCaO{OptimizationMode::Target, CaO};
    ConstraintList blastOrCoal;
    blastOrCoal.Add(SiO2, 12, 14, targetCaO);
    blastOrCoal.Select(0);
    // By default the target rule guards Add only, so Modify can put a limit on the targeted
    // element.
    EXPECT_TRUE(blastOrCoal.Modify(CaO, 40, 50, targetCaO).changed);
    EXPECT_EQ(blastOrCoal.Lines(), (std::vector<std::string>{"40.00 <= CaO <= 50.00"}));

    ConstraintList::Options refuseModify;
    refuseModify.refuseModifyOnTargetElement = true;
    ConstraintList stockpileOrClinker(refuseModify);
    stockpileOrClinker.Add(SiO2, 12, 14, targetCaO);
    stockpileOrClinker.Select(0);
    // With the option on, Modify refuses as Add does, and the selected SiO2 constraint stays in
    // both the lines and the stored data.
    EXPECT_EQ(stockpileOrClinker.Modify(CaO, 40, 50, targetCaO).message,
              (ModelMessage{msg::NoConstraintOnTarget, {}}));
    EXPECT_EQ(stockpileOrClinker.Lines(), (std::vector<std::string>{"12.00 <= SiO2 <= 14.00"}));
    EXPECT_TRUE(stockpileOrClinker.Constraints().IsSet(SiO2));
    // Outside Target mode the option does not refuse.
    EXPECT_TRUE(stockpileOrClinker.Modify(CaO, 40, 50, {OptimizationMode::Maximize, CaO}).changed);
}

TEST(ConstraintListEditing, ConstraintsRoundTripThroughTheParameterObject) {
    ConstraintList list;
    list.Add(Cl, 0, 0.1, kMinimizeSiO2);
    COptimizationParameters parameters;
    StoreConstraints(list.Constraints(), parameters);
    EXPECT_EQ(parameters.set[Cl], 1);
    EXPECT_EQ(parameters.label[Cl], "Cl");
    EXPECT_EQ(parameters.max[Cl], 0.1);
    // Comparing the whole object also covers the elements that were never set, not just Cl.
    EXPECT_EQ(ConstraintsOf(parameters), list.Constraints());
}

} // namespace
} // namespace kalvera

namespace kalvera {
namespace {

// Builds a two-group list. A group's index is its position in options.groups: 0 for the product, 1
// for what is left. The text is appended to the group's lines, and the flag says whether the
// target rule applies to that group.
ConstraintList GroupedList() {
    ConstraintList::Options options;
    options.refuseModifyOnTargetElement = true;
    options.selectAdded = true;
    options.groups = {{" (in Product)", true}, {" (Left in stockpiles)", false}};
    return ConstraintList(options);
}

TEST(GroupedConstraintList, OneElementCarriesOneConstraintPerGroup) {
    ConstraintList list = GroupedList();
    const ConstraintList::OptimizeSelection maximizeCaO{OptimizationMode::Maximize, CaO};
    EXPECT_TRUE(list.Add(LSF, 0.9, 1.0, maximizeCaO, 0).changed);
    EXPECT_EQ(list.SelectedLine(), 0);
    // A slot is the pair of element and group, so LSF in group 1 does not clash with LSF in group
    // 0. Repeating the same pair below does.
    EXPECT_TRUE(list.Add(LSF, 0.8, 1.1, maximizeCaO, 1).changed);
    EXPECT_EQ(list.SelectedLine(), 1);
    EXPECT_EQ(list.Add(LSF, 0, 1, maximizeCaO, 1).message, (ModelMessage{msg::ConstraintAlreadySet, {}}));
    EXPECT_EQ(list.Lines(), (std::vector<std::string>{"0.90 <= LSF <= 1.00 (in Product)",
                                                      "0.80 <= LSF <= 1.10 (Left in stockpiles)"}));
    EXPECT_EQ(list.Select(1), (ConstraintList::View{LSF, 0.8, 1.1, 1}));
    // The check looks in the given group: LSF has a limit there and is reported, SiO2 has none and
    // passes.
    EXPECT_EQ(list.CheckOptimizedElement(LSF, 1), (ModelMessage{msg::ConstraintAlreadySet, {}}));
    EXPECT_EQ(list.CheckOptimizedElement(SiO2, 1), std::nullopt);

    // Modify moves the selected left constraint onto the product slot of another element.
    EXPECT_TRUE(list.Modify(SiO2, 12, 14, maximizeCaO, 0).changed);
    EXPECT_FALSE(list.Constraints(1).IsSet(LSF));
    EXPECT_TRUE(list.Constraints(0).IsSet(SiO2));
    EXPECT_EQ(list.Lines()[1], "12.00 <= SiO2 <= 14.00 (in Product)");
    // Onto a slot that holds another constraint: refused, nothing changed.
    EXPECT_EQ(list.Modify(LSF, 0, 1, maximizeCaO, 0).message, (ModelMessage{msg::ConstraintAlreadySet, {}}));
    EXPECT_EQ(list.Lines()[1], "12.00 <= SiO2 <= 14.00 (in Product)");

    // Reloading lists the product group first, then the left group, each in element order.
    ConstraintList reloaded = GroupedList();
    // One constraint set per group, in group order. The left set is empty by now, so both lines
    // belong to the product, and SiO2 comes before LSF although LSF was added first.
    reloaded.Load({list.Constraints(0), list.Constraints(1)});
    EXPECT_EQ(reloaded.Lines(), (std::vector<std::string>{"12.00 <= SiO2 <= 14.00 (in Product)",
                                                          "0.90 <= LSF <= 1.00 (in Product)"}));
}

TEST(GroupedConstraintList, TargetRuleOnlyForTheProductGroupAndWhenSwitchedOn) {
    struct Case {
        int group;
        bool ruleOn;
        bool refused;
    };
    for (const Case& c : {Case{0, true, true}, Case{0, false, false}, Case{1, true, false}}) {
        ConstraintList list = GroupedList();
        // The third field switches the target rule on or off for this selection. A refusal needs
        // it on, Target mode, and a group whose flag is set.
        ConstraintList::OptimizeSelection target{OptimizationMode::Target, SiO2, c.ruleOn};
        const ConstraintList::Edit added = list.Add(SiO2, 12, 14, target, c.group);
        EXPECT_EQ(added.changed, !c.refused) << c.group << c.ruleOn;
        // Modify applies the same rule.
        ConstraintList modified = GroupedList();
        // Maximize lets this Add through in either group, and selectAdded selects the new line, so
        // Modify can follow without a Select.
        modified.Add(CaO, 40, 50, {OptimizationMode::Maximize, CaO}, c.group);
        EXPECT_EQ(modified.Modify(SiO2, 1, 2, target, c.group).message.has_value(), c.refused);
    }
}

} // namespace
} // namespace kalvera
