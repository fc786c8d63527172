/*
 * Exercises listing, totalling and editing of blast, stockpile, additive and coal records against
 * a real database. The fixture gives each test a fresh database with the project schema; tests
 * write through AddRecord, ModifyRecord and DeleteListRecord, then read back through the list
 * functions or plain SQL. AddRecord returns an integer key, and the later calls address the record
 * by it. Cells are compared as formatted text, where -1.00 stands for a missing measurement. Many
 * checks index rows directly, so they depend on the row order as well as on the contents.
 */
#include "EngineDatabase.h"
#include "database/Database.h"
#include "database/RecordEdit.h"
#include "database/Schema.h"
#include "database/TableBrowse.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <map>

namespace kalvera {
namespace {

// A new project database, in a temporary folder or on the test server when the suite runs there: four
// Actual stockpiles, every other table empty.
class TableListTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running side by side apart, and the test name keeps
        // tests within one process apart. Process ids are reused, so a folder left by an earlier
        // run is cleared before the new one is made.
        dir_ = std::filesystem::temp_directory_path() /
               ("kalvera-tables-" + std::to_string(::getpid()) + "-" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        std::string path = (dir_ / "project.kvdb").string();
        std::string skipped;
        // Only a successful Make replaces the path. Otherwise it stays the local file, so there is
        // still a database to create below.
        if (test::EngineOfTheRun() == test::Engine::Server && place_.Make(test::Engine::Server, skipped))
            path = place_.DbText();
        db.Create(path);
        CreateProjectSchema(db);
        // The skip comes after the database is created. GoogleTest still calls TearDown after a
        // skip in SetUp, and TearDown then finds the same state to undo as after a normal test.
        if (!skipped.empty())
            GTEST_SKIP() << skipped;
    }
    void TearDown() override {
        // The connection is closed first, so that neither the server database nor the folder is
        // removed while this test still has it open.
        db.Close();
        place_.Remove();
        std::filesystem::remove_all(dir_);
    }

    // Sets only the name, tonnage and SiO2. The other fields keep their initial values, so the
    // other measured elements count as missing (-1). Names must differ by more than case, because
    // a blast name already in the table is refused.
    std::int64_t AddBlast(const std::string& name, double quantity, double sio2) {
        EditRecord r = InitialRecord(RecordTable::Blast);
        r.values[0] = name;
        r.values[EditFieldIndex(RecordTable::Blast, "Quantity")] = quantity;
        r.values[EditFieldIndex(RecordTable::Blast, "SiO2")] = sio2;
        return AddRecord(db, RecordTable::Blast, r);
    }
    // The source is required: a stockpile record without one is refused by AddRecord. Name and
    // source together need not be unique, so callers should keep the returned key to tell twins
    // apart.
    std::int64_t AddStockpile(const std::string& name, const std::string& source, double quantity) {
        EditRecord r = InitialRecord(RecordTable::Stockpile);
        r.values[0] = name;
        r.values[EditFieldIndex(RecordTable::Stockpile, "Source")] = source;
        r.values[EditFieldIndex(RecordTable::Stockpile, "Quantity")] = quantity;
        return AddRecord(db, RecordTable::Stockpile, r);
    }
    // Reads one value by SQL, past the list and edit functions, so a test sees what was stored
    // rather than what those functions report. Question marks in the statement are bound from
    // values in order.
    double Number(const std::string& sql, const std::vector<Variant>& values = {}) {
        return db.QueryValue(sql, values).ToDouble();
    }

    Database db;

private:
    std::filesystem::path dir_;
    test::EngineDatabasePlace place_;
};

TEST_F(TableListTest, NewDatabaseListsTheActualStockpilesAndAnEmptyAdditiveList) {
    TableList stockpiles;
    FillAllRecords(db, ListTable::Stockpile, stockpiles);
    ASSERT_EQ(stockpiles.rows.size(), 4u);
    // Three leading columns (name, source, quantity) and 22 element columns, so an element is
    // found at column 3 plus its index.
    ASSERT_EQ(stockpiles.columns.size(), 25u);
    for (int i = 0; i < 4; ++i) {
        const ListRow& row = stockpiles.rows[i];
        EXPECT_EQ(row.Cell(0), "Actual " + std::to_string(i + 1));
        EXPECT_EQ(row.Cell(1), "Actual");
        EXPECT_EQ(row.Cell(2), "0.00");
        for (std::size_t c = 3; c < 25; ++c)
            EXPECT_EQ(row.Cell(c), "-1.00") << c;
    }
    TableList additives;
    FillAllRecords(db, ListTable::Additives, additives);
    EXPECT_EQ(additives.caption, "Additives");
    ASSERT_EQ(additives.columns.size(), 25u);
    EXPECT_EQ(additives.columns.front(), "Name");
    EXPECT_EQ(additives.columns[1], "Source");
    EXPECT_EQ(additives.columns.back(), "Cl");
    EXPECT_TRUE(additives.rows.empty());
}

TEST_F(TableListTest, BlastsAreListedByNameAndAdditivesSkipSourceAndQuantity) {
    // Inserted in reverse, and in mixed case: a bytewise sort would put "B2" before "b1", so the
    // expected order holds only if case is ignored.
    AddBlast("B2", 100, 10);
    AddBlast("b1", 100, 20);
    TableList blasts;
    FillAllRecords(db, ListTable::Blast, blasts);
    ASSERT_EQ(blasts.rows.size(), 2u);
    EXPECT_EQ(blasts.rows[0].Cell(0), "b1");
    EXPECT_EQ(blasts.rows[1].Cell(0), "B2");
    // Blasts have five leading columns before the same 22 elements, so their elements start at
    // column 5, not 3.
    EXPECT_EQ(blasts.columns.size(), 27u);

    const std::int64_t id = AddRecord(db, RecordTable::Additive, InitialRecord(RecordTable::Additive));
    TableList additives;
    FillAllRecords(db, ListTable::Additives, additives);
    ASSERT_EQ(additives.rows.size(), 1u);
    const ListRow& row = additives.rows[0];
    EXPECT_EQ(row.key, id);
    EXPECT_EQ(row.Cell(0), "NewAdditive");
    // Source and Quantity stay as blank cells rather than being dropped, which keeps the elements
    // of additives in the same columns as those of stockpiles.
    EXPECT_EQ(row.Cell(1), "");
    EXPECT_EQ(row.Cell(2), "");
    EXPECT_EQ(row.Cell(3), "0.00");  // Titration
    EXPECT_EQ(row.Cell(24), "0.00"); // Cl
    EXPECT_EQ(ReadListRow(db, ListTable::Additives, id).Cell(0), "NewAdditive");
}

TEST_F(TableListTest, KeysInListOrderAndRowsReadByKey) {
    const std::int64_t b2 = AddBlast("B2", 100, 10);
    const std::int64_t b1 = AddBlast("b1", 100, 20);
    const std::int64_t b3 = AddBlast("B3", 100, 30);
    const std::int64_t z9 = AddBlast("Z9", 100, 30);
    const std::int64_t underscore = AddBlast("_z", 100, 30);
    // By name without regard to ASCII case, bytewise otherwise: "_" sorts before the folded letters.
    EXPECT_EQ(ListKeys(db, ListTable::Blast), (std::vector<std::int64_t>{underscore, b1, b2, b3, z9}));
    EXPECT_EQ(ListKeys(db, ListTable::Stockpile).size(), 4u);

    DeleteListRecord(db, ListTable::Blast, b2); // gone since the keys were read
    // Rows come back in the order of the requested keys, not in list order, and a key without a
    // record is left out without an error. Here b3, b2, b1 gives b3 and b1. Callers must therefore
    // match rows by key, not by position. Reading the single row below throws instead.
    const std::vector<ListRow> rows = ReadListRows(db, ListTable::Blast, {b3, b2, b1});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].key, b3);
    EXPECT_EQ(rows[0].Cell(5 + SiO2), "30.00");
    EXPECT_EQ(rows[1].Cell(0), "b1");
    EXPECT_THROW(ReadListRow(db, ListTable::Blast, b2), DatabaseError);

    // More keys than one statement binds.
    std::vector<std::int64_t> many(1200, b1);
    // The last key differs from the 1200 before it, so finding it at the back shows that results
    // from separate statements are joined in request order. Repeated keys are allowed in the
    // request.
    many.push_back(b3);
    EXPECT_EQ(ReadListRows(db, ListTable::Blast, many).back().key, b3);
}

TEST_F(TableListTest, KeysFollowTheFoldedNameBeyondItsFirstBytes) {
    // Added out of order. Names that share their first eight bytes, one that is the start of another,
    // case folded past the eighth byte, and letters beyond ASCII, which neither engine folds.
    const std::vector<std::string> names = {"abcdefghZ",
                                            "\xc3\xa9"
                                            "a",
                                            "ABCDEFGH",
                                            "LongBlastName-002",
                                            "z",
                                            "abcdefghi",
                                            "\xc3\x89"
                                            "a",
                                            "abcdefg",
                                            "Abcdefgh_",
                                            "longblastname-001"};
    // The map compares names with case, unlike the blast table. That is harmless here because no
    // two of the names are equal after folding.
    std::map<std::string, std::int64_t> keyOf;
    for (const std::string& name : names)
        keyOf[name] = AddBlast(name, 100, 10);
    std::vector<std::int64_t> expected;
    // Folding is to lower case, and the underscore shows it: its byte 0x5F lies below "i" (0x69)
    // and "z" (0x7A), but would lie above "I" and "Z" if folded upwards. The accented letters
    // differ in their second byte, 0x89 before 0xA9, and come after "z". Their literals are split
    // because a following "a" would be read as another hexadecimal digit of the escape.
    for (const char* name : {"abcdefg", "ABCDEFGH", "Abcdefgh_", "abcdefghi", "abcdefghZ",
                             "longblastname-001", "LongBlastName-002", "z",
                             "\xc3\x89"
                             "a",
                             "\xc3\xa9"
                             "a"})
        expected.push_back(keyOf.at(name));
    EXPECT_EQ(ListKeys(db, ListTable::Blast), expected);
}

TEST_F(TableListTest, SelectedBlastsTotalWithAQuotedNameAndTheTemporaryTable) {
    AddBlast("O'Brien", 100, -1);
    AddBlast("B2", 100, 20);
    TableList list;
    // Rows follow the order of the selection, since "B2" would come first by name. The unknown
    // name adds no row, which leaves two blasts and the total.
    FillSelectedBlasts(db, {"O'Brien", "B2", "nothing"}, false, list);
    ASSERT_EQ(list.rows.size(), 3u);
    EXPECT_EQ(list.rows[0].Cell(0), "O'Brien");
    EXPECT_EQ(list.rows[2].Cell(0), "Total (Blasts only)");
    EXPECT_EQ(list.rows[2].Cell(4), "200.00");
    // The missing SiO2 is weighted in as -1: (100 * -1 + 100 * 20) / 200 = 9.5.
    EXPECT_EQ(list.rows[2].Cell(5 + SiO2), "9.50");

    db.Execute("INSERT INTO [temp-Blast] SELECT * FROM [Blast] WHERE [Name] = 'B2'");
    // The two tables now disagree on the tonnage, 100 against 50, so the total below shows which
    // of them the flag made the function read.
    db.Execute("UPDATE [temp-Blast] SET [Quantity] = 50");
    TableList temp;
    FillSelectedBlasts(db, {"B2"}, true, temp);
    ASSERT_EQ(temp.rows.size(), 2u);
    EXPECT_EQ(temp.rows[1].Cell(4), "50.00");
}

TEST_F(TableListTest, SelectedStockpilesAndAdditivesTotals) {
    AddStockpile("S1", "pit", 100);
    AddStockpile("S1", "other", 300);
    EditRecord additive = InitialRecord(RecordTable::Additive);
    additive.values[EditFieldIndex(RecordTable::Additive, "SiO2")] = 2.0;
    AddRecord(db, RecordTable::Additive, additive);
    // The same record is reused under a second name; the first was stored as "NewAdditive", the
    // name InitialRecord gives an additive.
    additive.values[0] = std::string("Sand");
    additive.values[EditFieldIndex(RecordTable::Additive, "SiO2")] = 4.0;
    AddRecord(db, RecordTable::Additive, additive);

    TableList onlyAdditives;
    // The additive is listed but left out of the total. With no stockpile tonnes to divide by, the
    // total row has only its label.
    FillSelectedStockpiles(db, {}, {{"Sand", std::nullopt}}, onlyAdditives);
    ASSERT_EQ(onlyAdditives.rows.size(), 2u);
    EXPECT_EQ(onlyAdditives.rows[0].Cell(3 + SiO2), "4.00");
    EXPECT_EQ(onlyAdditives.rows[1].Cell(0), "Total (Stockpiles only)");
    EXPECT_EQ(onlyAdditives.rows[1].Cell(2), "");

    TableList bySource;
    // Two stockpiles are named S1, and the source picks the one with 100 tonnes. Ignoring the
    // source would bring in the other 300.
    FillSelectedStockpiles(db, {{"S1", std::string("pit")}}, {}, bySource);
    ASSERT_EQ(bySource.rows.size(), 2u);
    EXPECT_EQ(bySource.rows[1].Cell(2), "100.00");

    TableList mean;
    FillSelectedAdditives(db, {{"NewAdditive", std::nullopt}, {"Sand", std::nullopt}}, {},
                          {{"S1", std::string("other")}}, mean);
    EXPECT_EQ(mean.caption, "Additives Stockpiles");
    ASSERT_EQ(mean.rows.size(), 4u);
    // A stockpile listed among additives carries its source in the name cell, and its Source cell
    // stays blank.
    EXPECT_EQ(mean.rows[2].Cell(0), "S1 (other)");
    EXPECT_EQ(mean.rows[2].Cell(1), "");
    EXPECT_EQ(mean.rows[2].Cell(2), "300.00");
    EXPECT_EQ(mean.rows[3].Cell(3 + SiO2), "1.67"); // (2 + 4 - 1) / 3, unweighted
}

TEST_F(TableListTest, SelectedCoalsWithNoTonnesShowOnlyTheLabel) {
    EditRecord coal = InitialRecord(RecordTable::Coal); // Quantity 0
    coal.values[0] = std::string("C1");
    AddRecord(db, RecordTable::Coal, coal);
    TableList list;
    // With a tonnage of zero there is nothing to divide by, so even the quantity cell of the total
    // stays blank instead of showing 0.00.
    FillSelectedCoals(db, {"C1"}, list);
    ASSERT_EQ(list.rows.size(), 2u);
    EXPECT_EQ(list.rows[1].Cell(0), "Total");
    EXPECT_EQ(list.rows[1].Cell(1), "");
}

TEST_F(TableListTest, NewBlastWithOnlyANameStoresMissingValuesAndItsStandardDeviations) {
    EditRecord r = InitialRecord(RecordTable::Blast);
    r.values[0] = std::string("B9");
    AddRecord(db, RecordTable::Blast, r);
    EXPECT_EQ(Number("SELECT [East] FROM [Blast]"), -1);
    EXPECT_EQ(Number("SELECT [Quantity] FROM [Blast]"), 0);
    EXPECT_EQ(Number("SELECT [CostFactor] FROM [Blast]"), -1);
    EXPECT_EQ(Number("SELECT [MS] FROM [Blast]"), -1);
    EXPECT_EQ(Number("SELECT [C4AF] FROM [Blast]"), -1);
    // Adding a blast also writes its row in stdBlast, linked by name, with -1 for deviations not
    // yet known.
    EXPECT_EQ(
        Number("SELECT count(*) FROM [stdBlast] WHERE [Name] = 'B9' AND [Cl] = -1 AND [Titration] = -1"), 1);

    // A second blast of that name is refused, with neither of its two records stored.
    EXPECT_THROW(AddRecord(db, RecordTable::Blast, r), DatabaseError);
    // Both counts matter: if the two inserts were not undone together, a refused blast could leave
    // a stray deviation row behind.
    EXPECT_EQ(Number("SELECT count(*) FROM [Blast]"), 1);
    EXPECT_EQ(Number("SELECT count(*) FROM [stdBlast]"), 1);
}

// The name another blast holds is told before writing, without regard to case as the index compares;
// the blast being modified may keep its own name.
TEST_F(TableListTest, ATakenBlastNameIsFoundBeforeWriting) {
    const std::int64_t b1 = AddBlast("B1", 100, 20);
    const std::int64_t b2 = AddBlast("B2", 100, 20);
    EditRecord r = InitialRecord(RecordTable::Blast);
    r.values[0] = std::string("b1");
    // The last argument is the key of the record being modified, or nothing for a new one. The
    // result is empty when the name is free; otherwise it gives the field index and the message to
    // show.
    const auto taken = CheckRecordAgainstTable(db, RecordTable::Blast, r, std::nullopt);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->field, 0);
    EXPECT_EQ(taken->refusal.id, msg::BlastNameTaken);
    EXPECT_EQ(taken->refusal.args, MessageArgs{"b1"});
    EXPECT_TRUE(CheckRecordAgainstTable(db, RecordTable::Blast, r, b2));  // renaming B2 onto B1
    EXPECT_FALSE(CheckRecordAgainstTable(db, RecordTable::Blast, r, b1)); // B1 in other case
    r.values[0] = std::string("B3");
    EXPECT_FALSE(CheckRecordAgainstTable(db, RecordTable::Blast, r, std::nullopt));
    // Stockpiles may share names.
    AddStockpile("Pile", "Q", 10);
    EditRecord pile = InitialRecord(RecordTable::Stockpile);
    pile.values[0] = std::string("Pile");
    EXPECT_FALSE(CheckRecordAgainstTable(db, RecordTable::Stockpile, pile, std::nullopt));
}

TEST_F(TableListTest, RenamingABlastKeepsItsStandardDeviationsAndDeletingRemovesThem) {
    const std::int64_t id = AddBlast("B1", 100, 20);
    std::optional<EditRecord> r = LoadRecord(db, RecordTable::Blast, id);
    ASSERT_TRUE(r);
    // Index 0 of the deviations is Titration, as the query after the rename confirms.
    r->std[0] = 0.5;
    ModifyRecord(db, RecordTable::Blast, id, *r);
    r->values[0] = std::string("B1 renamed");
    ModifyRecord(db, RecordTable::Blast, id, *r);
    // One row means the deviation record was renamed with its blast. A second insert under the new
    // name would leave two.
    EXPECT_EQ(Number("SELECT count(*) FROM [stdBlast]"), 1);
    EXPECT_EQ(Number("SELECT [Titration] FROM [stdBlast] WHERE [Name] = 'B1 renamed'"), 0.5);

    // A blast that lost its stdBlast record (an older database) gets one again on its next save.
    db.Execute("DELETE FROM [stdBlast]");
    r = LoadRecord(db, RecordTable::Blast, id);
    ASSERT_TRUE(r);
    // A missing deviation row loads as -1 values instead of failing the load.
    EXPECT_EQ(r->std[0], -1);
    ModifyRecord(db, RecordTable::Blast, id, *r);
    EXPECT_EQ(Number("SELECT count(*) FROM [stdBlast] WHERE [Name] = 'B1 renamed'"), 1);

    // The copy in the backup table must outlive the blast: deletion reaches the blast and its
    // deviations, but not the backup.
    db.Execute("INSERT INTO [backup-Blast] SELECT * FROM [Blast]");
    DeleteListRecord(db, ListTable::Blast, id);
    EXPECT_EQ(Number("SELECT count(*) FROM [Blast]"), 0);
    EXPECT_EQ(Number("SELECT count(*) FROM [stdBlast]"), 0);
    EXPECT_EQ(Number("SELECT count(*) FROM [backup-Blast]"), 1);
}

TEST_F(TableListTest, StockpileRecordsAreAddressedByTheirRowNotTheirName) {
    EditRecord bare = InitialRecord(RecordTable::Stockpile);
    bare.values[0] = std::string("S");
    EXPECT_THROW(AddRecord(db, RecordTable::Stockpile, bare), DatabaseError); // no source
    EXPECT_EQ(Number("SELECT count(*) FROM [Stockpile]"), 4);

    // The twins share name and source, so an update or deletion by those columns would hit both.
    // Only the row id separates them.
    const std::int64_t first = AddStockpile("Twin", "x", 10);
    const std::int64_t second = AddStockpile("Twin", "x", 20);
    std::optional<EditRecord> r = LoadRecord(db, RecordTable::Stockpile, second);
    ASSERT_TRUE(r);
    r->values[EditFieldIndex(RecordTable::Stockpile, "SiO2")] = 20.0;
    r->values[EditFieldIndex(RecordTable::Stockpile, "Al2O3")] = 5.0;
    r->values[EditFieldIndex(RecordTable::Stockpile, "Fe2O3")] = 3.0;
    ModifyRecord(db, RecordTable::Stockpile, second, *r);
    // The test never sets MS; ModifyRecord recomputes it from the oxides as 20 / (5 + 3) = 2.5.
    // The twin below keeps its -1.
    EXPECT_EQ(
        Number("SELECT [MS] FROM [Stockpile] WHERE rowid = ?", {Variant(static_cast<long long>(second))}),
        2.5);
    EXPECT_EQ(
        Number("SELECT [MS] FROM [Stockpile] WHERE rowid = ?", {Variant(static_cast<long long>(first))}), -1);

    DeleteListRecord(db, ListTable::Stockpile, first);
    EXPECT_EQ(Number("SELECT count(*) FROM [Stockpile] WHERE [Name] = 'Twin'"), 1);
    // For a key that no longer exists, loading returns an empty result while modifying throws, so
    // a save cannot silently update nothing.
    EXPECT_FALSE(LoadRecord(db, RecordTable::Stockpile, first));
    EXPECT_THROW(ModifyRecord(db, RecordTable::Stockpile, first, *r), DatabaseError);
}

} // namespace
} // namespace kalvera
