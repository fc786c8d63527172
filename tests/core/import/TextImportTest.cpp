#include "import/TextImport.h"
#include "database/DatabaseFixture.h"

#include <cstdio>
#include <fstream>

namespace kalvera::test {
namespace {

// A line of the default blast layout: Name 1-6, East 7-14, North 15-24, Elevation 25-34, Quantity
// 35-44, then the twelve elements in columns of 10 from 45 and CostFactor at 165-174.
std::string BlastLine(const std::string& name, double sio2, double al2o3, double fe2o3, double cao,
                      double costFactor) {
    std::string line(174, ' ');
    auto put = [&](int position, const std::string& text) { line.replace(position - 1, text.size(), text); };
    put(1, name);
    put(7, "1000");
    put(15, "2000.5");
    put(25, "300");
    put(35, "5000");
    put(55, std::to_string(sio2));
    put(65, std::to_string(al2o3));
    put(75, std::to_string(fe2o3));
    put(85, std::to_string(cao));
    put(165, std::to_string(costFactor));
    return line;
}

class TextImportTest : public ProjectDbTest {
protected:
    std::string Write(const std::string& contents) {
        const std::string path = PathOf("lab.rsv");
        std::ofstream(path, std::ios::binary) << contents;
        return path;
    }
    std::optional<int> Import(const std::string& contents, ImportTarget target = ImportTarget::Blasts,
                              const IMPORTSPEC& layout = DefaultBlastImportSpec()) {
        return ImportTextFile(db_, target, Write(contents), layout);
    }
    double Field(const std::string& field, const std::string& name, const std::string& table = "Blast") {
        return Number("SELECT [" + field + "] FROM [" + table + "] WHERE [Name] = ?", {Variant(name)});
    }
    // A Single column as the float it is stored as.
    float SingleField(const std::string& field, const std::string& name, const std::string& table = "Blast") {
        return static_cast<float>(Field(field, name, table));
    }
    // The text of the database refusal the import ends with; empty when it ends without one.
    std::string Refusal(const std::string& contents) {
        try {
            Import(contents);
        } catch (const DatabaseError& e) {
            return e.what();
        }
        return {};
    }
    int Count(const std::string& table) {
        return static_cast<int>(Number("SELECT count(*) FROM [" + table + "]"));
    }
};

TEST_F(TextImportTest, DefaultLayoutStoresBlastsTwinsAndDerivedElements) {
    const std::string file = BlastLine("B1", 20, 5, 3, 65, 1.25) + "\n" + BlastLine("B2", 14, 3, 2, 45, 2) +
                             "\r\n" + BlastLine("B3", 15, 3, 2, 44, 0) + "\n";
    EXPECT_EQ(Import(file), 3);
    EXPECT_EQ(Count("Blast"), 3);
    EXPECT_EQ(Count("stdBlast"), 3);
    // The name keeps its blanks: six characters.
    EXPECT_EQ(db_.QueryValue("SELECT [Name] FROM [Blast] ORDER BY rowid").Text(), "B1    ");
    EXPECT_EQ(db_.QueryValue("SELECT [Name] FROM [stdBlast] ORDER BY rowid").Text(), "B1    ");
    EXPECT_FLOAT_EQ(SingleField("CostFactor", "B1    "), 1.25f);
    EXPECT_FLOAT_EQ(SingleField("MS", "B1    "), 2.5f);
    EXPECT_DOUBLE_EQ(Field("North", "B1    "), 2000.5);
    // Oxides the layout reads but the line leaves blank are 0; those it does not read keep -1.
    EXPECT_FLOAT_EQ(SingleField("Titration", "B1    "), 0.0f);
    EXPECT_FLOAT_EQ(SingleField("Cl", "B1    "), -1.0f);
    EXPECT_FLOAT_EQ(SingleField("NaEq", "B1    "), 0.0f); // K2O and Na2O read as 0
}

TEST_F(TextImportTest, AFieldOfLengthZeroIsMissingForTheFormulas) {
    IMPORTSPEC layout = DefaultBlastImportSpec();
    layout.length[7] = 0; // Al2O3
    EXPECT_EQ(Import(BlastLine("B1", 20, 5, 3, 65, 0) + "\n", ImportTarget::Blasts, layout), 1);
    EXPECT_FLOAT_EQ(SingleField("Al2O3", "B1    "), -1.0f);
    for (const char* derived : {"MS", "MA", "LSF", "C3S", "C2S", "C3A"})
        EXPECT_FLOAT_EQ(SingleField(derived, "B1    "), -1.0f) << derived;
    EXPECT_NE(Field("C4AF", "B1    "), -1.0f);
}

TEST_F(TextImportTest, WithoutANameTheTwinTakesTheBlastsDefaultName) {
    IMPORTSPEC layout = DefaultBlastImportSpec();
    layout.length[0] = 0;
    EXPECT_EQ(Import(BlastLine("B1", 20, 5, 3, 65, 0) + "\n", ImportTarget::Blasts, layout), 1);
    EXPECT_EQ(db_.QueryValue("SELECT [Name] FROM [stdBlast]").Text(), "NewBlast");
    EXPECT_FLOAT_EQ(SingleField("MS", "NewBlast"), 2.5f);
}

TEST_F(TextImportTest, ARefusedRecordWithoutANameIsToldWithoutOne) {
    IMPORTSPEC layout = DefaultStockpileImportSpec();
    for (int i = 0; i < kImportSpecSlots; ++i)
        layout.length[i] = 0;
    layout.length[1] = 60; // Source, longer than a text field holds
    try {
        Import(std::string(6, ' ') + std::string(60, 'x') + "\n", ImportTarget::Stockpiles, layout);
        FAIL() << "a source of 60 characters was stored";
    } catch (const DatabaseError& e) {
        const std::string told = e.what();
        EXPECT_EQ(told.rfind("Stockpile (line 1) was refused by the database: ", 0), 0u) << told;
    }
}

TEST_F(TextImportTest, ARefusedLineEndsTheImportAndKeepsTheLinesBefore) {
    const std::string file =
        BlastLine("B1", 20, 5, 3, 65, 0) + "\n" + BlastLine("B2", 20, 5, 3, 65, 0) + "\n";
    EXPECT_EQ(Import(file), 2);
    // The same file again stops at its first line: that blast exists, and the refusal names it and the
    // line rather than the table's rule.
    EXPECT_EQ(Refusal(file), "Blast B1 (line 1) is already in the database.");
    EXPECT_EQ(Count("Blast"), 2);

    const std::string repeated = BlastLine("B3", 20, 5, 3, 65, 0) + "\n" + BlastLine("B3", 1, 1, 1, 1, 0) +
                                 "\n" + BlastLine("B4", 1, 1, 1, 1, 0);
    EXPECT_EQ(Refusal(repeated), "Blast B3 (line 2) is already in the database.");
    EXPECT_EQ(Count("Blast"), 3);
    EXPECT_EQ(Count("stdBlast"), 3);
    EXPECT_FLOAT_EQ(SingleField("SiO2", "B3    "), 20.0f);
}

// However the lines are written, the first refused one ends the import, and every line before it is
// stored: a name given twice before a line no door lets in, and far down a long file.
TEST_F(TextImportTest, TheFirstRefusedLineIsToldAndTheLinesBeforeItAreStored) {
    std::string noNumber = BlastLine("B2", 20, 5, 3, 65, 0);
    noNumber.replace(54, 10, "n/a       ");
    EXPECT_EQ(Refusal(BlastLine("B1", 20, 5, 3, 65, 0) + "\n" + BlastLine("b1", 1, 1, 1, 1, 0) + "\n" +
                      noNumber + "\n"),
              "Blast b1 (line 2) is already in the database.");
    EXPECT_EQ(Count("Blast"), 1);
    EXPECT_EQ(Count("stdBlast"), 1);

    db_.Execute("DELETE FROM [Blast]");
    std::string file;
    char name[8];
    for (int line = 1; line <= 6000; ++line) {
        std::snprintf(name, sizeof name, "X%05d", line == 5500 ? 7 : line);
        file += BlastLine(name, 20, 5, 3, 65, 0) + "\n";
    }
    EXPECT_EQ(Refusal(file), "Blast X00007 (line 5500) is already in the database.");
    EXPECT_EQ(Count("Blast"), 5499);
    EXPECT_EQ(Count("stdBlast"), 5499);
    EXPECT_EQ(db_.QueryValue("SELECT [Name] FROM [Blast] ORDER BY rowid DESC").Text(), "X05499");
}

TEST_F(TextImportTest, ABlastWhoseTwinIsRefusedIsNotKept) {
    // A deviations record left without its blast (written with the relation switched off) takes the name.
    db_.Execute("PRAGMA foreign_keys = OFF");
    db_.Execute("INSERT INTO [stdBlast] ([Name]) VALUES ('B2    ')");
    db_.Execute("PRAGMA foreign_keys = ON");
    const std::string file =
        BlastLine("B1", 20, 5, 3, 65, 0) + "\n" + BlastLine("B2", 20, 5, 3, 65, 0) + "\n";
    EXPECT_EQ(Refusal(file), "Blast B2 (line 2) already has standard deviations in the database.");
    EXPECT_EQ(Count("Blast"), 1);
    EXPECT_EQ(Number("SELECT count(*) FROM [Blast] WHERE [Name] = 'B2    '"), 0.0);

    // A rule of another kind is named with the record, the engine's text kept.
    db_.Execute(
        "CREATE TRIGGER refuse BEFORE INSERT ON [Blast] BEGIN SELECT RAISE(ABORT, 'record is locked'); "
        "END");
    EXPECT_EQ(Refusal(BlastLine("B7", 20, 5, 3, 65, 0)),
              "Blast B7 (line 1) was refused by the database: record is locked");
}

TEST_F(TextImportTest, TheLastLineWithoutLineFeedAndBlankLinesAreImported) {
    IMPORTSPEC layout = DefaultStockpileImportSpec();
    const std::string file = "S1    north   1500\n"
                             "S2    south   2500.5";
    EXPECT_EQ(Import(file, ImportTarget::Stockpiles, layout), 2);
    EXPECT_EQ(db_.QueryValue("SELECT [Source] FROM [Stockpile] WHERE [Name] = 'S2    '").Text(), "south   ");
    EXPECT_DOUBLE_EQ(Field("Quantity", "S2    ", "Stockpile"), 2500.5);
    // A blank line is a record like any other: a blank name and zeros.
    EXPECT_EQ(Import("\n", ImportTarget::Stockpiles, layout), 1);
    EXPECT_DOUBLE_EQ(Field("Quantity", "      ", "Stockpile"), 0.0);
    EXPECT_FLOAT_EQ(SingleField("MS", "      ", "Stockpile"), -1.0f); // SiO2 0 over Al2O3 + Fe2O3 0
}

TEST_F(TextImportTest, NamesInTheWindowsCodePageAreStoredAsText) {
    IMPORTSPEC layout = DefaultStockpileImportSpec();
    EXPECT_EQ(Import("Fl\xe9z  c\xf4t\xe9    100\n", ImportTarget::Stockpiles, layout), 1);
    EXPECT_EQ(db_.QueryValue("SELECT [Source] FROM [Stockpile] WHERE [Quantity] = 100").Text(),
              "c\u00f4t\u00e9    ");
    EXPECT_EQ(FileText("d\u00e9j\u00e0"), "d\u00e9j\u00e0"); // UTF-8 stays as it is
}

TEST_F(TextImportTest, BinaryGarbageIsRefusedAtItsLine) {
    const std::string file =
        BlastLine("B1", 20, 5, 3, 65, 0) + "\n" + std::string("B2\0\x01\x02garbage", 12) + "\n";
    try {
        Import(file);
        FAIL() << "a NUL byte was imported";
    } catch (const ImportError& e) {
        EXPECT_STREQ(e.what(), "Line 2 holds a NUL character: the file is not a text file.");
    }
    EXPECT_EQ(Count("Blast"), 1);
}

// A value no door lets in ends the import at its line, named by line and field; the lines before stay.
TEST_F(TextImportTest, ValuesNoDoorLetsInAreRefusedAtTheirLine) {
    const std::string good = BlastLine("B1", 20, 5, 3, 65, 0);
    auto with = [&](int position, const std::string& text) {
        std::string line = BlastLine("B2", 20, 5, 3, 65, 0);
        line.replace(static_cast<size_t>(position - 1), text.size(), text);
        return line;
    };
    const struct {
        const char* what;
        std::string line;
        std::string message;
    } cases[] = {
        {"text in a number field", with(55, "n/a       "), "Line 2: The SiO2 is not a number."},
        {"nan", with(55, "nan       "), "Line 2: The SiO2 is not a finite number."},
        {"inf", with(55, "-inf      "), "Line 2: The SiO2 is not a finite number."},
        {"beyond a double", with(7, "1e999   "), "Line 2: The East is not a finite number."},
        {"beyond a single", with(55, "1e300     "),
         "Line 2: The SiO2 lies beyond 3.4e38 or -3.4e38, the range of its field."},
        {"a negative tonnage", with(35, "-5000     "),
         "Line 2: The Quantity is a tonnage and may not be negative."},
        {"BEL in a name", with(1, "B\x07"),
         "Line 2: The Name may not hold control characters such as a tab or a line break."},
        {"ESC in a name", with(1, "B\x1b"),
         "Line 2: The Name may not hold control characters such as a tab or a line break."},
        // Not UTF-8, so read as Windows-1252, where 0x81 is no character but the C1 control U+0081.
        {"a C1 control in the code page", with(1, "B\x81"),
         "Line 2: The Name may not hold control characters such as a tab or a line break."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        db_.Execute("DELETE FROM [Blast]");
        try {
            Import(good + "\n" + c.line + "\n" + BlastLine("B3", 20, 5, 3, 65, 0) + "\n");
            ADD_FAILURE() << "imported";
        } catch (const ImportError& e) {
            EXPECT_EQ(e.what(), c.message);
        }
        EXPECT_EQ(Count("Blast"), 1);
        EXPECT_EQ(Count("stdBlast"), 1);
    }
    // What still reads as before: a blank number is 0, a number prefix is taken, 1e-999 is 0, and a
    // surrogate sequence, being no UTF-8, is read as Windows-1252 text.
    db_.Execute("DELETE FROM [Blast]");
    std::string line = BlastLine("\xed\xa0\x80", 20, 5, 3, 65, 0);
    line.replace(54, 10, "          ");
    line.replace(64, 10, "12,5 t    ");
    line.replace(74, 10, "1e-999    ");
    EXPECT_EQ(Import(line + "\n"), 1);
    EXPECT_EQ(db_.QueryValue("SELECT [Name] FROM [Blast]").Text(), "\u00ed\u00a0\u20ac   ");
    EXPECT_FLOAT_EQ(static_cast<float>(Number("SELECT [SiO2] FROM [Blast]")), 0.0f);
    EXPECT_FLOAT_EQ(static_cast<float>(Number("SELECT [Al2O3] FROM [Blast]")), 12.0f);
    EXPECT_FLOAT_EQ(static_cast<float>(Number("SELECT [Fe2O3] FROM [Blast]")), 0.0f);
}

TEST_F(TextImportTest, AFileThatCannotBeOpenedImportsNothing) {
    EXPECT_FALSE(ImportTextFile(db_, ImportTarget::Blasts, PathOf("missing.rsv"), DefaultBlastImportSpec()));
    // A folder, or a device that never ends, is no file to import.
    for (const std::string& path : {dir_.string(), std::string("/dev/zero")}) {
        EXPECT_FALSE(ImportTextFile(db_, ImportTarget::Blasts, path, DefaultBlastImportSpec())) << path;
        EXPECT_FALSE(BuildImportPreview(path)) << path;
    }
    EXPECT_EQ(Count("Blast"), 0);
}

} // namespace
} // namespace kalvera::test
