/*
 * Exercises the blast map's free functions on small hand-built blast lists, then once more on a
 * generated demo database. ShownBlasts comes first in the flow: it turns a bench elevation or name
 * list into indices into the blast vector, and the scale, picking, extent and quantity functions
 * work on those indices. An index list therefore belongs to the vector it was made from. The box
 * and elevation functions take the blasts directly and apply the bench themselves.
 */
#include "../database/DatabaseFixture.h"

#include "database/DemoPlant.h"
#include "map/QuarryMap.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kalvera::test {
namespace {

// Only CaO gets a value and the rest stay kMissing, so a test can use any other element as one
// that was never measured.
MapBlast At(std::string name, double east, double north, double elevation = 100.0, float cao = 45.0f,
            double quantity = 1000.0) {
    MapBlast b;
    b.name = std::move(name);
    b.east = east;
    b.north = north;
    b.elevation = elevation;
    b.quantity = quantity;
    b.values.fill(kMissing);
    b.values[CaO] = cao;
    return b;
}

// With nullopt as the elevation no bench is filtered out, so the result holds the index of every
// blast.
std::vector<size_t> All(const std::vector<MapBlast>& blasts) {
    return ShownBlasts(blasts, std::nullopt);
}

TEST(QuarryMapScale, MissingValuesTakeNoPartAndOneValueSitsInTheMiddle) {
    const std::vector<MapBlast> blasts = {At("A", 0, 0, 100, 52.0f), At("B", 1, 0, 100, kMissing),
                                          At("C", 2, 0, 110, 40.0f), At("D", 3, 0, 110, 46.0f)};
    // B is skipped, so the scale spans 40 to 52 and 46 lands at (46 - 40) / (52 - 40) = 0.5.
    const ColourScale scale = ScaleOf(blasts, All(blasts), CaO);
    ASSERT_TRUE(scale.any);
    EXPECT_FLOAT_EQ(scale.min, 40.0f);
    EXPECT_FLOAT_EQ(scale.max, 52.0f);
    EXPECT_FALSE(scale.Position(kMissing));
    EXPECT_DOUBLE_EQ(*scale.Position(46.0f), 0.5);
    EXPECT_DOUBLE_EQ(*scale.Position(40.0f), 0.0);
    EXPECT_DOUBLE_EQ(*scale.Position(52.0f), 1.0);

    // Over the blasts shown only: the upper bench alone is one measured value and a missing one.
    const ColourScale upper = ScaleOf(blasts, ShownBlasts(blasts, 100.0), CaO);
    // Elevation 100 leaves A and B, and only A is measured. Minimum equals maximum, so the
    // position cannot come from dividing by the span and is fixed at 0.5.
    ASSERT_TRUE(upper.any);
    EXPECT_FLOAT_EQ(upper.min, 52.0f);
    EXPECT_FLOAT_EQ(upper.max, 52.0f);
    EXPECT_DOUBLE_EQ(*upper.Position(52.0f), 0.5);

    // An element no shown blast has measured gives no scale and no colour.
    const ColourScale none = ScaleOf(blasts, All(blasts), SiO2);
    // With no range to place it in, even a real value such as 12 gets no position.
    EXPECT_FALSE(none.any);
    EXPECT_FALSE(none.Position(12.0f));
}

TEST(QuarryMapScale, RampRunsFromBlueToRed) {
    const Rgb low = RampColour(0.0), high = RampColour(1.0);
    EXPECT_GT(low.b, low.r);
    EXPECT_GT(high.r, high.b);
    // Positions outside 0 to 1 are clamped to the end colours.
    EXPECT_EQ(RampColour(-3.0), low);
    EXPECT_EQ(RampColour(7.0), high);
}

TEST(QuarryMapPick, RectangleIncludesItsEdgesInAnyCornerOrder) {
    // The two near misses lie 0.001 outside one edge each, so an added tolerance would show up
    // here.
    const std::vector<MapBlast> blasts = {At("corner", 0, 0),    At("edge", 10, 5),     At("inside", 5, 5),
                                          At("outE", 10.001, 5), At("outN", 5, -0.001), At("far", 50, 50)};
    struct Case {
        MapRect rect;
        std::vector<std::string> picked;
    };
    // RectOf accepts the corners in either order, and a rectangle shrunk to one point still picks
    // the blast lying on it.
    const Case cases[] = {
        {RectOf(0, 0, 10, 10), {"corner", "edge", "inside"}},
        {RectOf(10, 10, 0, 0), {"corner", "edge", "inside"}},
        {RectOf(5, 5, 5, 5), {"inside"}},
        {RectOf(20, 20, 30, 30), {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> names;
        for (size_t i : PickInRect(blasts, All(blasts), c.rect))
            names.push_back(blasts[i].name);
        // The vectors are compared in order, so picks must also come back in the order of the
        // index list.
        EXPECT_EQ(names, c.picked) << c.rect.eastMin << "," << c.rect.northMin;
    }
    // Only blasts shown can be picked.
    EXPECT_TRUE(PickInRect(blasts, ShownBlasts(blasts, 90.0), RectOf(-100, -100, 100, 100)).empty());
}

TEST(QuarryMapPick, NearestWithinTolerance) {
    const std::vector<MapBlast> blasts = {At("A", 0, 0), At("B", 4, 0)};
    // At east 1.5 the distances are 1.5 to A and 2.5 to B, so only A is within 2. The third query
    // is about 3.6 from both and finds nothing.
    EXPECT_EQ(PickNearest(blasts, All(blasts), 1.5, 0, 2.0), 0u);
    EXPECT_EQ(PickNearest(blasts, All(blasts), 2.5, 0, 2.0), 1u);
    EXPECT_FALSE(PickNearest(blasts, All(blasts), 2.0, 3.0, 2.0));
    EXPECT_FALSE(PickNearest(blasts, {}, 0, 0, 2.0));
}

// A drawn box takes the elevations of the blasts inside it, so that it never filters the list empty.
TEST(QuarryMapPick, DrawnBoxTakesTheElevationsInside) {
    // A and C sit on the box corners and count as inside, while D stays out. With the range 95 to
    // 120, B at 130 drops out and the answer is 100 to 115: the elevations of the remaining
    // blasts, not the limits of the range.
    const std::vector<MapBlast> blasts = {At("A", 0, 0, 100), At("B", 5, 5, 130), At("C", 10, 10, 115),
                                          At("D", 50, 50, 90)};
    const MapRect box = RectOf(10, 10, 0, 0);
    EXPECT_EQ(ElevationsInBox(blasts, box, std::nullopt, std::nullopt), (ElevationRange{100, 130}));
    // The map's chosen bench alone.
    EXPECT_EQ(ElevationsInBox(blasts, box, 115.0, std::nullopt), (ElevationRange{115, 115}));
    // The range the filter had narrows it where blasts lie in it, and is ignored where none do.
    EXPECT_EQ(ElevationsInBox(blasts, box, std::nullopt, ElevationRange{95, 120}),
              (ElevationRange{100, 115}));
    EXPECT_EQ(ElevationsInBox(blasts, box, std::nullopt, ElevationRange{0, 0}), (ElevationRange{100, 130}));
    EXPECT_FALSE(ElevationsInBox(blasts, RectOf(20, 20, 30, 30), std::nullopt, std::nullopt));
    // D is the only blast on bench 90 and lies outside the box, so bench and box together leave
    // nothing.
    EXPECT_FALSE(ElevationsInBox(blasts, box, 90.0, std::nullopt));
}

TEST(QuarryMapShape, ExtentMarksAndTicks) {
    const std::vector<MapBlast> blasts = {At("A", 2403, 5100, 100, 45, 0), At("B", 2871, 5320, 100, 45, 4000),
                                          At("C", 2500, 5050, 100, 45, 1000)};
    // MapRect lists both easts and then both norths, unlike the corner pairs of RectOf. The sides
    // come from different blasts: A gives the west, B the east and north, C the south.
    EXPECT_EQ(ExtentOf(blasts, All(blasts)), (MapRect{2403, 2871, 5050, 5320}));
    EXPECT_FALSE(ExtentOf(blasts, {}));

    const double largest = LargestQuantity(blasts, All(blasts));
    EXPECT_DOUBLE_EQ(largest, 4000);
    // The radius grows with the square root of the share: 2 + (10 - 2) * sqrt(1000 / 4000) = 6.
    EXPECT_DOUBLE_EQ(MarkRadius(0, largest, 2, 10), 2);
    EXPECT_DOUBLE_EQ(MarkRadius(4000, largest, 2, 10), 10);
    EXPECT_DOUBLE_EQ(MarkRadius(1000, largest, 2, 10), 6); // area, not radius, follows the quantity
    // A largest quantity of zero gives no share to compute, so the mark keeps the minimum radius.
    EXPECT_DOUBLE_EQ(MarkRadius(5, 0, 2, 10), 2);

    // Ticks are multiples of a round step within the range. Here 468 / 5 = 93.6 leads to a step of
    // 100, starting at 2500. The requested count is only a guide: asking for 4 below gives 5, as
    // both ends are multiples of 5.
    EXPECT_EQ(AxisTicks(2403, 2871, 5), (std::vector<double>{2500, 2600, 2700, 2800}));
    EXPECT_EQ(AxisTicks(-10, 10, 4), (std::vector<double>{-10, -5, 0, 5, 10}));
    EXPECT_TRUE(AxisTicks(5, 5, 5).empty());
}

class QuarryMapDbTest : public ProjectDbTest {};

TEST_F(QuarryMapDbTest, ReadsEveryBlastOfTheDemoPlantByElevationAndList) {
    const DemoPlantSummary summary = BuildDemoPlant(db_);
    const std::vector<MapBlast> blasts = ReadMapBlasts(db_);
    ASSERT_EQ(static_cast<long>(blasts.size()), static_cast<long>(summary.blasts));
    EXPECT_TRUE(std::is_sorted(blasts.begin(), blasts.end(),
                               [](const MapBlast& a, const MapBlast& b) { return a.name < b.name; }));
    // The map keeps values as float, so the stored double is narrowed before comparing.
    const double stored =
        db_.QueryValue("SELECT [CaO] FROM [Blast] WHERE [Name] = ?", {Variant(blasts[0].name)}).ToDouble();
    EXPECT_FLOAT_EQ(blasts[0].values[CaO], static_cast<float>(stored));

    // The elevations split the blasts without loss.
    size_t total = 0;
    // A blast dropped or counted under two elevations would change the sum.
    for (double elevation : DistinctElevations(blasts))
        total += ShownBlasts(blasts, elevation).size();
    EXPECT_EQ(total, blasts.size());

    // Names without a matching blast are ignored. The indices refer to the full vector, not to
    // positions in the list.
    const std::vector<std::string> list = {blasts[1].name, blasts[3].name, "not a blast"};
    EXPECT_EQ(ShownBlasts(blasts, std::nullopt, &list), (std::vector<size_t>{1, 3}));
}

} // namespace
} // namespace kalvera::test
