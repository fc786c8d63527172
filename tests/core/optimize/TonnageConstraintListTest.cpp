#include "optimize/TonnageConstraintList.h"

#include <gtest/gtest.h>

namespace kalvera {
namespace {

using Lines = std::vector<std::string>;

TEST(TonnageLine, FormatAndParseBack) {
    struct Case {
        double min, max;
        const char* name;
        const char* line;
    };
    for (const Case& c : {Case{100, 500, "Pile 2026-41", "100.00<=Pile 2026-41<=500.00"},
                          Case{0, 1e9, "O'Brien", "0.00<=O'Brien<=1000000000.00"},
                          Case{-5.5, 0.126, "a<b", "-5.50<=a<b<=0.13"}}) {
        EXPECT_EQ(FormatTonnageLine(c.min, c.name, c.max), c.line);
        const std::optional<TonnageLine> parsed = ParseTonnageLine(c.line);
        ASSERT_TRUE(parsed) << c.line;
        EXPECT_EQ(parsed->name, c.name);
        EXPECT_DOUBLE_EQ(parsed->min, std::stod(std::string(c.line)));
    }
    EXPECT_EQ(ParseTonnageLine("100.00 Pile 500.00"), std::nullopt);
    EXPECT_EQ(ParseTonnageLine("100.00<=Pile"), std::nullopt);
}

TEST(TonnageConstraintListEditing, AddModifyRemoveKeepTheStoredLinesByText) {
    TonnageConstraintList list({"A", "B"});
    EXPECT_EQ(list.Load({}), (TonnageConstraintList::View{0, 0, 0}));
    EXPECT_FALSE(list.Add(std::nullopt, 1, 2));
    EXPECT_FALSE(list.Modify(0, 1, 2)); // nothing selected
    EXPECT_TRUE(list.Add(0, 100, 500));
    EXPECT_TRUE(list.Add(1, 10, 20));
    EXPECT_TRUE(list.Add(0, 100, 500)); // no duplicate check
    EXPECT_EQ(list.Lines(), (Lines{"100.00<=A<=500.00", "10.00<=B<=20.00", "100.00<=A<=500.00"}));

    // The third line shown is changed, but the first stored line of that text.
    ASSERT_TRUE(list.Select(2));
    EXPECT_TRUE(list.Modify(1, 1, 2));
    EXPECT_EQ(list.Lines(), (Lines{"100.00<=A<=500.00", "10.00<=B<=20.00", "1.00<=B<=2.00"}));
    EXPECT_EQ(list.StoredLines(), (Lines{"1.00<=B<=2.00", "10.00<=B<=20.00", "100.00<=A<=500.00"}));

    list.Select(0);
    EXPECT_TRUE(list.Remove());
    EXPECT_EQ(list.Lines(), (Lines{"10.00<=B<=20.00", "1.00<=B<=2.00"}));
    EXPECT_EQ(list.StoredLines(), (Lines{"1.00<=B<=2.00", "10.00<=B<=20.00"}));
    EXPECT_FALSE(list.Remove()); // the selection went with the line
}

TEST(TonnageConstraintListEditing, LoadSelectsTheFirstLineAndAnUnlistedStockpileShowsNothing) {
    TonnageConstraintList list({"A", "B"});
    EXPECT_EQ(list.Load({"5.00<=B<=6.00", "1.00<=Gone<=2.00"}), (TonnageConstraintList::View{5, 6, 1}));
    EXPECT_EQ(list.SelectedLine(), 0);
    EXPECT_EQ(list.Select(1), std::nullopt);
    EXPECT_EQ(list.SelectedLine(), 1);
    EXPECT_EQ(list.Select(7), std::nullopt);
    EXPECT_EQ(list.SelectedLine(), std::nullopt);
}

} // namespace
} // namespace kalvera
