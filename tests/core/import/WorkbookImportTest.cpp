/*
 * Exercises the import of spreadsheet files into the Blast and Stockpile tables, from choosing a
 * sheet or range to the rows stored. One group of tests runs over the same workbook saved as xlsx
 * and as xls, using fixture files on disk. Another packs small xlsx files by hand with libzip, so
 * that limits, encodings and broken markup can be set exactly. Most tests go through
 * ImportWorkbookFile and then query the database. Those concerned with reading alone stop at
 * OpenWorkbookRows and look at its RowSource. The last two tests parse typed text and need no
 * database.
 */
#include "database/DatabaseFixture.h"
#include "import/Workbook.h"

#include <zip.h>

#include <fstream>
#include <iterator>

namespace kalvera::test {
namespace {

using Kind = WorkbookSource::Kind;

std::string Fixture(const std::string& name) {
    return std::string(KALVERA_IMPORT_DATA) + "/" + name;
}

// Reads in binary so that no byte is translated; the empty braces are the end-of-stream iterator.
// A file that cannot be opened gives an empty string.
std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The parameter is the file name of a workbook. The tests expect identical results from both
// formats, so an expectation added here has to hold for the xlsx and the xls alike.
class WorkbookImportTest : public ProjectDbTest, public ::testing::WithParamInterface<const char*> {
protected:
    std::string Book() const { return Fixture(GetParam()); }
    // As the dialog gives the source: the chosen text without its trailing blanks.
    int Import(Kind kind, const std::string& text, ImportTarget target = ImportTarget::Blasts) {
        // FormWorkbookSource takes one text for each kind of source and picks by kind. Giving the
        // same text three times lets this helper serve all three kinds.
        last = ImportWorkbookFile(db_, target, Book(), FormWorkbookSource(kind, text, text, text));
        return last.records;
    }
    // Result of the latest Import that returned. When the import throws, the assignment never
    // happens and the earlier counts stay.
    ImportCount last;
    // Table and column names cannot be bound as parameters, so they are spliced into the statement
    // in brackets; only the record's name is bound.
    double Field(const std::string& field, const std::string& name, const std::string& table = "Blast") {
        return Number("SELECT [" + field + "] FROM [" + table + "] WHERE [Name] = ?", {Variant(name)});
    }
    // A Single column as the float it is stored as.
    float SingleField(const std::string& field, const std::string& name, const std::string& table = "Blast") {
        // Narrowing brings the value back to float precision, so that it can be compared with a
        // float expression such as 5.0f / 3.0f, which differs from the same quotient in double.
        return static_cast<float>(Field(field, name, table));
    }
    int Count(const std::string& table) {
        return static_cast<int>(Number("SELECT count(*) FROM [" + table + "]"));
    }
};

TEST_P(WorkbookImportTest, NineHeadingsStoreOneBlastWithItsDerivedElements) {
    EXPECT_EQ(Import(Kind::Worksheet, "Nine"), 1);
    EXPECT_DOUBLE_EQ(Field("East", "B1"), 1000.5);
    EXPECT_DOUBLE_EQ(Field("North", "B1"), 2000.25);
    EXPECT_DOUBLE_EQ(Field("Quantity", "B1"), 12000);
    EXPECT_FLOAT_EQ(SingleField("CaO", "B1"), 65.0f);
    EXPECT_FLOAT_EQ(SingleField("MS", "B1"), 2.5f);
    EXPECT_FLOAT_EQ(SingleField("MA", "B1"), 5.0f / 3.0f);
    // These only show that a value was derived: -1 is what a field holds when nothing was measured
    // or computed, and the formulas themselves are not pinned here.
    EXPECT_NE(Field("LSF", "B1"), -1.0);
    EXPECT_NE(Field("C4AF", "B1"), -1.0);
    // The sheet gives no values for these fields, so the record must keep -1 rather than 0, which
    // would read as a measured zero.
    for (const char* unmeasured : {"Titration", "MgO", "LOI", "SO3", "K2O", "Na2O", "NaEq"})
        EXPECT_FLOAT_EQ(SingleField(unmeasured, "B1"), -1.0f) << unmeasured;
    // Storing a blast must also store its companion row of the same name in stdBlast.
    EXPECT_EQ(Number("SELECT count(*) FROM [stdBlast] WHERE [Name] = 'B1'"), 1.0);
    // No table of the workbook is left behind.
    EXPECT_EQ(db_.TableNames(), ProjectTableNames());
}

TEST_P(WorkbookImportTest, SkippedCellsEmptyCellsAndEmptyRows) {
    // The trailing blank of the sheet's name is dropped; the remarks column names no field.
    EXPECT_EQ(Import(Kind::Worksheet, "Blasts "), 3);
    EXPECT_EQ(Count("Blast"), 3);
    EXPECT_EQ(Count("stdBlast"), 3);
    EXPECT_DOUBLE_EQ(Field("East", "B10"), 10.0);
    EXPECT_DOUBLE_EQ(Field("East", "B11"), -1.0); // "n/a" is no number: skipped, the default stays
    // Only the "n/a" counts. The empty Al2O3 cell of the same row also leaves a default behind,
    // but an empty cell is not reported as skipped.
    EXPECT_EQ(last.cellsLeftAtDefaults, 1);
    EXPECT_FLOAT_EQ(SingleField("Al2O3", "B11"), -1.0f); // an empty cell: not measured
    // MS is derived from Al2O3 among others, so one missing input leaves it at -1 instead of a
    // ratio computed with the -1 marker.
    EXPECT_FLOAT_EQ(SingleField("MS", "B11"), -1.0f);
    EXPECT_FLOAT_EQ(SingleField("SiO2", "B12"), 16.0f);
    // Column numbers in the report start at 1, so the tenth column, J, is 10.
    EXPECT_EQ(last.unnamedColumns, (std::vector<std::pair<int, std::string>>{{10, "Remarks"}}));
}

// A range whose first row holds data instead of headings imports nothing, and the hint names every column
// that held values; a blank heading (as under a merged one) is told as such.
TEST_P(WorkbookImportTest, HeadingsThatNameNoFieldAreTold) {
    // The range starts at row 2, so the record B10 is taken for the headings and none of its cells
    // names a field.
    EXPECT_EQ(Import(Kind::CellRange, "[Blasts$]A2:J4"), 0);
    ASSERT_EQ(last.unnamedColumns.size(), 9u); // the Al2O3 column holds nothing below its first row
    // The first data cell of the range turns up as a heading, which is how a user can recognise
    // the mistake.
    EXPECT_EQ(last.unnamedColumns.front(), (std::pair<int, std::string>{1, "B10"}));
    // Index 6 would be column 7 if no column were left out. It is column 8 because the Al2O3
    // column, which comes before it, is not listed.
    EXPECT_EQ(last.unnamedColumns[6], (std::pair<int, std::string>{8, "2"}));
    EXPECT_EQ(UnnamedColumnsHint(ImportTarget::Blasts, {0, 0, {{3, "Oxides"}, {4, ""}}}),
              "The values under these headings were not imported: they name no field of the Blast table: "
              "\"Oxides\" (column 3), no heading (column 4). The first row of the range must hold the "
              "headings, each the name of a field.");
    // With no unnamed columns the hint is empty, so a caller can test for that instead of looking
    // at the counts.
    EXPECT_EQ(UnnamedColumnsHint(ImportTarget::Blasts, {}), "");
}

TEST_P(WorkbookImportTest, NamedAndCellRanges) {
    EXPECT_EQ(Import(Kind::NamedRange, "labblasts"), 2);
    EXPECT_EQ(Count("Blast"), 2);
    // A range without data rows is a valid import of zero records, not an error.
    EXPECT_EQ(Import(Kind::CellRange, "[Blasts$]A1:J1"), 0); // headings only
    // Here the sheet and cells are joined by a dollar sign without brackets. The range covers the
    // headings and one data row.
    EXPECT_EQ(Import(Kind::CellRange, "Nine$A1:I2"), 1);
    EXPECT_FLOAT_EQ(SingleField("MS", "B1"), 2.5f);
}

TEST_P(WorkbookImportTest, StockpileRowWithABlankFirstCellIsSkipped) {
    EXPECT_EQ(Import(Kind::Worksheet, "Stockpiles", ImportTarget::Stockpiles), 2);
    EXPECT_EQ(Count("Stockpile"), 4 + 2); // the four Actual stockpiles of a new database
    EXPECT_EQ(db_.QueryValue("SELECT [Source] FROM [Stockpile] WHERE [Name] = 'S2'").Text(), "south bench");
    EXPECT_FLOAT_EQ(SingleField("MS", "S1", "Stockpile"), 13.0f / 5.0f);
    // The Source text "lost" stands in the row whose first cell is blank. Looking for it shows
    // that the row was dropped whole, not stored under an empty name.
    EXPECT_EQ(Number("SELECT count(*) FROM [Stockpile] WHERE [Source] = 'lost'"), 0.0);
}

TEST_P(WorkbookImportTest, AMissingSourceSaysWhichAndWritesNothing) {
    // Each case pairs a source that cannot be resolved with the part of the message that must name
    // it. A cell range on an absent sheet is reported like an absent worksheet, while "A1:" lacks
    // its second corner and is reported for its form.
    const struct {
        Kind kind;
        const char* text;
        const char* says;
    } cases[] = {
        {Kind::Worksheet, "Quarry", "has no worksheet Quarry"},
        {Kind::NamedRange, "Nowhere", "has no named range Nowhere"},
        {Kind::CellRange, "Quarry$A1:B2", "has no worksheet Quarry"},
        {Kind::CellRange, "A1:", "is not a range of cells"},
    };
    for (const auto& c : cases) {
        try {
            Import(c.kind, c.text);
            // ADD_FAILURE records the failure and goes on, so one wrongly accepted source does not
            // hide the cases after it.
            ADD_FAILURE() << c.text << " was found";
        } catch (const ImportError& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(Count("Blast"), 0);
}

TEST_P(WorkbookImportTest, ADamagedWorkbookIsRefusedWithNothingWritten) {
    // A zip keeps its directory at the end, so a cut xlsx loses it at whatever length. A cut xls
    // still has its start: 600 bytes reach just past its 512-byte header, and the longer cuts
    // leave more of the structure but not all of its data.
    const std::string whole = Contents(Book());
    for (size_t cut : {size_t{600}, whole.size() / 2, whole.size() * 3 / 4}) {
        const std::string path = PathOf("cut.book");
        // The stream is a temporary, destroyed at the end of this statement. That flushes and
        // closes the file before the import opens it.
        std::ofstream(path, std::ios::binary) << whole.substr(0, cut);
        EXPECT_THROW(ImportWorkbookFile(db_, ImportTarget::Blasts, path, {Kind::Worksheet, "Nine"}),
                     ImportError)
            << "cut at " << cut;
    }
    EXPECT_EQ(Count("Blast"), 0);
}

// The same reader over a workbook of another writer (integers as RK numbers, decimals as doubles).
TEST_F(ProjectDbTest, AnXlsOfAnotherWriter) {
    EXPECT_EQ(
        ImportWorkbookFile(db_, ImportTarget::Stockpiles, Fixture("xlwt.xls"), {Kind::Worksheet, "quarry"})
            .records,
        3);
    EXPECT_DOUBLE_EQ(Number("SELECT [Quantity] FROM [Stockpile] WHERE [Name] = 'Q2'"), 2500.5);
    EXPECT_FLOAT_EQ(static_cast<float>(Number("SELECT [CaO] FROM [Stockpile] WHERE [Name] = 'Q1'")), 44.25f);
    // MS is not a plain copy of a cell but derived on import, here 14.5 / 5 = 2.9.
    EXPECT_FLOAT_EQ(static_cast<float>(Number("SELECT [MS] FROM [Stockpile] WHERE [Name] = 'Q2'")),
                    14.5f / 5.0f);
}

// Workbooks the fuzzer made from lab.xls: one with an entry of its sector table changed, one with its
// texts' lengths changed (which made a general-purpose reader read outside its buffer).
TEST_F(ProjectDbTest, WorkbooksTheFuzzerDamagedAreRefused) {
    for (const char* file : {"damaged-difat.xls", "damaged-strings.xls"}) {
        try {
            ImportWorkbookFile(db_, ImportTarget::Blasts, Fixture(file), {Kind::Worksheet, "Nine"});
            ADD_FAILURE() << file << " imported";
        } catch (const ImportError& e) {
            // The message must carry the file name directly before "is damaged". The std::string
            // is needed because two C strings cannot be added.
            EXPECT_NE(std::string(e.what()).find(file + std::string(" is damaged: ")), std::string::npos)
                << e.what();
        }
    }
    EXPECT_EQ(Number("SELECT count(*) FROM [Blast]"), 0.0);
}

// Runs each TEST_P above twice, once per file.
INSTANTIATE_TEST_SUITE_P(Formats, WorkbookImportTest, ::testing::Values("lab.xlsx", "lab.xls"));

// Builds minimal xlsx files from strings. Workbook and Rels stay the same from test to test; a
// test supplies the sheet and, where it needs one, the shared strings.
class HostileWorkbookTest : public ProjectDbTest {
protected:
    // A zip of the given parts, written with libzip.
    std::string Zip(const std::vector<std::pair<std::string, std::string>>& parts) {
        // The name is the same on each call, and ZIP_TRUNCATE discards the earlier archive, so a
        // test may call Zip repeatedly but has only the latest file.
        const std::string path = PathOf("hostile.xlsx");
        int error = 0;
        zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        for (const auto& [name, data] : parts) {
            // The final 0 leaves the buffer with the caller: libzip neither copies nor frees it.
            // The bytes are read only in zip_close, so the parts must stay alive until then, which
            // the reference parameter ensures.
            zip_source_t* source = zip_source_buffer(zip, data.data(), data.size(), 0);
            zip_file_add(zip, name.c_str(), source, ZIP_FL_OVERWRITE);
        }
        // Compression and writing happen here, so this is where a failure to produce the file
        // shows.
        EXPECT_EQ(zip_close(zip), 0);
        return path;
    }
    // Declares one sheet named S. Its rId1 is looked up in Rels, whose target sheet1.xml is
    // relative to the xl folder, giving xl/sheet1.xml.
    static std::string Workbook() {
        return R"(<workbook xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
               R"(<sheets><sheet name="S" r:id="rId1"/></sheets></workbook>)";
    }
    // Names a shared strings part even for archives that do not contain it. Several tests leave
    // xl/strings.xml out and still expect the sheet to be read.
    static std::string Rels() {
        return R"(<Relationships><Relationship Id="rId1" Type="x/worksheet" Target="sheet1.xml"/>)"
               R"(<Relationship Id="rId2" Type="x/sharedStrings" Target="strings.xml"/></Relationships>)";
    }
};

TEST_F(HostileWorkbookTest, AZipBombStopsAtThePartLimit) {
    // Highly compressible: a few kilobytes that unpack to 4 MB.
    const std::string sheet =
        "<worksheet><sheetData>" + std::string(4 << 20, ' ') + "</sheetData></worksheet>";
    const std::string path = Zip(
        {{"xl/workbook.xml", Workbook()}, {"xl/_rels/workbook.xml.rels", Rels()}, {"xl/sheet1.xml", sheet}});
    WorkbookLimits limits;
    // 1 MB against a sheet of a little over 4 MB, so the limit is crossed while the part is being
    // unpacked.
    limits.maxPartBytes = 1 << 20;
    try {
        // The exception is expected from opening alone, before a row has been asked for.
        OpenWorkbookRows(path, {Kind::Worksheet, "S"}, limits);
        FAIL() << "the bomb was unpacked";
    } catch (const ImportError& e) {
        EXPECT_NE(std::string(e.what()).find("unpacks to more than 1 MB in xl/sheet1.xml"), std::string::npos)
            << e.what();
    }
    // The same file opens under the default limits, which shows that the refusal above came from
    // the size and not from the content.
    EXPECT_NO_THROW(OpenWorkbookRows(path, {Kind::Worksheet, "S"})); // within the usual limit
}

TEST_F(HostileWorkbookTest, EntitiesAreNotExpanded) {
    // a0 is ten characters long and each later entity refers three times to the one before: a1
    // would give 30, a2 90, and a9 196830 characters.
    std::string doctype = "<!DOCTYPE sst [<!ENTITY a0 \"xxxxxxxxxx\">";
    for (int i = 1; i < 10; ++i)
        doctype += "<!ENTITY a" + std::to_string(i) + " \"" + std::string("&a") + std::to_string(i - 1) +
                   ";&a" + std::to_string(i - 1) + ";&a" + std::to_string(i - 1) + ";\">";
    doctype += "]>";
    const std::string strings = doctype + "<sst><si><t>&a9;</t></si><si><t>Name</t></si></sst>";
    // The heading uses text 1, "Name", and the data cell uses text 0, the entity. The column can
    // then be recognised whatever becomes of the reference.
    const std::string sheet = R"(<worksheet><sheetData><row r="1"><c r="A1" t="s"><v>1</v></c></row>)"
                              R"(<row r="2"><c r="A2" t="s"><v>0</v></c></row></sheetData></worksheet>)";
    const std::string path = Zip({{"xl/workbook.xml", Workbook()},
                                  {"xl/_rels/workbook.xml.rels", Rels()},
                                  {"xl/sheet1.xml", sheet},
                                  {"xl/strings.xml", strings}});
    std::unique_ptr<RowSource> rows = OpenWorkbookRows(path, {Kind::Worksheet, "S"});
    ASSERT_EQ(rows->Columns(), std::vector<std::string>{"Name"});
    std::vector<Variant> row;
    // ASSERT ends the test here when there is no row, so that row[0] below is not read from an
    // empty vector.
    ASSERT_TRUE(rows->Next(row));
    // What the unexpanded reference turns into is left open; only its length is bounded.
    EXPECT_LT(row[0].Text().size(), 100u); // 3^9 * 10 characters had it been expanded
}

TEST_F(HostileWorkbookTest, DeeplyNestedTextCostsNoStack) {
    // Text 0 is the heading and text 1 is an item a million runs deep. A reader that recursed once
    // per level would exhaust the stack on it.
    std::string strings = "<sst><si><t>Name</t></si><si>";
    for (int i = 0; i < 1000000; ++i)
        strings += "<r>";
    for (int i = 0; i < 1000000; ++i)
        strings += "</r>";
    strings += "</si></sst>";
    const std::string sheet = R"(<worksheet><sheetData><row r="1"><c r="A1" t="s"><v>0</v></c></row>)"
                              R"(<row r="2"><c r="A2" t="s"><v>1</v></c></row></sheetData></worksheet>)";
    const std::string path = Zip({{"xl/workbook.xml", Workbook()},
                                  {"xl/_rels/workbook.xml.rels", Rels()},
                                  {"xl/sheet1.xml", sheet},
                                  {"xl/strings.xml", strings}});
    // Reaching the heading is enough: text 0 is usable although the deeply nested item follows it
    // in the same part.
    std::unique_ptr<RowSource> rows = OpenWorkbookRows(path, {Kind::Worksheet, "S"});
    EXPECT_EQ(rows->Columns(), std::vector<std::string>{"Name"});
}

TEST_F(HostileWorkbookTest, GarbageAndWideSources) {
    // One path serves two contents in turn, first binary filler and then semicolon-separated text
    // under the same .xls name. Both must end in ImportError, as must a file that does not exist.
    const std::string garbage = PathOf("garbage.xls");
    std::ofstream(garbage, std::ios::binary)
        << std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) << std::string(4000, '\xff');
    EXPECT_THROW(OpenWorkbookRows(garbage, {Kind::Worksheet, "S"}), ImportError);
    std::ofstream(garbage, std::ios::binary) << "Name;SiO2\nB1;20\n";
    EXPECT_THROW(OpenWorkbookRows(garbage, {Kind::Worksheet, "S"}), ImportError);
    EXPECT_THROW(OpenWorkbookRows(PathOf("absent.xlsx"), {Kind::Worksheet, "S"}), ImportError);

    // One stray cell far to the right makes the sheet wider than a table can be.
    const std::string sheet =
        R"(<worksheet><sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>Name</t></is></c>)"
        R"(<c r="XFD1"><v>1</v></c></row></sheetData></worksheet>)";
    // XFD is column 24 * 676 + 6 * 26 + 4 = 16384. The row holds just two cells, but the width is
    // reckoned up to the last one.
    const std::string path = Zip(
        {{"xl/workbook.xml", Workbook()}, {"xl/_rels/workbook.xml.rels", Rels()}, {"xl/sheet1.xml", sheet}});
    EXPECT_THROW(OpenWorkbookRows(path, {Kind::Worksheet, "S"}), ImportError);
}

// A value no door lets in ends the import at its row, named by row and field; the rows before stay. A
// text cell in a number column is still skipped, and counted.
TEST_F(HostileWorkbookTest, BadValuesAreRefusedAtTheirRow) {
    // The opening tag is left unclosed here, so each fragment passed in must start with further
    // attributes or with the closing angle bracket. An empty cell is therefore written as a lone
    // ">".
    auto cell = [](const char* ref, const std::string& xml) {
        return std::string("<c r=\"") + ref + "\"" + xml + "</c>";
    };
    // The text is not escaped. The control characters and the invalid byte in the cases below must
    // reach the part unchanged.
    auto text = [](const std::string& t) {
        return std::string(R"( t="inlineStr"><is><t>)") + t + "</t></is>";
    };
    auto number = [](const std::string& v) { return "><v>" + v + "</v>"; };
    auto row = [&](int r, const std::string& name, const std::string& quantity, const std::string& sio2) {
        const std::string n = std::to_string(r);
        return "<row r=\"" + n + "\">" + cell(("A" + n).c_str(), name) + cell(("B" + n).c_str(), quantity) +
               cell(("C" + n).c_str(), sio2) + "</row>";
    };
    // Clears the table, then imports B1 in row 2, the rows under test, and B3 in row 4. With the
    // good rows on both sides, the count afterwards tells where the import stopped.
    auto import = [&](const std::string& bad) {
        db_.Execute("DELETE FROM [Blast]");
        const std::string sheet =
            "<worksheet><sheetData>" + row(1, text("Name"), text("Quantity"), text("SiO2")) +
            row(2, text("B1"), number("100"), number("14")) + bad +
            row(4, text("B3"), number("100"), number("14")) + "</sheetData></worksheet>";
        const std::string path = Zip({{"xl/workbook.xml", Workbook()},
                                      {"xl/_rels/workbook.xml.rels", Rels()},
                                      {"xl/sheet1.xml", sheet}});
        return ImportWorkbookFile(db_, ImportTarget::Blasts, path, {Kind::Worksheet, "S"});
    };
    const std::string control =
        "Row 3: The Name may not hold control characters such as a tab or a line break.";
    // The number cases differ in where they leave the range: 1e300 is a finite double but too
    // large for a Single, while 1e999 is already too large for a double. The text "inf" is refused
    // as a number that is not finite, unlike "lots" further down, which is merely skipped.
    const struct {
        const char* what;
        std::string row;
        std::string message;
    } cases[] = {
        {"a negative tonnage", row(3, text("B2"), number("-5000"), number("14")),
         "Row 3: The Quantity is a tonnage and may not be negative."},
        {"beyond a single", row(3, text("B2"), number("100"), number("1e300")),
         "Row 3: The SiO2 lies beyond 3.4e38 or -3.4e38, the range of its field."},
        {"beyond a double", row(3, text("B2"), number("1e999"), number("14")),
         "Row 3: The Quantity is not a finite number."},
        {"nan", row(3, text("B2"), number("100"), number("nan")), "Row 3: The SiO2 is not a finite number."},
        {"inf as text", row(3, text("B2"), text("inf"), number("14")),
         "Row 3: The Quantity is not a finite number."},
        {"BEL", row(3, text("B\x07"), number("100"), number("14")), control},
        {"ESC", row(3, text("B\x1b"), number("100"), number("14")), control},
        {"invalid UTF-8", row(3, text("B\xff"), number("100"), number("14")),
         "Row 3: The Name holds bytes that are not valid UTF-8 text."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            import(c.row);
            ADD_FAILURE() << "imported";
        } catch (const ImportError& e) {
            // The whole message is compared, not just a part, since it is what the user reads to
            // find the row and field.
            EXPECT_EQ(e.what(), c.message);
        }
        // B1 from row 2 stays and B3 from row 4 was never reached, so exactly one record remains.
        EXPECT_EQ(Number("SELECT count(*) FROM [Blast]"), 1.0);
    }
    // Text and an empty cell in a number column: the field keeps its default, the text is counted.
    const ImportCount kept =
        import(row(3, text("B2"), text("lots"), ">") + row(5, text("B4"), number("7"), text("n/a")));
    // Row 5 is placed before row 4 in the sheet, and all four of B1 to B4 are still stored.
    EXPECT_EQ(kept.records, 4);
    // "lots" and "n/a" are counted; the empty SiO2 cell of row 3 is not.
    EXPECT_EQ(kept.cellsLeftAtDefaults, 2);
    // The default depends on the field: a Quantity falls back to 0, an unmeasured SiO2 to -1.
    EXPECT_EQ(Number("SELECT [Quantity] FROM [Blast] WHERE [Name] = 'B2'"), 0.0);
    EXPECT_EQ(Number("SELECT [SiO2] FROM [Blast] WHERE [Name] = 'B4'"), -1.0);
}

// Rows as text, one line each, for comparing readings.
std::string Dump(RowSource& rows) {
    // Nulls become a dash and texts are quoted, so an empty cell, an empty text, the text 14 and
    // the number 14 all look different. Numbers have six decimals. The rows are consumed, so a
    // source can be dumped once.
    std::string out;
    for (const std::string& c : rows.Columns())
        out += "[" + c + "]";
    std::vector<Variant> values;
    while (rows.Next(values)) {
        out += "\n" + rows.Where() + ":";
        for (const Variant& v : values)
            out += (v.IsNull()                           ? std::string("-")
                    : v.GetKind() == Variant::Kind::Text ? "'" + v.Text() + "'"
                                                         : std::to_string(v.ToDouble())) +
                   " ";
    }
    return out;
}

// A Latin-1 text in the encodings a part may come in.
enum class Form { Utf8WithMark, Utf16LeWithMark, Utf32Be, DeclaredLatin1 };
// A Latin-1 code is also its Unicode code point, so the UTF-16 and UTF-32 forms only need zero
// bytes added. UTF-32 carries no mark and has to be recognised from its bytes.
std::string Encoded(const std::string& latin1, Form form) {
    std::string out = form == Form::Utf8WithMark      ? "\xEF\xBB\xBF"
                      : form == Form::Utf16LeWithMark ? "\xFF\xFE"
                      : form == Form::DeclaredLatin1  ? "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"
                                                      : "";
    for (const char c : latin1) {
        // Where char is signed, 0xE9 would be negative and fail the test for 0x80. As UTF-8 it
        // becomes two bytes: 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
        const auto code = static_cast<unsigned char>(c);
        if (form == Form::Utf8WithMark && code >= 0x80)
            out += {static_cast<char>(0xC0 | (code >> 6)), static_cast<char>(0x80 | (code & 0x3F))};
        else if (form == Form::Utf16LeWithMark)
            out += {c, '\0'};
        else if (form == Form::Utf32Be)
            out += {'\0', '\0', '\0', c};
        else
            out += c;
    }
    return out;
}

// The sheet is read in pieces as it is unpacked: whatever the size of a piece, markup cut between two
// pieces, entities, CDATA, comments, runs, inline strings, cells without references, cells given twice
// and rows out of order read as they do in one piece, whichever encoding the strings come in.
TEST_F(HostileWorkbookTest, RowsReadTheSameInPiecesOfAnySize) {
    // Text 1 is split over two runs and must read "SiO2", leaving out the phonetic run with its x.
    // Text 2 holds escaped markup and one character beyond ASCII, which is what tells the
    // encodings apart.
    const std::string strings =
        "<sst><si><t>Name</t></si><si><r><t>Si</t></r><r><t>O2</t></r><rPh><t>x</t></rPh>"
        "</si><si><t>&lt;B&amp;1&gt;\xE9</t></si></sst>";
    // Cells without a reference take the next column, so the empty cell in the last row still
    // moves the boolean on to column C. That row has no number and follows row 4, making it row 5.
    // B4 is given twice and the later value, 16, wins. The line break after B3 is normalised by
    // XML to a single line feed.
    const std::string inOrder =
        R"(<?xml version="1.0"?><!-- made by hand --><worksheet><sheetData>)"
        R"(<row r="1"><c t="s"><v>0</v></c><c t="s"><v>1</v></c><c t="inlineStr"><is><t>Remarks</t></is></c></row>)"
        R"(<row r="2"><c r="A2" t="s"><v>2</v></c><c r="B2"><v><![CDATA[14]]></v></c>)"
        R"(<c r="C2" t="inlineStr"><is><t>a&#x42;c</t><r><t xml:space="preserve"> d</t></r></is></c></row>)"
        R"(<row r="4"><c r="A4" t="inlineStr"><is><t>B2</t></is></c><c r="C4" t="e"><v>#N/A</v></c>)"
        R"(<c r="B4"><v>1<!-- cut -->5</v></c><c r="B4"><v>16</v></c></row>)"
        "<row>\r\n<c t=\"str\"><v>B3\r\n</v></c><c/><c t=\"b\"><v>1</v></c></row></sheetData></worksheet>";
    // The same cells, the rows in another order: they are gathered and sorted.
    const std::string outOfOrder =
        R"(<worksheet><sheetData><row r="4"><c r="B4"><v>15</v></c><c r="A4" t="inlineStr"><is><t>B2</t></is></c>)"
        R"(<c r="B4"><v>16</v></c></row><row r="5"><c r="A5" t="str"><v>B3)"
        "\n"
        R"(</v></c><c r="C5" t="b"><v>1</v></c></row><row r="1"><c r="A1" t="s"><v>0</v></c>)"
        R"(<c r="C1" t="inlineStr"><is><t>Remarks</t></is></c><c r="B1" t="s"><v>1</v></c></row><row r="2">)"
        R"(<c r="C2" t="inlineStr"><is><t>aBc d</t></is></c><c r="A2" t="s"><v>2</v></c><c r="B2"><v>14</v></c>)"
        R"(</row></sheetData></worksheet>)";
    // Rows keep their sheet numbers, so the absent row 3 leaves a gap. The error value in C4 reads
    // as empty, just like the C4 that the second sheet does not have.
    const std::string expected = "[Name][SiO2][Remarks]\n"
                                 "Row 2:'<B&1>\xC3\xA9' 14.000000 'aBc d' \n"
                                 "Row 4:'B2' 16.000000 - \n"
                                 "Row 5:'B3\n' - 1.000000 ";
    const Form forms[] = {Form::Utf16LeWithMark, Form::Utf32Be, Form::DeclaredLatin1, Form::Utf8WithMark};
    for (const std::string* sheet : {&inOrder, &outOfOrder}) {
        for (std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{64} << 10}) {
            // The piece sizes 1, 2, 7 and 65536 leave remainders 1, 2, 3 and 0, so each of the
            // four encodings is read once for each sheet. Changing the sizes could leave an
            // encoding untested.
            const Form form = forms[piece % 4];
            SCOPED_TRACE(std::to_string(piece) + (sheet == &inOrder ? " in order" : " out of order") +
                         ", strings in form " + std::to_string(static_cast<int>(form)));
            const std::string path = Zip({{"xl/workbook.xml", Workbook()},
                                          {"xl/_rels/workbook.xml.rels", Rels()},
                                          {"xl/sheet1.xml", *sheet},
                                          {"xl/strings.xml", Encoded(strings, form)}});
            WorkbookLimits limits;
            limits.readChunkBytes = piece;
            EXPECT_EQ(Dump(*OpenWorkbookRows(path, {Kind::Worksheet, "S"}, limits)), expected);
            // The narrower range drops column C and row 5, in both row orders.
            EXPECT_EQ(Dump(*OpenWorkbookRows(path, {Kind::CellRange, "S!A1:B4"}, limits)),
                      "[Name][SiO2]\nRow 2:'<B&1>\xC3\xA9' 14.000000 \nRow 4:'B2' 16.000000 ");
        }
    }
}

// A fault anywhere in the sheet stops the import before its first record, though the rows are written as
// they are read; the faults are told as when the sheet is read whole: the size of the part first, then
// its XML, then its cells.
TEST_F(HostileWorkbookTest, AFaultAnywhereInTheSheetWritesNothing) {
    // A heading and 1998 sound names, well under the 1 MB limit. Placed before a bad cell, they
    // would already be in the table if records were written before the whole sheet had been
    // checked.
    std::string good = R"(<row r="1"><c r="A1" t="inlineStr"><is><t>Name</t></is></c></row>)";
    for (int r = 2; r < 2000; ++r)
        good += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) +
                "\" t=\"inlineStr\"><is><t>B" + std::to_string(r) + "</t></is></c></row>";
    // Rows count from 1, so A0 refers to no cell.
    const std::string badReference = R"(<row r="2000"><c r="A0"><v>1</v></c></row>)";
    // The archive has no shared strings part, so text 3 cannot be found.
    const std::string badString = R"(<row r="2000"><c r="A2000" t="s"><v>3</v></c></row>)";
    // The last three cases settle which fault is told. A bad reference at the start gives way to
    // broken XML at the end, and broken XML at the start gives way to a part that grows beyond the
    // limit.
    const struct {
        const char* what;
        std::string rows;
        std::string tail;
        const char* says;
    } cases[] = {
        {"a bad reference", good + badReference, "", "a cell of S has the reference A0."},
        {"a text it lacks", good + badString, "", "a cell of S refers to a text it does not hold."},
        {"XML after a bad cell", badReference + good, "<row>", "xl/sheet1.xml is not readable XML"},
        {"a cut part", good, "</sheetData", "xl/sheet1.xml is not readable XML"},
        {"too large after bad XML", "<row></c>" + good, std::string(3 << 20, ' '),
         "unpacks to more than 1 MB in xl/sheet1.xml"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string sheet = "<worksheet><sheetData>" + c.rows + "</sheetData></worksheet>" + c.tail;
        // The tail "</sheetData" only marks the case to be cut: the first 9000 bytes end among the
        // names, long before the tail.
        const std::string path =
            Zip({{"xl/workbook.xml", Workbook()},
                 {"xl/_rels/workbook.xml.rels", Rels()},
                 {"xl/sheet1.xml", c.tail == "</sheetData" ? sheet.substr(0, 9000) : sheet}});
        WorkbookLimits limits;
        limits.maxPartBytes = 1 << 20;
        try {
            // The limits go to OpenWorkbookRows, so the source is opened separately from the
            // import. Both calls lie within the try, and the fault may come from either.
            ImportRows(db_, ImportTarget::Blasts, *OpenWorkbookRows(path, {Kind::Worksheet, "S"}, limits),
                       ImportRules::Workbook);
            ADD_FAILURE() << "imported";
        } catch (const ImportError& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
        EXPECT_EQ(Number("SELECT count(*) FROM [Blast]"), 0.0);
    }
}

// Areas count rows and columns from 0 and include both corners, in the order first row, first
// column, last row, last column. F19 is thus row 18, column 5, and AA is column 26.
TEST(ParseSheetRange, TheFormsARangeIsTypedIn) {
    // A dollar sign can end the sheet's name, belong to it or mark a fixed cell:
    // "Cost$Sheet$A1:B2" splits at the last one before the cells. A doubled apostrophe in a quoted
    // name stands for one. Without a sheet the name comes back empty, and a single cell is both
    // corners.
    const struct {
        const char* text;
        const char* sheet;
        CellArea area;
    } cases[] = {
        {"[Blasts$]A1:F19", "Blasts", {0, 0, 18, 5}},
        {"[Blasts$A1:F19]", "Blasts", {0, 0, 18, 5}},
        {"Blasts$A1:F19", "Blasts", {0, 0, 18, 5}},
        {"Blasts!$B$2:$C$3", "Blasts", {1, 1, 2, 2}},
        {"'Lab ''97'!A1:AA10", "Lab '97", {0, 0, 9, 26}},
        {"Cost$Sheet$A1:B2", "Cost$Sheet", {0, 0, 1, 1}},
        {"A1:B2", "", {0, 0, 1, 1}},
        {"Blasts$C5", "Blasts", {4, 2, 4, 2}},
    };
    for (const auto& c : cases) {
        std::string sheet;
        CellArea area;
        ASSERT_TRUE(ParseSheetRange(c.text, sheet, area)) << c.text;
        EXPECT_EQ(sheet, c.sheet) << c.text;
        // The ties compare all four bounds at once, in the same order on both sides.
        EXPECT_EQ(std::tie(area.firstRow, area.firstColumn, area.lastRow, area.lastColumn),
                  std::tie(c.area.firstRow, c.area.firstColumn, c.area.lastRow, c.area.lastColumn))
            << c.text;
    }
    std::string sheet;
    CellArea area;
    // Refused are texts without cells, a bracket left open, row 0, a corner without a row number
    // and a column of four letters.
    for (const char* bad : {"", "Blasts", "Blasts$", "[Blasts$A1", "A0:B2", "A1:B", "ZZZZ1"})
        EXPECT_FALSE(ParseSheetRange(bad, sheet, area)) << bad;
}

TEST(FormWorkbookSource, TheChosenTextWithoutTrailingBlanks) {
    // The kind selects the second of the three texts and the others are ignored. Blanks at the
    // front are kept, since only trailing ones are cut.
    const WorkbookSource s = FormWorkbookSource(Kind::NamedRange, "Sheet", "  Lab  ", "A1:B2");
    EXPECT_EQ(s.kind, Kind::NamedRange);
    EXPECT_EQ(s.text, "  Lab");
    // A choice of nothing but blanks becomes empty and does not fall back on the text of another
    // kind.
    EXPECT_EQ(FormWorkbookSource(Kind::Worksheet, "   ", "Lab", "").text, "");
}

} // namespace
} // namespace kalvera::test
