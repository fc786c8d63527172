/*
 * Builds the demo plant in a fresh project database before each test and checks that the generated
 * data is plausible cement-plant chemistry. The build's summary gives the row counts the tables
 * must match. Rows are read back through recordsets into compositions, whose stored derived values
 * are compared with a fresh computation. One test covers the blasts and their deviations, the
 * other the products, correctives and stockpiles.
 */
#include "DatabaseFixture.h"

#include "chemistry/DerivedElements.h"
#include "chemistry/Elements.h"
#include "database/DemoPlant.h"
#include "database/Recordset.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kalvera::test {
namespace {

class DemoPlantTest : public ProjectDbTest {
protected:
    void SetUp() override {
        ProjectDbTest::SetUp();
        // The base set-up must run first, since it creates the schema this fills. A skip raised
        // there only leaves the base function, so the build still runs, on the file database.
        summary_ = BuildDemoPlant(db_);
    }
    Composition ElementsOf(const Recordset& rs, int first) {
        Composition c;
        // Relies on the element columns being consecutive and in index order from `first`: 5 in
        // Blast, 3 in Clinker.
        for (int i = 0; i < kElementCount; ++i)
            c[i] = rs.GetField(first + i).ToFloat();
        return c;
    }
    // The stored derived elements are those the system computes from the stored oxides.
    void ExpectDerivedConsistent(const Composition& stored, const std::string& name) {
        Composition recomputed = stored;
        ComputeDerivedElements(recomputed, 0.0);
        // The tolerance is relative above 1 and absolute below: a recomputed 60 allows 0.06, a
        // ratio of 0.95 allows 0.001.
        for (int i : {MS, MA, LSF, C3S, C2S, C3A, NaEq, C4AF})
            EXPECT_NEAR(stored[i], recomputed[i], 1e-3 * std::max(1.0f, std::fabs(recomputed[i])))
                << name << " " << ElementLabel(i);
    }
    DemoPlantSummary summary_;
};

TEST_F(DemoPlantTest, QuarryGradesFromLimestoneToMarl) {
    Recordset blasts = Recordset::OpenTable(db_, "Blast");
    ASSERT_EQ(blasts.GetRecordCount(), summary_.blasts);
    ASSERT_GE(summary_.blasts, 200);
    // A blast without deviations lowers the joined count, and a repeated name raises it.
    EXPECT_EQ(Number("SELECT count(*) FROM [stdBlast] JOIN [Blast] USING (Name)"), summary_.blasts);
    int limestone = 0, marl = 0, gaps = 0;
    for (; !blasts.IsEOF(); blasts.MoveNext()) {
        const Composition c = ElementsOf(blasts, 5);
        const std::string name = blasts.GetField("Name").Text();
        // The two bands do not overlap, and a blast with CaO between 40 and 50 counts in neither.
        if (c[CaO] >= 50 && c[SiO2] >= 1.5 && c[SiO2] <= 6)
            ++limestone;
        if (c[CaO] >= 30 && c[CaO] <= 40 && c[SiO2] >= 15 && c[SiO2] <= 25)
            ++marl;
        for (int i = Titration; i <= Cl; ++i)
            gaps += IsMissing(c[i]) ? 1 : 0;
        // The analysis closes near 100 % and the loss on ignition follows the carbonates.
        double total = 0;
        // A missing oxide adds 0 rather than its marker value, so the sum still has to land
        // between 98.4 and 100.8 without it.
        for (int i = SiO2; i <= P2O5; ++i)
            total += IsMissing(c[i]) ? 0.0 : c[i];
        EXPECT_NEAR(total, 99.6, 1.2) << name;
        // The factors are the mass of CO2 bound per mass of CaO and MgO. With CaO 50 and MgO 1 the
        // expected loss is 40.34, so 37.34 to 43.34 passes.
        EXPECT_NEAR(c[LOI], 0.785 * c[CaO] + 1.09 * c[MgO], 3.0) << name;
        EXPECT_GT(blasts.GetField("Quantity").ToDouble(), 0) << name;
        ExpectDerivedConsistent(c, name);
    }
    EXPECT_GE(limestone, 20);
    EXPECT_GE(marl, 20);
    EXPECT_GT(gaps, 0);
    // Gaps are counted per value, not per blast, and the division is integral: 205 blasts allow at
    // most 19.
    EXPECT_LT(gaps, summary_.blasts / 10);
    // Neighbouring blasts are alike: the chemistry varies smoothly across the quarry.
    EXPECT_LT(std::fabs(Number("SELECT CaO FROM [Blast] WHERE Name = 'B330-0506'") -
                        Number("SELECT CaO FROM [Blast] WHERE Name = 'B330-0507'")),
              4.0);
    EXPECT_GT(Number("SELECT min(SiO2) FROM [stdBlast]"), 0);

    // Coordinates are stored to the decimetre exactly as they are written: each is the number its
    // one-decimal text reads as (5425.7, never 5425.700000000001).
    Recordset all = Recordset::OpenTable(db_, "Blast");
    for (; !all.IsEOF(); all.MoveNext())
        for (const char* field : {"East", "North", "Elevation"}) {
            const double value = all.GetField(field).ToDouble();
            char written[64];
            std::snprintf(written, sizeof written, "%.1f", value);
            // Exact equality is intended, as a tolerance would let through the rounding noise this
            // looks for.
            EXPECT_EQ(std::strtod(written, nullptr), value) << field << " " << written;
        }
}

TEST_F(DemoPlantTest, ProductsAndCorrectivesLookLikeAPlants) {
    Recordset clinkers = Recordset::OpenTable(db_, "Clinker");
    // Without this, an empty table would skip the loop and pass unchecked.
    ASSERT_GT(clinkers.GetRecordCount(), 0);
    for (; !clinkers.IsEOF(); clinkers.MoveNext()) {
        const Composition c = ElementsOf(clinkers, 3);
        EXPECT_GE(c[LSF], 0.92);
        EXPECT_LE(c[LSF], 0.98);
        EXPECT_GE(c[MS], 2.2);
        EXPECT_LE(c[MS], 2.8);
        EXPECT_GE(c[MA], 1.3);
        EXPECT_LE(c[MA], 1.8);
        ExpectDerivedConsistent(c, clinkers.GetField("Name").Text());
    }
    Recordset coals = Recordset::OpenTable(db_, "Coal");
    ASSERT_GT(coals.GetRecordCount(), 0);
    for (; !coals.IsEOF(); coals.MoveNext()) {
        EXPECT_GE(coals.GetField("BTU").ToDouble(), 6000);
        EXPECT_LE(coals.GetField("BTU").ToDouble(), 7500);
        EXPECT_GE(coals.GetField("Ash").ToDouble(), 8);
        EXPECT_LE(coals.GetField("Ash").ToDouble(), 20);
        EXPECT_NE(coals.GetField("MS").ToDouble(), -1);
    }
    EXPECT_GE(Number("SELECT SiO2 FROM [Additives] WHERE Name LIKE '%sand%'"), 88);
    EXPECT_GE(Number("SELECT Fe2O3 FROM [Additives] WHERE Name LIKE '%iron%'"), 60);
    EXPECT_GE(Number("SELECT Al2O3 FROM [Additives] WHERE Name LIKE '%bauxite%'"), 45);
    EXPECT_EQ(Number("SELECT count(*) FROM [Crude]"), summary_.crudes);
    // The stockpiles are blends of blasts (besides the four Actual ones, untouched).
    EXPECT_EQ(Number("SELECT count(*) FROM [Stockpile] WHERE Source <> 'Actual'"), summary_.stockpiles);
    // Testing the minimum holds every blended stockpile above the limit with one query.
    EXPECT_GT(Number("SELECT min(Quantity) FROM [Stockpile] WHERE Source <> 'Actual'"), 10000);
    EXPECT_EQ(Number("SELECT count(*) FROM [Stockpile] WHERE Source = 'Actual' AND SiO2 = -1"), 4);
}

} // namespace
} // namespace kalvera::test
