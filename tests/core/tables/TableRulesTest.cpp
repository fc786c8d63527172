/*
 * Checks the rules behind the record lists and edit forms on values in memory, with no database
 * opened. One group covers how rows hold cells, how selections are written and parsed, and how the
 * different totals are computed. The other covers initial records, reading of typed fields and the
 * values prepared for storing. Totals keep their elements at a fixed offset from the first element
 * column, and -1 stands for a missing measurement throughout.
 */
#include "chemistry/DerivedElements.h"
#include "database/RecordEdit.h"
#include "database/TableBrowse.h"

#include <gtest/gtest.h>

#include <map>

namespace kalvera {
namespace {

// Gives every element the same start value, so that a test needs to set only the elements it is
// about. With -1 the rest count as missing.
Composition Filled(float value) {
    Composition c;
    c.fill(value);
    return c;
}

TEST(ListRow, PacksCellsAndSetsAnyCell) {
    ListRow row(7);
    row.Append("B1");
    row.Append("");
    row.Append("12.50");
    // Cell 1 was appended empty and now grows to three characters; its neighbours must keep their
    // text.
    row.SetCell(1, "x y");
    // Setting a cell past the end extends the row. Three cells were appended, so setting cell 4
    // makes five and leaves cell 3 empty. Reading past the end, as with cell 9 below, gives an
    // empty text and does not extend the row.
    row.SetCell(4, "end");
    ASSERT_EQ(row.Size(), 5u);
    EXPECT_EQ(row.Cell(0), "B1");
    EXPECT_EQ(row.Cell(1), "x y");
    EXPECT_EQ(row.Cell(2), "12.50");
    EXPECT_EQ(row.Cell(3), "");
    EXPECT_EQ(row.Cell(4), "end");
    EXPECT_EQ(row.Cell(9), "");
    EXPECT_EQ(row.key, 7);
}

TEST(SourceEntry, WrittenEntriesReadBack) {
    EXPECT_EQ(FormatSourceEntry({"O'Hara", std::string("pit '2'")}),
              "[Name]='O''Hara' and[Source]='pit ''2'''");
    EXPECT_EQ(FormatSourceEntry({"Sand", std::nullopt}), "[Name]='Sand'");
    // The first name contains the very text that separates name from source. Doubling its quotes
    // on writing is what keeps the parser from ending the name early.
    for (const SourceSelector& s :
         {SourceSelector{"a' and[Source]='b", std::string("'")}, SourceSelector{"''", std::nullopt}})
        EXPECT_EQ(ParseSourceEntry(FormatSourceEntry(s)), s);
}

TEST(SourceEntry, ReadsNameAndSourceWithDoubledQuotes) {
    EXPECT_EQ(ParseSourceEntry("[Name]='B1'"), (SourceSelector{"B1", std::nullopt}));
    EXPECT_EQ(ParseSourceEntry("[Name]='O''Hara' and[Source]='pit ''2'''"),
              (SourceSelector{"O'Hara", std::string("pit '2'")}));
    EXPECT_EQ(ParseSourceEntry("[Name]=''"), (SourceSelector{"", std::nullopt}));
    // The whole text must match the form. An unclosed quote or anything after the last closing
    // quote refuses the entry, rather than yielding the part that could be read.
    for (const char* bad : {"", "B1", "[Name]='B1", "[Name]='B1' or 1=1", "[Name]='a' and[Source]='b' x"})
        EXPECT_FALSE(ParseSourceEntry(bad)) << bad;
}

// Blast list: 27 columns, Quantity in column 4, elements from column 5.
TEST(WeightedTotal, BlastTotalsWeightByTonnesAndKeepMissingWeightedIn) {
    struct Case {
        float first, second;
        const char* shown;
    };
    // With equal tonnes the results are (10 + 20) / 2 = 15, (-1 + 20) / 2 = 9.5 and -1. A missing
    // value pulls the average down instead of being skipped, so a partly missing element does not
    // show as missing.
    for (const Case& c : {Case{10, 20, "15.00"}, Case{-1, 20, "9.50"}, Case{-1, -1, "-1.00"}}) {
        // The numbers are the column count, the quantity column and the first element column,
        // which must fit the list that the row is added to.
        WeightedTotal total("Total (Blasts only)", 27, 4, 5);
        Composition a = Filled(1), b = Filled(1);
        a[SiO2] = c.first;
        b[SiO2] = c.second;
        total.Add(100, a);
        total.Add(100, b);
        const ListRow row = total.Row();
        ASSERT_EQ(row.Size(), 27u);
        EXPECT_EQ(row.Cell(0), "Total (Blasts only)");
        EXPECT_EQ(row.Cell(4), "200.00");
        EXPECT_EQ(row.Cell(5 + SiO2), c.shown) << c.first << " " << c.second;
        EXPECT_EQ(row.Cell(1), "");
    }
}

TEST(WeightedTotal, DerivedElementsComeFromTheQuotientsNotTheirAverages) {
    WeightedTotal total("Total (Stockpiles only)", 25, 2, 3);
    Composition a = Filled(-1), b = Filled(-1);
    a[SiO2] = 20, a[Al2O3] = 5, a[Fe2O3] = 3, a[MS] = 99; // a stored MS that must not be averaged
    b[SiO2] = 20, b[Al2O3] = 5, b[Fe2O3] = 3, b[MS] = 99;
    total.Add(50, a);
    total.Add(150, b);
    const ListRow row = total.Row();
    EXPECT_EQ(row.Cell(2), "200.00");
    // Derived from the averaged oxides: MS = 20 / (5 + 3) = 2.5 and MA = 5 / 3 = 1.67. Averaging
    // the stored values would have given 99.
    EXPECT_EQ(row.Cell(3 + MS), "2.50");
    EXPECT_EQ(row.Cell(3 + MA), "1.67");
    EXPECT_EQ(row.Cell(3 + LSF), "-1.00"); // CaO missing
    EXPECT_EQ(row.Cell(3 + CaO), "-1.00");
}

TEST(WeightedTotal, NoTonnesLeavesOnlyTheLabel) {
    WeightedTotal total("Total (Stockpiles only)", 25, 2, 3);
    // The composition is given, but its weight is zero, so there is no mean to show. The cells
    // stay blank, which is different from the -1.00 of a missing element.
    total.Add(0, Filled(5));
    const ListRow row = total.Row();
    EXPECT_EQ(row.Cell(0), "Total (Stockpiles only)");
    for (std::size_t c = 1; c < 25; ++c)
        EXPECT_EQ(row.Cell(c), "") << c;
}

TEST(CoalTotal, WeightsCharacteristicsAndOxidesWithoutMissingTest) {
    CoalTotal total;
    // Value i appears in column i + 2, after the label and the tonnage: BTU, index 0, in column 2
    // and Fe2O3, index 7, in column 9.
    CoalValues a{}, b{};
    a.fill(-1), b.fill(-1);
    a[0] = 6000, b[0] = 7000;       // BTU
    a[1] = 10, b[1] = 20;           // Ash
    a[5] = 20, a[6] = 5, a[7] = 3;  // SiO2, Al2O3, Fe2O3
    b[5] = 20, b[6] = 5, b[7] = -1; // a missing Fe2O3 is averaged like a value
    total.Add(100, a);
    total.Add(300, b);
    const ListRow row = total.Row();
    ASSERT_EQ(row.Size(), 28u);
    EXPECT_EQ(row.Cell(0), "Total");
    EXPECT_EQ(row.Cell(1), "400.00");
    // (100 * 6000 + 300 * 7000) / 400 = 6750, and for ash (100 * 10 + 300 * 20) / 400 = 17.5.
    EXPECT_EQ(row.Cell(2), "6750.00");
    EXPECT_EQ(row.Cell(3), "17.50");
    EXPECT_EQ(row.Cell(9), "0.00");  // Fe2O3: (3*100 - 300)/400
    EXPECT_EQ(row.Cell(18), "4.00"); // MS = 20 / (5 + 0)
    // The expected text goes through the same narrowing to float and the same formatting as a list
    // cell, so the comparison does not hang on a rounding difference.
    EXPECT_EQ(row.Cell(26), FormatListNumber(static_cast<float>(ComputeC4AF(0))));

    CoalTotal none;
    none.Add(0, a);
    EXPECT_EQ(none.Row().Cell(1), "");
}

TEST(MeanTotal, PlainMeanWhateverTheTonnage) {
    MeanTotal total;
    Composition a = Filled(0), b = Filled(0);
    a[SiO2] = 2, b[SiO2] = 4;
    total.Add(a);
    total.Add(b);
    EXPECT_EQ(total.Row().Cell(3 + SiO2), "3.00");
    // The tonnage column stays blank because this total has no weights; Add takes only a
    // composition.
    EXPECT_EQ(total.Row().Cell(2), "");

    MeanTotal empty; // divides by one: zeros, and derived elements of zero oxides
    EXPECT_EQ(empty.Row().Cell(3 + SiO2), "0.00");
    // MS has Al2O3 plus Fe2O3 as its divisor. With both zero there is no quotient, and the missing
    // value is shown instead.
    EXPECT_EQ(empty.Row().Cell(3 + MS), "-1.00");
}

TEST(AdditiveCaption, ConcatenatesTheSelectedKinds) {
    EXPECT_EQ(AdditiveSelectionCaption(true, false, false), "Additives");
    EXPECT_EQ(AdditiveSelectionCaption(true, true, true), "Additives Crude Stockpiles");
    // Each later kind brings its own leading space, so a caption without "Additives" starts with
    // one. Code comparing captions must allow for that.
    EXPECT_EQ(AdditiveSelectionCaption(false, true, true), " Crude Stockpiles");
}

TEST(StockpileDeletion, FirstFourRowsAreRefused) {
    // Rows count from zero, so 0 to 3 are refused; in a new database these are the Actual
    // stockpiles. Both results come back in ascending order whatever the order of the selection.
    const StockpileDeletion split = SplitStockpileDeletion({5, 2, 4, 3});
    EXPECT_EQ(split.refused, (std::vector<int>{2, 3}));
    EXPECT_EQ(split.deleted, (std::vector<int>{4, 5}));
    EXPECT_TRUE(SplitStockpileDeletion({}).deleted.empty());
}

double Number(const EditRecord& record, RecordTable table, std::string_view field) {
    // An unknown field has index -1, which the cast turns into a huge position, so at() throws
    // rather than reading outside the record. A text field throws as well, from std::get.
    return std::get<double>(record.values.at(static_cast<std::size_t>(EditFieldIndex(table, field))));
}

TEST(RecordEdit, InitialValuesPerTable) {
    struct Case {
        RecordTable table;
        const char* name;
        double quantity, measured, costFactor, cl;
    };
    // Quantity starts at 0 and SiO2 at -1 in all four tables, but the cost factor is -1 only for a
    // blast, and Cl starts at 0 for crudes and coals. A new table needs its own row here, as no
    // single default fits.
    for (const Case& c :
         {Case{RecordTable::Blast, "", 0, -1, -1, -1}, Case{RecordTable::Stockpile, "", 0, -1, 0, -1},
          Case{RecordTable::Crude, "", 0, -1, 0, 0}, Case{RecordTable::Coal, "", 0, -1, 0, 0}}) {
        const EditRecord r = InitialRecord(c.table);
        EXPECT_EQ(std::get<std::string>(r.values[0]), c.name);
        EXPECT_EQ(Number(r, c.table, "Quantity"), c.quantity);
        EXPECT_EQ(Number(r, c.table, "SiO2"), c.measured);
        EXPECT_EQ(Number(r, c.table, "CostFactor"), c.costFactor);
        EXPECT_EQ(Number(r, c.table, "Cl"), c.cl);
    }
    const EditRecord blast = InitialRecord(RecordTable::Blast);
    EXPECT_EQ(Number(blast, RecordTable::Blast, "East"), -1);
    EXPECT_EQ(Number(blast, RecordTable::Blast, "Titration"), -1);
    for (double s : blast.std)
        EXPECT_EQ(s, -1);
    const EditRecord additive = InitialRecord(RecordTable::Additive);
    EXPECT_EQ(std::get<std::string>(additive.values[0]), "NewAdditive");
    EXPECT_EQ(Number(additive, RecordTable::Additive, "Titration"), 0);
    EXPECT_EQ(Number(additive, RecordTable::Additive, "P2O5"), 0);
    const EditRecord coal = InitialRecord(RecordTable::Coal);
    EXPECT_EQ(Number(coal, RecordTable::Coal, "BTU"), 0);
    EXPECT_EQ(Number(coal, RecordTable::Coal, "Sulfur"), 0);
    // Coals have no Titration. Callers get -1 and must test for it before using the index.
    EXPECT_EQ(EditFieldIndex(RecordTable::Coal, "Titration"), -1);
    EXPECT_EQ(EditFields(RecordTable::Coal)[EditFieldIndex(RecordTable::Coal, "BTU")].label, "KCal/Kg");
}

TEST(RecordEdit, AdditiveRangesAndNumberForm) {
    const int sio2 = EditFieldIndex(RecordTable::Additive, "SiO2");
    const int cost = EditFieldIndex(RecordTable::Additive, "CostFactor");
    struct Case {
        RecordTable table;
        int field;
        const char* text;
        bool accepted;
    };
    // The limits depend on table and field. An additive's SiO2 must lie from -1 to 100, while its
    // cost factor may be 250 and a stockpile's SiO2 may be 100.5 or -2. The value 1e40 is accepted
    // as a quantity but not as an element: it exceeds the single precision limit of about 3.4e38.
    // Blanks around a number are ignored, and a decimal comma is refused.
    for (const Case& c :
         {Case{RecordTable::Additive, sio2, "100", true}, Case{RecordTable::Additive, sio2, "-1", true},
          Case{RecordTable::Additive, sio2, " 12.5 ", true},
          Case{RecordTable::Additive, sio2, "100.5", false}, Case{RecordTable::Additive, sio2, "-2", false},
          Case{RecordTable::Additive, cost, "250", true}, Case{RecordTable::Additive, sio2, "abc", false},
          Case{RecordTable::Additive, sio2, "", false}, Case{RecordTable::Additive, sio2, "1,5", false},
          Case{RecordTable::Stockpile, EditFieldIndex(RecordTable::Stockpile, "SiO2"), "100.5", true},
          Case{RecordTable::Stockpile, EditFieldIndex(RecordTable::Stockpile, "SiO2"), "-2", true},
          Case{RecordTable::Stockpile, EditFieldIndex(RecordTable::Stockpile, "Quantity"), "1e40", true},
          Case{RecordTable::Stockpile, EditFieldIndex(RecordTable::Stockpile, "Quantity"), "-5000", false},
          Case{RecordTable::Blast, EditFieldIndex(RecordTable::Blast, "Quantity"), "-0.5", false},
          Case{RecordTable::Coal, EditFieldIndex(RecordTable::Coal, "Quantity"), "-1", true}, // not known
          Case{RecordTable::Stockpile, EditFieldIndex(RecordTable::Stockpile, "SiO2"), "1e40", false}}) {
        const FieldInput input = ReadEditField(c.table, c.field, c.text);
        // Exactly one of value and error is set, so a form may test either.
        EXPECT_EQ(input.value.has_value(), c.accepted) << c.text;
        EXPECT_EQ(input.error.empty(), c.accepted) << c.text;
    }
}

// Names and sources are refused before writing, with a message naming the field, where the table would
// refuse them or where they would break a line-based listing.
TEST(RecordEdit, NamesAndSourcesAreCheckedAsTyped) {
    const int source = EditFieldIndex(RecordTable::Stockpile, "Source");
    // Fifty two-byte letters tell a limit in characters from one in bytes: the text is accepted at
    // 100 bytes, and one more letter is refused.
    std::string fiftyAccents;
    for (int i = 0; i < 50; ++i)
        fiftyAccents += "\xc3\xa9"; // 100 bytes, 50 characters
    struct Case {
        RecordTable table;
        int field;
        std::string text;
        int refusal; // 0: accepted
    };
    // Text must first be valid UTF-8: 0xFF never occurs in it, and ED A0 80 would encode a
    // surrogate. Control characters include DEL and the range from U+0080, not just those below
    // the space. The no-break space is U+00A0, just past that range, and is accepted.
    for (const Case& c :
         {Case{RecordTable::Blast, 0, "B315-0101", 0}, Case{RecordTable::Blast, 0, "", msg::NameEmpty},
          Case{RecordTable::Stockpile, source, "", msg::NameEmpty},
          Case{RecordTable::Coal, 0, std::string(50, 'a'), 0},
          Case{RecordTable::Crude, 0, std::string(51, 'a'), msg::NameTooLong},
          Case{RecordTable::Additive, 0, std::string(51, 'a'), msg::NameTooLong},
          Case{RecordTable::Stockpile, 0, fiftyAccents, 0},
          Case{RecordTable::Stockpile, 0, fiftyAccents + "x", msg::NameTooLong},
          Case{RecordTable::Blast, 0, "B1\tB2", msg::NameControlCharacter},
          Case{RecordTable::Stockpile, source, "Quarry\n", msg::NameControlCharacter},
          Case{RecordTable::Blast, 0, "B\x7f", msg::NameControlCharacter},
          Case{RecordTable::Blast, 0, "B\xc2\x85", msg::NameControlCharacter}, // NEL
          Case{RecordTable::Blast, 0, "B\xff", msg::TextNotUtf8},
          Case{RecordTable::Blast, 0, "B\xed\xa0\x80", msg::TextNotUtf8}, // a surrogate half
          Case{RecordTable::Blast, 0, "Pile \xc2\xa0North", 0}}) {        // no-break space
        const FieldInput input = ReadEditField(c.table, c.field, c.text);
        EXPECT_EQ(input.value.has_value(), c.refusal == 0) << c.text;
        if (c.refusal != 0) {
            const std::string label(EditFields(c.table)[static_cast<std::size_t>(c.field)].label);
            // CheckNameText judges the text alone and returns the message id with its arguments.
            // ReadEditField must report the same refusal, already formatted, so both paths are
            // compared.
            const auto refused = CheckNameText(label, c.text);
            ASSERT_TRUE(refused) << c.text;
            EXPECT_EQ(refused->id, c.refusal) << c.text;
            EXPECT_EQ(input.error, FormatMessage(c.refusal, refused->args));
            EXPECT_NE(input.error.find(label), std::string::npos) << input.error; // names the field
        }
    }
}

TEST(RecordEdit, StoredRecordCarriesRecomputedDerivedElements) {
    EditRecord r = InitialRecord(RecordTable::Stockpile);
    r.values[EditFieldIndex(RecordTable::Stockpile, "SiO2")] = 20.0;
    r.values[EditFieldIndex(RecordTable::Stockpile, "Al2O3")] = 5.0;
    r.values[EditFieldIndex(RecordTable::Stockpile, "Fe2O3")] = 3.0;
    std::map<std::string, double> stored;
    // The variant also holds texts, such as name and source; get_if returns null for those, which
    // leaves just the numbers in the map.
    for (const auto& f : FieldsToStore(RecordTable::Stockpile, r))
        if (const double* v = std::get_if<double>(&f.value))
            stored[f.name] = *v;
    EXPECT_EQ(stored.size(), 23u); // Quantity and the 22 elements
    EXPECT_DOUBLE_EQ(stored["MS"], 2.5);
    EXPECT_NEAR(stored["MA"], 1.6667, 1e-4);
    // CaO is still -1 here, so the values that need it are stored as missing, while those built
    // from the three oxides set above are computed.
    EXPECT_EQ(stored["LSF"], -1);
    EXPECT_EQ(stored["C3S"], -1);
    EXPECT_EQ(stored["C2S"], -1);
    // 13.25 - 5.076 = 8.174, and below it 9.12 for C4AF. The tolerance allows for single precision
    // in the calculation.
    EXPECT_NEAR(stored["C3A"], 2.65 * 5 - 1.692 * 3, 1e-5);
    EXPECT_NEAR(stored["C4AF"], 3.04 * 3, 1e-5);

    // A coal has no Titration, but its derived elements still come from its oxides.
    EditRecord coal = InitialRecord(RecordTable::Coal);
    coal.values[EditFieldIndex(RecordTable::Coal, "K2O")] = 0.5;
    coal.values[EditFieldIndex(RecordTable::Coal, "Na2O")] = 0.2;
    // Without this flag the test would pass even if NaEq were never among the stored fields, since
    // the check sits inside the loop.
    bool sawNaEq = false;
    for (const auto& f : FieldsToStore(RecordTable::Coal, coal)) {
        EXPECT_NE(f.name, "Titration");
        if (f.name == "NaEq") {
            sawNaEq = true;
            // Na2O + 0.658 * K2O = 0.2 + 0.329 = 0.529.
            EXPECT_NEAR(std::get<double>(f.value), 0.529, 1e-6);
        }
    }
    EXPECT_TRUE(sawNaEq);
}

TEST(RecordEdit, GeneralNumberForm) {
    // As a double, 0.1f is 0.10000000149. A Single is therefore written with only the digits a
    // float can hold, while a Double keeps all nine digits of 1234567.25.
    EXPECT_EQ(FormatEditValue(EditFieldType::Single, 0.1f), "0.1");
    EXPECT_EQ(FormatEditValue(EditFieldType::Double, 1234567.25), "1234567.25");
    EXPECT_EQ(FormatEditValue(EditFieldType::Single, -1.0), "-1");
    EXPECT_EQ(FormatEditValue(EditFieldType::Text, std::string("B 1")), "B 1");
}

} // namespace
} // namespace kalvera
