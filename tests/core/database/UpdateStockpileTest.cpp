/*
 * Each test adds stockpile rows to a project database, runs the update with one destination and a
 * list of sources, and reads the stored row back by rowid. The numbers cover the tonnage-weighted
 * blend, the -1 mark for a missing value, and the derived elements worked out from the blended
 * oxides. Others cover the optional delete step, a failure halfway through, and the order of the
 * bookmarks.
 */
#include "database/StockpileFixture.h"

#include "database/UpdateStockpile.h"

#include <gtest/gtest.h>

namespace kalvera::test {
namespace {

class UpdateStockpileTest : public StockpileDbTest {
protected:
    // The name passed along is read from the destination row just before the call, so a source
    // with the same name really does match it, as the delete test needs.
    StockpileUpdateResult Update(std::int64_t destination, std::vector<std::int64_t> sources,
                                 bool deleteSources = false) {
        return UpdateStockpile(db_,
                               {destination, Text(destination, "Name"), std::move(sources), deleteSources});
    }
};

// The derived values follow from the oxides taken over: MS is 20 / (5 + 3) = 2.5 and MA is 5 / 3.
TEST_F(UpdateStockpileTest, EmptyActualStockpileTakesTheSourceAndItsMissingMarks) {
    const auto source = AddStockpile("Pile A", 100, {{"SiO2", 20}, {"Al2O3", 5}, {"Fe2O3", 3}});
    const StockpileUpdateResult result = Update(Actual(1), {source});
    EXPECT_TRUE(result.written);
    const auto a1 = Actual(1);
    EXPECT_EQ(Field(a1, "Quantity"), 100);
    EXPECT_FLOAT_EQ(SingleField(a1, "SiO2"), 20);
    EXPECT_FLOAT_EQ(SingleField(a1, "Al2O3"), 5);
    EXPECT_FLOAT_EQ(SingleField(a1, "Fe2O3"), 3);
    EXPECT_EQ(Field(a1, "CaO"), -1);
    EXPECT_FLOAT_EQ(SingleField(a1, "MS"), 2.5);
    EXPECT_NEAR(Field(a1, "MA"), 5.0 / 3.0, 1e-6);
    // These three need CaO. As it is missing, they must be stored as -1 and not be computed with
    // -1 as if it were a measured value.
    for (const char* derived : {"LSF", "C3S", "C2S"})
        EXPECT_EQ(Field(a1, derived), -1) << derived;
    EXPECT_EQ(Field(a1, "Cl"), -1); // the source's Cl was never measured
    EXPECT_EQ(Text(a1, "Source"), "Actual");
    EXPECT_TRUE(Exists(source));
}

// The destination's own 100 t count in the blend. SiO2 is (100 * 10 + 300 * 20) / 400 = 17.5, CaO
// is (100 * 40 + 300 * 44) / 400 = 43, and Cl is (100 * 0.1 + 300 * 0.3) / 400 = 0.25.
TEST_F(UpdateStockpileTest, TonnageWeightedBlendOfDestinationAndSourcesIncludingCl) {
    const auto destination = AddStockpile("Dest", 100, {{"SiO2", 10}, {"Cl", 0.1}, {"CaO", 40}}, "Quarry");
    const auto source = AddStockpile("Src", 300, {{"SiO2", 20}, {"Cl", 0.3}, {"CaO", 44}});
    const StockpileUpdateResult result = Update(destination, {source});
    EXPECT_EQ(result.quantity, 400);
    EXPECT_EQ(Field(destination, "Quantity"), 400);
    EXPECT_FLOAT_EQ(SingleField(destination, "SiO2"), 17.5);
    EXPECT_FLOAT_EQ(SingleField(destination, "CaO"), 43);
    EXPECT_FLOAT_EQ(SingleField(destination, "Cl"), 0.25);
    EXPECT_EQ(Text(destination, "Source"), "Quarry");
}

// A destination with tonnage keeps its missing mark; an empty one takes the sources' value; one missing
// source makes the blend missing.
TEST_F(UpdateStockpileTest, MissingValueRules) {
    // Averaging the -1 mark as a number would give plausible but false results: the third case
    // would store (10 - 1) / 2 = 4.5, the fourth (100 * 40 - 50) / 150, about 26.3.
    struct Case {
        const char* what;
        double destinationTonnes;
        double destinationCaO;
        std::vector<double> sourceCaO; // 50 t each
        double expected;
    } cases[] = {
        {"destination with tonnage keeps -1", 100, -1, {40, 42}, -1},
        {"empty destination takes the sources", 0, -1, {40, 42}, 41},
        {"one missing source", 0, -1, {10, -1}, -1},
        {"missing source and measured destination", 100, 40, {-1}, -1},
    };
    for (const Case& c : cases) {
        const auto destination =
            AddStockpile(std::string("D ") + c.what, c.destinationTonnes, {{"CaO", c.destinationCaO}});
        std::vector<std::int64_t> sources;
        for (double cao : c.sourceCaO)
            sources.push_back(AddStockpile("S", 50, {{"CaO", cao}}));
        Update(destination, sources);
        EXPECT_FLOAT_EQ(SingleField(destination, "CaO"), static_cast<float>(c.expected)) << c.what;
    }
}

TEST_F(UpdateStockpileTest, DeleteSwitchRemovesEverySelectedSourceButTheDestinationRecord) {
    const auto destination = AddStockpile("Dest", 100, {{"SiO2", 10}});
    const auto sameName = AddStockpile("Dest", 500, {{"SiO2", 90}});
    const auto empty = AddStockpile("Empty", 0, {{"SiO2", 90}});
    const auto source = AddStockpile("Src", 100, {{"SiO2", 20}});
    const auto untouched = AddStockpile("Other", 100, {{"SiO2", 30}});
    // The destination is listed among its own sources on purpose: it must neither be counted twice
    // nor be deleted. The blend is 100 t at 10 and 100 t at 20, which gives 200 t at 15.
    const StockpileUpdateResult result = Update(destination, {destination, sameName, empty, source}, true);
    // Neither the destination itself, its namesake nor the empty source is blended in.
    EXPECT_EQ(Field(destination, "Quantity"), 200);
    EXPECT_FLOAT_EQ(SingleField(destination, "SiO2"), 15);
    // The deleted rowids come in the order the sources were given, without the destination.
    EXPECT_EQ(result.deleted, (std::vector<std::int64_t>{sameName, empty, source}));
    EXPECT_TRUE(Exists(destination));
    EXPECT_FALSE(Exists(sameName));
    EXPECT_FALSE(Exists(empty));
    EXPECT_FALSE(Exists(source));
    EXPECT_TRUE(Exists(untouched));
}

TEST_F(UpdateStockpileTest, NoSourceRecomputesDerivedElementsOrWritesNothingWhenEmpty) {
    // The stored MS of 9.9 contradicts the oxides, so reading 2.5 afterwards proves that it was
    // computed anew even though no source was given.
    const auto full = AddStockpile("Full", 80, {{"SiO2", 20}, {"Al2O3", 5}, {"Fe2O3", 3}, {"MS", 9.9}});
    EXPECT_TRUE(Update(full, {}).written);
    EXPECT_EQ(Field(full, "Quantity"), 80);
    EXPECT_FLOAT_EQ(SingleField(full, "SiO2"), 20);
    EXPECT_FLOAT_EQ(SingleField(full, "MS"), 2.5);

    // With no tonnage on either side there is nothing to weight by, so even the contradictory MS
    // of 9.9 stays.
    const auto empty = AddStockpile("Empty", 0, {{"SiO2", 20}, {"MS", 9.9}});
    const auto zero = AddStockpile("Zero", 0, {{"SiO2", 30}});
    const StockpileUpdateResult result = Update(empty, {zero}, true);
    EXPECT_FALSE(result.written);
    EXPECT_FLOAT_EQ(SingleField(empty, "MS"), 9.9f);
    EXPECT_FLOAT_EQ(SingleField(empty, "SiO2"), 20);
    EXPECT_FALSE(Exists(zero)); // the delete step runs all the same
}

TEST_F(UpdateStockpileTest, FailureWritesNothing) {
    const auto destination = AddStockpile("Dest", 100, {{"SiO2", 10}});
    const auto source = AddStockpile("Src", 300, {{"SiO2", 20}});
    // The trigger makes the delete step fail, which tests that blend and delete succeed or fail
    // together: a blend kept alone would let the same 300 t be added again on a second try.
    db_.Execute(
        "Create Trigger [refuse] Before Delete On [Stockpile] Begin Select Raise(Abort, 'locked'); End");
    EXPECT_THROW(Update(destination, {source}, true), DatabaseError);
    EXPECT_EQ(Field(destination, "Quantity"), 100);
    EXPECT_FLOAT_EQ(SingleField(destination, "SiO2"), 10);
    EXPECT_TRUE(Exists(source));
}

TEST_F(UpdateStockpileTest, BookmarksFollowStoredOrder) {
    const auto a = AddStockpile("A", 1);
    const auto b = AddStockpile("B", 1);
    const std::vector<Bookmark> bookmarks = StockpileBookmarks(db_);
    // The four Actual stockpiles come first, then the two added here, and each bookmark equals the
    // rowid of its record.
    ASSERT_EQ(bookmarks.size(), 6u);
    EXPECT_EQ(bookmarks[0], Actual(1));
    EXPECT_EQ(bookmarks[4], a);
    EXPECT_EQ(bookmarks[5], b);
}

} // namespace
} // namespace kalvera::test
