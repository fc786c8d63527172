#include "DatabaseFixture.h"

#include "chemistry/Elements.h"

#include "database/Recordset.h"
#include "database/Statement.h"
#include "database/VariantToText.h"

#include <sqlite3.h>

#include <cmath>

namespace kalvera::test {
namespace {

using SchemaTest = ProjectDbTest;

TEST_F(SchemaTest, TwelveTablesInOrderWithTheirFieldCounts) {
    const std::vector<std::string> expected = {
        "Blast",   "backup-Blast", "temp-Blast", "Stockpile",       "backup-Stockpile", "Crude",
        "Clinker", "Additives",    "stdBlast",   "backup-stdBlast", "temp-stdBlast",    "Coal"};
    EXPECT_EQ(db_.TableNames(), expected);
    const std::map<std::string, size_t> fieldCounts = {
        {"Blast", 27},           {"backup-Blast", 27},     {"temp-Blast", 27},
        {"Stockpile", 25},       {"backup-Stockpile", 25}, {"Crude", 25},
        {"Clinker", 25},         {"Additives", 23},        {"stdBlast", 14},
        {"backup-stdBlast", 14}, {"temp-stdBlast", 14},    {"Coal", 28}};
    for (const auto& [table, count] : fieldCounts)
        EXPECT_EQ(db_.GetTableDef(table).fields.size(), count) << table;

    const TableDef& blast = db_.GetTableDef("Blast");
    EXPECT_EQ(blast.fields[0].name, "Name");
    EXPECT_EQ(blast.fields[0].type, FieldType::Text);
    EXPECT_EQ(blast.fields[0].size, 50);
    EXPECT_EQ(blast.fields[4].name, "Quantity");
    EXPECT_EQ(blast.fields[4].type, FieldType::Double);
    EXPECT_EQ(blast.fields[5 + CostFactor].name, "CostFactor");
    EXPECT_EQ(blast.fields[5 + Cl].type, FieldType::Single);
    const TableDef& coal = db_.GetTableDef("Coal");
    EXPECT_EQ(coal.fields[2].name, "BTU");
    EXPECT_EQ(coal.fields[2].type, FieldType::Double);
    EXPECT_EQ(coal.fields[7].name, "SiO2");
    EXPECT_EQ(coal.FindField("Titration"), -1);
}

TEST_F(SchemaTest, NewDatabaseHoldsOnlyTheFourActualStockpiles) {
    for (const std::string& table : db_.TableNames()) {
        if (table != "Stockpile") {
            EXPECT_EQ(Number("SELECT count(*) FROM " + QuoteName(table)), 0) << table;
        }
    }
    Recordset rs = Recordset::OpenTable(db_, "Stockpile");
    ASSERT_EQ(rs.GetRecordCount(), 4);
    for (int i = 1; i <= 4; ++i, rs.MoveNext()) {
        EXPECT_EQ(rs.GetField("Name").Text(), "Actual " + std::to_string(i));
        EXPECT_EQ(rs.GetField("Source").Text(), "Actual");
        EXPECT_EQ(rs.GetField("Quantity").ToDouble(), 0.0);
        for (int e = 0; e < kElementCount; ++e)
            EXPECT_EQ(rs.GetField(3 + e), Variant(-1.0f)) << e;
    }
}

// A record inserted with only its name takes every other value from the table's defaults.
TEST_F(SchemaTest, DefaultsPerTable) {
    struct Case {
        std::string table;
        std::map<std::string, Variant> expected;
        Variant otherElements;
    };
    const std::vector<Case> cases = {
        {"Blast",
         {{"East", -1.0}, {"North", -1.0}, {"Elevation", -1.0}, {"Quantity", 0.0}, {"CostFactor", 0.0f}},
         Variant(-1.0f)},
        {"temp-Blast", {{"Quantity", 0.0}, {"CostFactor", 0.0f}}, Variant(-1.0f)},
        {"Stockpile", {{"Source", "unknown"}, {"Quantity", 0.0}, {"CostFactor", -1.0f}}, Variant(-1.0f)},
        {"backup-Stockpile", {{"Source", "unknown"}, {"CostFactor", -1.0f}}, Variant(-1.0f)},
        {"Crude", {{"Source", "unknown"}, {"Quantity", 0.0}, {"CostFactor", -1.0f}}, Variant(-1.0f)},
        {"Clinker", {{"Source", "unknown"}, {"Quantity", -1.0}, {"CostFactor", 0.0f}}, Variant(-1.0f)},
        {"Additives", {{"CostFactor", 0.0f}, {"Cl", -1.0f}}, Variant(-1.0f)},
        {"Coal",
         {{"Quantity", -1.0},
          {"BTU", -1.0},
          {"Ash", -1.0f},
          {"C4AF", 0.0f},
          {"Cl", 0.0f},
          {"CostFactor", 0.0f}},
         Variant(-1.0f)},
        {"backup-stdBlast", {{"SiO2", 0.0f}, {"Cl", 0.0f}}, Variant(0.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        Recordset rs = Recordset::OpenTable(db_, c.table);
        rs.AddNew();
        rs.SetField("Name", Variant("X"));
        rs.Update();
        rs.SetBookmark(rs.GetLastModified());
        for (int i = 1; i < rs.GetFieldCount(); ++i) {
            const std::string& name = rs.GetFieldInfo(i).name;
            if (auto it = c.expected.find(name); it != c.expected.end()) {
                EXPECT_EQ(rs.GetField(i), it->second) << name;
            } else if (rs.GetFieldInfo(i).type == FieldType::Single) {
                EXPECT_EQ(rs.GetField(i), c.otherElements) << name;
            }
        }
    }
    // The default name of each table.
    db_.Execute("INSERT INTO [Coal] DEFAULT VALUES");
    EXPECT_EQ(db_.QueryValue("SELECT Name FROM [Coal] ORDER BY rowid DESC").Text(), "NewCoal");
    db_.Execute("INSERT INTO [Clinker] DEFAULT VALUES");
    EXPECT_EQ(db_.QueryValue("SELECT Name FROM [Clinker] ORDER BY rowid DESC").Text(), "NewClinker");
}

TEST_F(SchemaTest, BlastNamesAreUniqueWithoutRegardToCase) {
    db_.Execute("INSERT INTO [Blast] (Name) VALUES (?)", {Variant("B-100")});
    try {
        db_.Execute("INSERT INTO [Blast] (Name) VALUES (?)", {Variant("b-100")});
        FAIL() << "a second blast of the same name was accepted";
    } catch (const DatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("UNIQUE"), std::string::npos) << e.what();
    }
    // Stockpiles may repeat a name and source.
    db_.Execute("INSERT INTO [Stockpile] (Name, Source) VALUES ('Actual 1', 'Actual')");
    EXPECT_EQ(Number("SELECT count(*) FROM [Stockpile] WHERE Name = 'actual 1'"), 2);
    // A recordset update that breaks the rule is refused and writes nothing.
    Recordset rs = Recordset::OpenTable(db_, "Blast");
    rs.AddNew();
    rs.SetField("Name", Variant("B-100"));
    EXPECT_THROW(rs.Update(), DatabaseError);
    EXPECT_EQ(Number("SELECT count(*) FROM [Blast]"), 1);
}

TEST_F(SchemaTest, NamesOfFiftyCharactersAtMostAndNeverEmpty) {
    for (const std::string& table : {std::string("Blast"), std::string("Stockpile"), std::string("Coal")}) {
        SCOPED_TRACE(table);
        EXPECT_NO_THROW(db_.Execute("INSERT INTO " + QuoteName(table) + " (Name) VALUES (?)",
                                    {Variant(std::string(50, 'a'))}));
        for (const std::string& name : {std::string(51, 'b'), std::string()}) {
            try {
                db_.Execute("INSERT INTO " + QuoteName(table) + " (Name) VALUES (?)", {Variant(name)});
                FAIL() << "name of " << name.size() << " characters accepted";
            } catch (const DatabaseError& e) {
                EXPECT_NE(std::string(e.what()).find("CHECK constraint failed"), std::string::npos)
                    << e.what();
            }
        }
    }
    // Fifty characters, not fifty bytes.
    std::string accented;
    for (int i = 0; i < 50; ++i)
        accented += "\xC3\xA9";
    EXPECT_NO_THROW(db_.Execute("INSERT INTO [Additives] (Name) VALUES (?)", {Variant(accented)}));
    EXPECT_THROW(db_.Execute("INSERT INTO [Stockpile] (Source) VALUES ('')"), DatabaseError);
    EXPECT_THROW(db_.Execute("INSERT INTO [Crude] (Name, SiO2) VALUES ('c', NULL)"), DatabaseError);
}

TEST_F(SchemaTest, BlastAndItsStandardDeviationsCascade) {
    for (const std::string prefix : {"", "temp-"}) {
        SCOPED_TRACE(prefix);
        const std::string blast = QuoteName(prefix + "Blast"), std = QuoteName(prefix + "stdBlast");
        db_.Execute("INSERT INTO " + blast + " (Name) VALUES ('B1')");
        db_.Execute("INSERT INTO " + std + " (Name, SiO2) VALUES ('B1', 0.5)");
        // No orphan standard deviations.
        EXPECT_THROW(db_.Execute("INSERT INTO " + std + " (Name) VALUES ('B2')"), DatabaseError);
        // Renaming carries over, deleting removes both.
        db_.Execute("UPDATE " + blast + " SET Name = 'B1a' WHERE Name = 'B1'");
        EXPECT_EQ(db_.QueryValue("SELECT Name FROM " + std).Text(), "B1a");
        db_.Execute("DELETE FROM " + blast + " WHERE Name = 'B1a'");
        EXPECT_EQ(Number("SELECT count(*) FROM " + std), 0);
    }
    // The backup tables are bound by nothing.
    EXPECT_NO_THROW(db_.Execute("INSERT INTO [backup-stdBlast] (Name) VALUES ('nobody')"));
    db_.Execute("INSERT INTO [backup-Blast] (Name) VALUES ('x'), ('x')");
    EXPECT_EQ(Number("SELECT count(*) FROM [backup-Blast]"), 2);
}

// Single fields hold float values whoever writes them: the layer and plain query text alike.
TEST_F(SchemaTest, SingleFieldsAreRoundedOnEveryWrite) {
    const double tenth = 0.1;
    db_.Execute("INSERT INTO [Blast] (Name, SiO2, East) VALUES ('B', ?, ?)",
                {Variant(tenth), Variant(tenth)});
    EXPECT_EQ(Number("SELECT SiO2 FROM [Blast]"), static_cast<double>(0.1f));
    EXPECT_EQ(Number("SELECT East FROM [Blast]"), 0.1); // a double stays double
    db_.Execute("UPDATE [Blast] SET CaO = 1.0 / 3.0");
    EXPECT_EQ(Number("SELECT CaO FROM [Blast]"), static_cast<double>(1.0f / 3.0f));
    Recordset rs = Recordset::OpenQuery(db_, "Select * From [Blast] Where [Name] = ?", {Variant("B")});
    rs.Edit();
    rs.SetField("MgO", Variant(2.0 / 3.0));
    rs.Update();
    EXPECT_EQ(rs.GetField("MgO"), Variant(2.0f / 3.0f));
    EXPECT_EQ(Number("SELECT MgO FROM [Blast]"), static_cast<double>(2.0f / 3.0f));
    db_.Execute("INSERT INTO [Coal] (Name, Ash, BTU) VALUES ('C', 12.3, 6543.21)");
    EXPECT_EQ(Number("SELECT Ash FROM [Coal]"), static_cast<double>(12.3f));
    EXPECT_EQ(Number("SELECT BTU FROM [Coal]"), 6543.21);
    EXPECT_EQ(VariantToText(Recordset::OpenTable(db_, "Coal").GetField("Ash")), "12.30");

    // A statement of the caller's own, moved before use, and a write of many records at once.
    Statement prepared(db_, "INSERT INTO [Stockpile] (Name, SiO2, Quantity) VALUES ('P', ?, ?)");
    Statement statement(std::move(prepared));
    statement.Bind(1, Variant(0.7));
    statement.Bind(2, Variant(0.7));
    EXPECT_FALSE(statement.Step());
    EXPECT_EQ(Number("SELECT SiO2 FROM [Stockpile] WHERE Name = 'P'"), static_cast<double>(0.7f));
    EXPECT_EQ(Number("SELECT Quantity FROM [Stockpile] WHERE Name = 'P'"), 0.7);
    EXPECT_EQ(db_.Execute("UPDATE [Stockpile] SET CaO = 0.3"), 5); // the change count is the caller's
    EXPECT_EQ(Number("SELECT count(*) FROM [Stockpile] WHERE CaO = ?", {Variant(0.3f)}), 5);
    Statement assigned(db_, "SELECT 1");
    assigned = Statement(db_, "UPDATE [Stockpile] SET MgO = ? WHERE Name = 'P'");
    assigned.Bind(1, Variant(0.9));
    EXPECT_FALSE(assigned.Step());
    EXPECT_EQ(Number("SELECT MgO FROM [Stockpile] WHERE Name = 'P'"), static_cast<double>(0.9f));
}

// The file holds no rule that needs this program: any SQLite client can read and write it.
TEST_F(SchemaTest, OtherSqliteClientsCanWriteTheFile) {
    db_.Close();
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path_.c_str(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    EXPECT_EQ(
        sqlite3_exec(other, "INSERT INTO [Blast] (Name, SiO2) VALUES ('B9', 4.5)", nullptr, nullptr, nullptr),
        SQLITE_OK)
        << sqlite3_errmsg(other);
    sqlite3_close(other);
    db_.Open(path_, ProjectTableNames());
    EXPECT_EQ(Number("SELECT SiO2 FROM [Blast]"), 4.5);
}

} // namespace
} // namespace kalvera::test
