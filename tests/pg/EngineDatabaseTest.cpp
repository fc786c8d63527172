// The database layer's rules, one set of cases run on the file engine and on the server.
#include "EngineDatabase.h"

#include "database/Backup.h"
#include "database/Recordset.h"
#include "database/Schema.h"
#include "database/Statement.h"
#include "database/Transaction.h"

#include <cmath>

namespace kalvera::test {
namespace {

class EngineDatabaseTest : public EngineTest {
protected:
    void AddBlast(const std::string& name, double quantity) {
        db_.Execute("INSERT INTO [Blast] ([Name], [Quantity]) VALUES (?, ?)",
                    {Variant(name), Variant(quantity)});
        db_.Execute("INSERT INTO [stdBlast] ([Name]) VALUES (?)", {Variant(name)});
    }
    std::vector<std::string> Names(const std::string& sql, const std::vector<Variant>& values = {}) {
        Statement statement(db_, sql);
        statement.BindAll(values);
        std::vector<std::string> names;
        while (statement.Step())
            names.push_back(statement.ColumnText(0));
        return names;
    }
    std::unique_ptr<Database> Other() {
        auto other = std::make_unique<Database>();
        other->Open(place_.DbText());
        return other;
    }
};

INSTANTIATE_TEST_SUITE_P(Engines, EngineDatabaseTest, ::testing::Values(Engine::File, Engine::Server),
                         EngineName);

TEST_P(EngineDatabaseTest, RecordNumbersStoredOrderAndChanges) {
    for (const char* name : {"B2", "A1", "C3"})
        AddBlast(name, 100);
    const std::int64_t last = db_.LastInsertRowid();
    db_.Execute("INSERT INTO [Blast] ([Name]) VALUES (?)", {Variant("D4")});
    EXPECT_GT(db_.LastInsertRowid(), last);
    EXPECT_EQ(db_.QueryValue("SELECT [Name] FROM [Blast] WHERE rowid = ?",
                             {Variant(static_cast<double>(db_.LastInsertRowid()))})
                  .Text(),
              "D4");
    // An unsorted query gives the stored order, whatever the engine's plan.
    EXPECT_EQ(Names("SELECT [Name] FROM [Blast] ORDER BY rowid"),
              (std::vector<std::string>{"B2", "A1", "C3", "D4"}));
    EXPECT_EQ(db_.Execute("UPDATE [Blast] SET [Quantity] = ? WHERE [Quantity] = ?",
                          {Variant(50.0), Variant(100.0)}),
              3);
    EXPECT_EQ(db_.Changes(), 3);
    EXPECT_EQ(db_.Execute("DELETE FROM [Blast] WHERE [Name] = ?", {Variant("none")}), 0);
    EXPECT_DOUBLE_EQ(Number("SELECT count(*) FROM [Blast]"), 4);
    EXPECT_TRUE(db_.QueryValue("SELECT [Name] FROM [Blast] WHERE [Name] = ?", {Variant("none")}).IsNull());
}

// A record is found, changed and deleted by its number whatever its length: round ones, and those
// half-way between two singles, are bound in their digits, not an exponent form the server refuses for
// a record number.
TEST_P(EngineDatabaseTest, LongRecordNumbersFindTheirRecords) {
    for (const double rowid : {100000.0, 1000000.0, 16777217.0, 123456789.0, 4000000000.0}) {
        const std::string name = "N" + std::to_string(static_cast<long long>(rowid));
        db_.Execute("INSERT INTO [Blast] (rowid, [Name], [Quantity]) VALUES (?, ?, ?)",
                    {Variant(rowid), Variant(name), Variant(10.0)});
        Recordset found =
            Recordset::OpenQuery(db_, "Select * From [Blast] Where [Name] = ?", {Variant(name)});
        ASSERT_EQ(found.GetRecordCount(), 1) << name;
        EXPECT_EQ(found.GetBookmark(), static_cast<Bookmark>(rowid));
        found.Edit();
        found.SetField("Quantity", Variant(20.0));
        found.Update();
        EXPECT_DOUBLE_EQ(Number("SELECT [Quantity] FROM [Blast] WHERE rowid = ?", {Variant(rowid)}), 20)
            << name;
        found.Delete();
        EXPECT_DOUBLE_EQ(Number("SELECT count(*) FROM [Blast] WHERE [Name] = ?", {Variant(name)}), 0) << name;
    }
}

// Names are found and sorted without regard to ASCII case, bytewise otherwise: "_" (0x5F) sorts before
// the folded letters but after the capitals, and "é" after every ASCII letter and apart from "É".
TEST_P(EngineDatabaseTest, NamesCompareAndSortWithoutRegardToAsciiCase) {
    for (const char* name : {"beta", "Zed", "_x", "Alpha", "\xc3\xa9t\xc3\xa9", "\xc3\x89T\xc3\x89", "gamma"})
        AddBlast(name, 10);
    EXPECT_EQ(Names("SELECT [Name] FROM [Blast] ORDER BY [Name]"),
              (std::vector<std::string>{"_x", "Alpha", "beta", "gamma", "Zed", "\xc3\x89T\xc3\x89",
                                        "\xc3\xa9t\xc3\xa9"}));
    EXPECT_EQ(Names("SELECT [Name] FROM [Blast] WHERE [Name] = ?", {Variant("ALPHA")}),
              (std::vector<std::string>{"Alpha"}));
    EXPECT_EQ(Names("SELECT b.[Name] FROM [Blast] AS b JOIN [stdBlast] AS s ON b.[Name] = s.[Name] "
                    "WHERE b.[Name] = 'ZED'"),
              (std::vector<std::string>{"Zed"}));
    EXPECT_TRUE(Names("SELECT [Name] FROM [Blast] WHERE [Name] = ?", {Variant("\xc3\x89t\xc3\xa9")}).empty());
    // A name that differs only in case is the same name, and refused.
    EXPECT_THROW(db_.Execute("INSERT INTO [Blast] ([Name]) VALUES (?)", {Variant("ALPHA")}), DatabaseError);
    EXPECT_DOUBLE_EQ(Number("SELECT count(*) FROM [Blast]"), 7);
}

// A single field holds the single nearest the value written, rounded once, ties to even; a double field
// holds the value itself.
TEST_P(EngineDatabaseTest, SingleFieldsHoldTheSingleOfTheValueWritten) {
    AddBlast("A", 1);
    // Whole numbers half-way between two singles too, which go to a server in their digits.
    const double cases[] = {0.1,
                            1.0 / 3.0,
                            1.0 + std::ldexp(1.0, -24),
                            1.0 + 3 * std::ldexp(1.0, -24),
                            -0.0,
                            1e-40,
                            123456789.0,
                            16777217.0,
                            16777219.0,
                            std::ldexp(1.0, 40) + std::ldexp(1.0, 16)};
    for (double value : cases) {
        db_.Execute("UPDATE [Blast] SET [SiO2] = ?, [East] = ? WHERE [Name] = ?",
                    {Variant(value), Variant(value), Variant("A")});
        EXPECT_EQ(Number("SELECT [SiO2] FROM [Blast]"), static_cast<double>(static_cast<float>(value)))
            << value;
        EXPECT_EQ(Number("SELECT [East] FROM [Blast]"), value) << value;
    }
    Recordset rs = Recordset::OpenTable(db_, "Blast");
    rs.Edit();
    rs.SetField("CaO", Variant(0.7));
    rs.Update();
    Recordset again = Recordset::OpenQuery(db_, "Select * From [Blast]");
    EXPECT_EQ(again.GetField("CaO").ToDouble(), static_cast<double>(0.7f));
    EXPECT_EQ(again.GetField("CaO").GetKind(), Variant::Kind::Single);
}

TEST_P(EngineDatabaseTest, TableDefinitionsAreTheSchemas) {
    EXPECT_EQ(db_.TableNames(), ProjectTableNames());
    EXPECT_TRUE(db_.HasTable("STOCKPILE"));
    EXPECT_FALSE(db_.HasTable("Stock"));
    EXPECT_THROW(db_.GetTableDef("Stock"), DatabaseError);
    for (const SchemaTable& table : ProjectTables()) {
        const TableDef& def = db_.GetTableDef(table.name);
        ASSERT_EQ(def.fields.size(), table.fields.size()) << table.name;
        for (size_t i = 0; i < def.fields.size(); ++i) {
            const SchemaField& field = table.fields[i];
            EXPECT_EQ(def.fields[i].name, field.name);
            EXPECT_EQ(def.fields[i].type, field.type) << field.name;
            EXPECT_EQ(def.fields[i].size, field.type == FieldType::Text     ? 50
                                          : field.type == FieldType::Single ? 4
                                                                            : 8);
            EXPECT_EQ(def.fields[i].defaultValue,
                      field.type == FieldType::Text ? "'" + field.defaultValue + "'" : field.defaultValue)
                << table.name << "." << field.name;
        }
    }
    EXPECT_EQ(db_.GetTableDef("coal").FindField("btu"), 2);
}

TEST_P(EngineDatabaseTest, RecordsetAddsEditsAndDeletesInStoredOrder) {
    Recordset stockpiles = Recordset::OpenTable(db_, "Stockpile");
    ASSERT_EQ(stockpiles.GetRecordCount(), 4);
    stockpiles.MoveLast();
    EXPECT_EQ(stockpiles.GetField("Name").Text(), "Actual 4");
    stockpiles.AddNew();
    stockpiles.SetField("Name", Variant("New one"));
    stockpiles.Update();
    const Bookmark added = stockpiles.GetLastModified();
    stockpiles.SetBookmark(added);
    // The fields left unset hold the schema's defaults.
    EXPECT_EQ(stockpiles.GetField("Source").Text(), "unknown");
    EXPECT_DOUBLE_EQ(stockpiles.GetField("Quantity").ToDouble(), 0);
    EXPECT_DOUBLE_EQ(stockpiles.GetField("SiO2").ToDouble(), -1);
    stockpiles.Edit();
    stockpiles.SetField("Quantity", Variant(250.5));
    stockpiles.Update();

    Recordset found =
        Recordset::OpenQuery(db_, "Select * From [Stockpile] Where [Name] = ?", {Variant("NEW ONE")});
    ASSERT_EQ(found.GetRecordCount(), 1);
    EXPECT_TRUE(found.IsUpdatable());
    EXPECT_EQ(found.GetBookmark(), added);
    EXPECT_DOUBLE_EQ(found.GetField("Quantity").ToDouble(), 250.5);
    // A rule of the schema refuses the record with the engine's message, and nothing is written.
    found.Edit();
    found.SetField("Name", Variant(""));
    EXPECT_THROW(found.Update(), DatabaseError);
    found.CancelUpdate();
    found.Delete();
    EXPECT_DOUBLE_EQ(Number("SELECT count(*) FROM [Stockpile]"), 4);

    // A query with an alias runs as it is, read-only, also inside a transaction.
    Transaction transaction(db_);
    Recordset aliased = Recordset::OpenQuery(db_, "SELECT s.[Name] FROM [Stockpile] s WHERE s.[Source] = ?",
                                             {Variant("ACTUAL")});
    EXPECT_EQ(aliased.GetRecordCount(), 4);
    EXPECT_FALSE(aliased.IsUpdatable());
    db_.Execute("DELETE FROM [Stockpile] WHERE [Name] = ?", {Variant("Actual 4")});
    transaction.Commit();
    EXPECT_DOUBLE_EQ(Number("SELECT count(*) FROM [Stockpile]"), 3);
}

TEST_P(EngineDatabaseTest, TransactionsAndSavepointsKeepAllOrNothing) {
    const std::unique_ptr<Database> other = Other();
    {
        Transaction outer(db_);
        AddBlast("A", 1);
        {
            Transaction inner(db_);
            AddBlast("B", 1);
        } // not committed: B goes, A stays
        {
            Transaction inner(db_);
            AddBlast("C", 1);
            inner.Commit();
        }
        // Nothing is seen by another connection before the commit.
        EXPECT_DOUBLE_EQ(other->QueryValue("SELECT count(*) FROM [Blast]").ToDouble(), 0);
        outer.Commit();
    }
    EXPECT_EQ(Names("SELECT [Name] FROM [Blast]"), (std::vector<std::string>{"A", "C"}));
    {
        Transaction dropped(db_);
        AddBlast("D", 1);
    }
    // A savepoint outside a transaction begins one, and its release commits it.
    db_.Execute("SAVEPOINT kv_test; DELETE FROM [Blast] WHERE [Name] = 'A'");
    EXPECT_TRUE(db_.InTransaction());
    db_.Execute("RELEASE kv_test");
    EXPECT_FALSE(db_.InTransaction());
    db_.Execute("SAVEPOINT kv_test");
    db_.Execute("DELETE FROM [Blast]");
    db_.Execute("ROLLBACK TO kv_test; RELEASE kv_test");
    EXPECT_FALSE(db_.InTransaction());
    EXPECT_EQ(other->QueryValue("SELECT [Name] FROM [Blast]").Text(), "C");
    EXPECT_DOUBLE_EQ(other->QueryValue("SELECT count(*) FROM [Blast]").ToDouble(), 1);
}

// A refused write inside a transaction undoes only itself, and the transaction goes on, on both engines.
TEST_P(EngineDatabaseTest, ARefusedWriteInATransactionUndoesOnlyItself) {
    AddBlast("A", 1);
    {
        Transaction transaction(db_);
        AddBlast("B", 1);
        EXPECT_THROW(AddBlast("a", 1), DatabaseError);
        EXPECT_THROW(db_.Execute("WITH t (k) AS (VALUES (?)) INSERT INTO [Blast] ([Name]) SELECT k FROM t",
                                 {Variant("b")}),
                     DatabaseError);
        EXPECT_THROW(db_.Execute("UPDATE [Blast] SET [Name] = ? WHERE [Name] = 'B'", {Variant("")}),
                     DatabaseError);
        db_.Execute("UPDATE [Blast] SET [Quantity] = 5 WHERE [Name] = 'B'");
        transaction.Commit();
    }
    EXPECT_FALSE(db_.InTransaction());
    EXPECT_DOUBLE_EQ(Number("SELECT count(*) FROM [Blast]"), 2);
    EXPECT_DOUBLE_EQ(Number("SELECT [Quantity] FROM [Blast] WHERE [Name] = 'B'"), 5);
}

// Statements run again after the schema changed see the change: a table made or dropped, its columns
// changed under a text that ran before, and a table made in a transaction that was rolled back.
TEST_P(EngineDatabaseTest, RepeatedStatementsFollowChangesOfTheSchema) {
    const auto columns = [&] {
        Statement statement(db_, "SELECT * FROM [kv_extra]");
        statement.Step();
        return statement.ColumnCount();
    };
    EXPECT_FALSE(db_.HasTable("kv_extra"));
    db_.Execute("CREATE TABLE [kv_extra] ([Name] TEXT)");
    EXPECT_TRUE(db_.HasTable("KV_EXTRA"));
    for (int run = 0; run < 3; ++run)
        EXPECT_EQ(columns(), 1);
    db_.Execute("DROP TABLE [kv_extra]");
    EXPECT_FALSE(db_.HasTable("kv_extra"));
    db_.Execute("CREATE TABLE [kv_extra] ([Name] TEXT, [Note] TEXT)");
    EXPECT_EQ(columns(), 2);
    {
        Transaction transaction(db_);
        db_.Execute("CREATE TABLE [kv_gone] ([Name] TEXT)");
        EXPECT_TRUE(db_.HasTable("kv_gone"));
    }
    EXPECT_FALSE(db_.HasTable("kv_gone"));
    EXPECT_THROW(db_.Execute("INSERT INTO [kv_gone] ([Name]) VALUES (?)", {Variant("x")}), DatabaseError);

    // A query whose rewrite does not prepare runs as it is, each time, inside a transaction that then
    // writes and commits.
    AddBlast("A", 1);
    Transaction transaction(db_);
    for (int run = 0; run < 3; ++run) {
        Recordset aliased = Recordset::OpenQuery(db_, "SELECT b.[Name] FROM [Blast] b WHERE b.[Quantity] = ?",
                                                 {Variant(1.0)});
        EXPECT_EQ(aliased.GetRecordCount(), 1);
        EXPECT_FALSE(aliased.IsUpdatable());
    }
    db_.Execute("UPDATE [Blast] SET [Quantity] = 2 WHERE [Name] = 'A'");
    transaction.Commit();
    EXPECT_DOUBLE_EQ(Number("SELECT [Quantity] FROM [Blast] WHERE [Name] = 'A'"), 2);
}

TEST_P(EngineDatabaseTest, BackupsRestoreAndEmpty) {
    AddBlast("A", 700);
    AddBlast("B", 300);
    BackupBlast(db_, "A");
    BackupBlast(db_, "b");
    db_.Execute("DELETE FROM [Blast] WHERE [Name] = 'A'");
    const BackupList list = ReadBackupList(db_, BackupKind::Blasts);
    ASSERT_EQ(list.rows.size(), 2u);
    EXPECT_EQ(list.rows[0][0], "A");
    EXPECT_EQ(list.rows[1][0], "B");
    EXPECT_EQ(RestoreBlasts(db_, {list.rows[0]}), 1);
    EXPECT_DOUBLE_EQ(Number("SELECT [Quantity] FROM [Blast] WHERE [Name] = 'A'"), 700);
    EXPECT_DOUBLE_EQ(Number("SELECT count(*) FROM [stdBlast] WHERE [Name] = 'a'"), 1);
    const Variant stockpile = db_.QueryValue("SELECT rowid FROM [Stockpile] WHERE [Name] = 'Actual 2'");
    BackupStockpile(db_, static_cast<Bookmark>(stockpile.ToDouble()));
    EXPECT_EQ(ReadBackupList(db_, BackupKind::Stockpiles).rows.size(), 1u);
    EmptyBackup(db_, BackupKind::Blasts);
    EXPECT_DOUBLE_EQ(Number("SELECT count(*) FROM [backup-Blast]"), 0);
    EXPECT_DOUBLE_EQ(Number("SELECT count(*) FROM [backup-stdBlast]"), 0);
    EXPECT_DOUBLE_EQ(Number("SELECT count(*) FROM [backup-Stockpile]"), 1);
}

} // namespace
} // namespace kalvera::test
