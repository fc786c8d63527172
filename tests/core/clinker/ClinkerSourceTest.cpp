/*
 * Seeds a database with crude, additive, stockpile and coal rows and checks how selected entries
 * come back as SOURCE records. ColumnsOf turns the selections of a parameter object into an
 * ordered column list, ReadClinkerSources fetches one record for each column, and tonnage bounds
 * then narrow stockpiles by name. An entry that finds nothing keeps its place as an empty record,
 * so a vector index follows the selection and not the hits. Entries offered by
 * ReadClinkerSourceLists go through the same path, which ties the text shown to the text read.
 */
#include "optimize/clinker/ClinkerSource.h"
#include "blastopt/BlastFixture.h"
#include "optimize/TonnageConstraintList.h"
#include "optimize/clinker/CClinkerOptParameters.h"

#include <gtest/gtest.h>

namespace kalvera {
namespace {

class ClinkerSources : public testing::BlastDatabase {
protected:
    void SetUp() override {
        BlastDatabase::SetUp();
        // Both crudes share a name and differ in source, so a lookup by name alone would be
        // ambiguous. The doubled quotes are SQL escapes: the stored texts are O'Neil and kiln '2'.
        db.Execute("INSERT INTO [Crude] ([Name], [Source], [Quantity], [CostFactor], [SiO2]) VALUES "
                   "('O''Neil', 'kiln ''2''', 800, 5, 13.5), ('O''Neil', 'kiln 3', 10, 5, 1)");
        db.Execute("INSERT INTO [Additives] ([Name], [Fe2O3]) VALUES ('Iron ore', 60)");
        db.Execute("INSERT INTO [Stockpile] ([Name], [Source], [Quantity]) VALUES ('S1', 'north', 500)");
        db.Execute("INSERT INTO [Coal] ([Name], [Quantity], [BTU], [Ash], [Humidity], [Volatiles], [Sulfur], "
                   "[SiO2]) VALUES ('K1', 300, 6000, 12, 8, 30, 1.5, 50)");
    }
};

TEST_F(ClinkerSources, ColumnsReadByKindInColumnOrder) {
    CClinkerOptParameters p;
    p.selectedCrude = {"[Name]='O''Neil' and[Source]='kiln ''2'''", "[Name]='gone' and[Source]='x'"};
    p.selectedAdditives = {"[Name]='Iron ore'"};
    p.selectedStockpiles = {"[Name]='S1' and[Source]='north'"};
    p.selectedCoal = {"[Name]='K1'"};
    // The count is of entries, not of rows found: 2 crudes, one of them absent from the table,
    // plus 1 additive, 1 stockpile and 1 coal.
    EXPECT_EQ(SelectedEntryCount(p), 5u);

    const std::vector<SOURCE> crude =
        ReadClinkerSources(db, ColumnsOf(p, ClinkerSelection::CrudeAndCoal), {});
    ASSERT_EQ(crude.size(), 3u);
    EXPECT_EQ(crude[0].Name, "O'Neil");
    EXPECT_EQ(crude[0].Source, "kiln '2'");
    EXPECT_EQ(crude[0].kind, SOURCE::Crude);
    EXPECT_EQ(crude[0].Quantity, 800);
    EXPECT_EQ(crude[0].maxTonnage, 800);
    EXPECT_FLOAT_EQ(crude[0].Values[SiO2], 13.5f);
    EXPECT_EQ(crude[0].Values[CostFactor], 0.0f); // a crude's cost is not the kiln's
    EXPECT_EQ(crude[1], SOURCE{});                // not found: kind 0, all 0
    EXPECT_EQ(crude[2].kind, SOURCE::Coal);
    EXPECT_EQ(crude[2].Values[Titration], 0.0f);
    EXPECT_FLOAT_EQ(crude[2].Values[SiO2], 50.0f);
    EXPECT_EQ(crude[2].Values[LOI], -1.0f);
    EXPECT_EQ(crude[2].BTU, 6000.0f);
    EXPECT_EQ(crude[2].Ash, 12.0f);
    EXPECT_EQ(crude[2].Sulfur, 1.5f);
    EXPECT_EQ(crude[2].Humidity, 8.0f);
    EXPECT_EQ(crude[2].Volatiles, 30.0f);

    const std::vector<SOURCE> raw =
        ReadClinkerSources(db, ColumnsOf(p, ClinkerSelection::StockpileAdditivesAndCoal), {});
    // Additives precede stockpiles in this selection, although the parameters list them in no
    // particular order.
    ASSERT_EQ(raw.size(), 3u);
    EXPECT_EQ(raw[0].kind, SOURCE::Additive);
    // The additive was inserted without a quantity, so a constant serves as both its quantity and
    // its upper tonnage.
    EXPECT_EQ(raw[0].Quantity, kAdditiveQuantity);
    EXPECT_EQ(raw[0].maxTonnage, kAdditiveQuantity);
    EXPECT_EQ(raw[0].Source, "");
    EXPECT_FLOAT_EQ(raw[0].Values[Fe2O3], 60.0f);
    EXPECT_EQ(raw[1].kind, SOURCE::Stockpile);
    EXPECT_EQ(raw[2].Name, "K1");
}

TEST_F(ClinkerSources, ListsShowEntriesThatReadBack) {
    const ClinkerSourceLists lists = ReadClinkerSourceLists(db);
    EXPECT_EQ(lists.crude, (std::vector<std::string>{"[Name]='O''Neil' and[Source]='kiln ''2'''",
                                                     "[Name]='O''Neil' and[Source]='kiln 3'"}));
    // The schema's four Actual stockpiles come first.
    ASSERT_EQ(lists.stockpiles.size(), 5u);
    EXPECT_EQ(lists.stockpiles[4], "[Name]='S1' and[Source]='north'");
    EXPECT_EQ(lists.stockpileNames[4], "S1");
    EXPECT_EQ(lists.additives, (std::vector<std::string>{"[Name]='Iron ore'"}));
    EXPECT_EQ(lists.coal, (std::vector<std::string>{"[Name]='K1'"}));
    // The second crude of the same name is the one its entry finds.
    CClinkerOptParameters p;
    // Quantity 10 belongs to kiln 3; 800 would mean that the source part of the entry had been
    // ignored.
    p.selectedCrude = {lists.crude[1]};
    EXPECT_EQ(ReadClinkerSources(db, ColumnsOf(p, ClinkerSelection::CrudeAndCoal), {})[0].Quantity, 10);
}

TEST_F(ClinkerSources, EntriesThatDoNotReadFindNothing) {
    CClinkerOptParameters p;
    // A crude needs its source, a coal has none; an entry that is not one is no query either.
    p.selectedCrude = {"[Name]='O''Neil'", "[Name]='x' or 1=1", "[Name]='O''Neil' and[Source]='kiln ''2'''"};
    p.selectedCoal = {"[Name]='K1' and[Source]='x'"};
    const std::vector<SOURCE> read = ReadClinkerSources(db, ColumnsOf(p, ClinkerSelection::CrudeAndCoal), {});
    // Refused entries still take a place, so 3 crudes and 1 coal give 4 records.
    ASSERT_EQ(read.size(), 4u);
    EXPECT_EQ(read[0].kind, SOURCE::Unknown);
    EXPECT_EQ(read[1].kind, SOURCE::Unknown);
    EXPECT_EQ(read[2].kind, SOURCE::Crude);
    EXPECT_EQ(read[3].kind, SOURCE::Unknown);
}

TEST_F(ClinkerSources, TonnageLinesNarrowTheirStockpile) {
    CClinkerOptParameters p;
    p.selectedStockpiles = {"[Name]='S1' and[Source]='north'"};
    p.selectedAdditives = {"[Name]='Iron ore'"};
    std::vector<TonnageLine> bounds;
    // The two lines for S1 intersect: the larger minimum of 100 and 150 and the smaller maximum of
    // 450 and 900 give 150 to 450. S2 is not selected, so its line must touch nothing.
    for (const char* line : {"100.00<=S1<=450.00", "150.00<=S1<=900.00", "0.00<=S2<=10.00"})
        bounds.push_back(ParseTonnageLine(line).value());
    const std::vector<SOURCE> read =
        ReadClinkerSources(db, ColumnsOf(p, ClinkerSelection::StockpileAdditivesAndCoal), bounds);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[1].minTonnage, 150);
    EXPECT_EQ(read[1].maxTonnage, 450);
    EXPECT_EQ(read[0].minTonnage, 0); // additives have no tonnage lines
}

} // namespace
} // namespace kalvera
