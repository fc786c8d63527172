#include "DatabaseFixture.h"

#include "database/Backup.h"
#include "database/Recordset.h"

#include <sqlite3.h>

namespace kalvera::test {
namespace {

class BackupTest : public ProjectDbTest {
protected:
    void AddBlast(const std::string& name, double quantity, float sio2, float sdSio2) {
        db_.Execute("INSERT INTO [Blast] (Name, Quantity, East, SiO2) VALUES (?, ?, 1200.5, ?)",
                    {Variant(name), Variant(quantity), Variant(sio2)});
        db_.Execute("INSERT INTO [stdBlast] (Name, SiO2) VALUES (?, ?)", {Variant(name), Variant(sdSio2)});
    }
    // What a saved result does: back up, then take tonnes (deleting the blast when nothing is left).
    void TakeFromBlast(const std::string& name, double tonnes) {
        BackupBlast(db_, name);
        const double left = Number("SELECT Quantity FROM [Blast] WHERE Name = ?", {Variant(name)}) - tonnes;
        if (left <= 0)
            db_.Execute("DELETE FROM [Blast] WHERE Name = ?", {Variant(name)});
        else
            db_.Execute("UPDATE [Blast] SET Quantity = ? WHERE Name = ?", {Variant(left), Variant(name)});
    }
    double BlastQuantity(const std::string& name) {
        return Number("SELECT Quantity FROM [Blast] WHERE Name = ?", {Variant(name)});
    }
    double Count(const std::string& table) { return Number("SELECT count(*) FROM " + QuoteName(table)); }
    std::vector<BackupListRow> Rows(BackupKind kind, std::vector<size_t> numbers) {
        const BackupList list = ReadBackupList(db_, kind);
        std::vector<BackupListRow> rows;
        for (size_t n : numbers)
            rows.push_back(list.rows.at(n));
        return rows;
    }
};

TEST_F(BackupTest, BlastCopiesAreWholeRecordsDeviationsFirst) {
    AddBlast("B1", 1000, 12.5f, 0.75f);
    db_.Execute("UPDATE [Blast] SET CaO = 44.4, MS = 2.5");
    BackupBlast(db_, "B1");
    Recordset std = Recordset::OpenTable(db_, "backup-stdBlast");
    Recordset blast = Recordset::OpenTable(db_, "backup-Blast");
    Recordset original = Recordset::OpenTable(db_, "Blast");
    ASSERT_EQ(blast.GetRecordCount(), 1);
    for (int i = 0; i < original.GetFieldCount(); ++i)
        EXPECT_EQ(blast.GetField(i), original.GetField(i)) << original.GetFieldInfo(i).name;
    EXPECT_EQ(std.GetField("SiO2"), Variant(0.75f));
    // A blast without deviations still gets its parallel copy, so that later copies pair up.
    db_.Execute("INSERT INTO [Blast] (Name) VALUES ('B2')");
    BackupBlast(db_, "B2");
    EXPECT_EQ(Number("SELECT count(*) FROM [backup-stdBlast] WHERE Name = 'B2'"), 1);
    EXPECT_THROW(BackupBlast(db_, "nobody"), DatabaseError);

    const BackupList list = ReadBackupList(db_, BackupKind::Blasts);
    ASSERT_EQ(list.columns.size(), 27u);
    ASSERT_EQ(list.rows.size(), 2u);
    EXPECT_EQ(list.rows[0][0], "B1");
    EXPECT_EQ(list.rows[0][4], "1000.00");
    EXPECT_EQ(list.rows[0][2], "-1.00");
}

// 1000 t of which 400 t were taken: one backup of 1000 t; restoring it puts back 1000 t and removes it.
// A blast taken whole comes back as a new record with its deviations.
// The work of one backup, counted in engine steps rather than timed: the same for an empty backup table
// as for one of thousands of rows.
TEST_F(BackupTest, ABackupCostsTheSameWhateverTheBackupTablesHold) {
    AddBlast("B1", 1000, 12.5f, 0.75f);
    db_.Execute("INSERT INTO [Stockpile] (Name, Source, Quantity) VALUES ('S', 'Q', 10)");
    const Bookmark stockpile = static_cast<Bookmark>(db_.LastInsertRowid());
    auto stepsOfBackups = [&] {
        long long steps = 0;
        sqlite3_progress_handler(
            db_.Handle(), 1,
            [](void* counter) { return static_cast<int>(++*static_cast<long long*>(counter) < 0); }, &steps);
        BackupBlast(db_, "B1");
        BackupStockpile(db_, stockpile);
        sqlite3_progress_handler(db_.Handle(), 0, nullptr, nullptr);
        return steps;
    };
    const long long few = stepsOfBackups();
    db_.Execute(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
        "INSERT INTO [backup-Blast] (Name) SELECT 'old' || i FROM n; "
        "INSERT INTO [backup-stdBlast] (Name) SELECT Name FROM [backup-Blast] WHERE Name LIKE 'old%'; "
        "INSERT INTO [backup-Stockpile] (Name) SELECT Name FROM [backup-Blast] WHERE Name LIKE 'old%'");
    const long long many = stepsOfBackups();
    EXPECT_LT(many, 2 * few) << few << " steps with empty backups";
    EXPECT_EQ(Count("backup-Blast"), 3002);
    EXPECT_EQ(Number("SELECT count(*) FROM [backup-Stockpile] WHERE Name = 'S' AND Quantity = 10"), 2);
}

TEST_F(BackupTest, RestoreReducedAndDeletedBlasts) {
    AddBlast("B1", 1000, 10, 0.5f);
    AddBlast("B2", 800, 20, 0.9f);
    TakeFromBlast("B1", 400);
    TakeFromBlast("B2", 800);
    ASSERT_EQ(Count("Blast"), 1);
    EXPECT_EQ(RestoreBlasts(db_, Rows(BackupKind::Blasts, {0, 1})), 2);
    EXPECT_EQ(BlastQuantity("B1"), 1000);
    EXPECT_EQ(BlastQuantity("B2"), 800);
    EXPECT_EQ(Number("SELECT SiO2 FROM [stdBlast] WHERE Name = 'B2'"), 0.9f);
    EXPECT_EQ(Number("SELECT East FROM [Blast] WHERE Name = 'B2'"), 1200.5);
    EXPECT_EQ(Count("backup-Blast"), 0);
    EXPECT_EQ(Count("backup-stdBlast"), 0);
}

// Two results took from one blast (1000 t, then 600 t left): restoring the 600.00 row sets the blast to
// 600 t with the deviations saved with that copy, and leaves the 1000 t backup.
TEST_F(BackupTest, RestoreTheBackupWhoseQuantityIsShown) {
    AddBlast("B1", 1000, 10, 0.5f);
    TakeFromBlast("B1", 400);
    db_.Execute("UPDATE [stdBlast] SET SiO2 = 0.25");
    TakeFromBlast("B1", 100);
    const BackupList list = ReadBackupList(db_, BackupKind::Blasts);
    ASSERT_EQ(list.rows.size(), 2u);
    EXPECT_EQ(list.rows[0][4], "1000.00");
    EXPECT_EQ(list.rows[1][4], "600.00");
    // Among several backups, a row whose quantity matches none of them is skipped.
    BackupListRow unmatched = list.rows[1];
    unmatched[4] = "600.10";
    EXPECT_EQ(RestoreBlasts(db_, {unmatched}), 0);
    EXPECT_EQ(BlastQuantity("B1"), 500);
    EXPECT_EQ(RestoreBlasts(db_, {list.rows[1]}), 1);
    EXPECT_EQ(BlastQuantity("B1"), 600);
    EXPECT_EQ(Number("SELECT SiO2 FROM [stdBlast]"), 0.25);
    EXPECT_EQ(Number("SELECT Quantity FROM [backup-Blast]"), 1000);
    EXPECT_EQ(Number("SELECT SiO2 FROM [backup-stdBlast]"), 0.5);
}

// Backups of one stockpile within 0.1 t of each other: whichever row is restored, the first is used.
TEST_F(BackupTest, StockpileBackupsWithinATenthUseTheFirst) {
    db_.Execute("INSERT INTO [Stockpile] (Name, Source, Quantity, SiO2) VALUES ('P', 'S', 500.04, 1)");
    BackupStockpile(db_, static_cast<Bookmark>(db_.LastInsertRowid()));
    db_.Execute("UPDATE [Stockpile] SET Quantity = 500.0, SiO2 = 2 WHERE Name = 'P'");
    BackupStockpile(db_, static_cast<Bookmark>(Number("SELECT rowid FROM [Stockpile] WHERE Name = 'P'")));
    db_.Execute("UPDATE [Stockpile] SET Quantity = 100 WHERE Name = 'P'");
    const std::vector<BackupListRow> second = Rows(BackupKind::Stockpiles, {1});
    EXPECT_EQ(second[0][2], "500.00");
    EXPECT_EQ(RestoreStockpiles(db_, second), 1);
    EXPECT_EQ(Number("SELECT SiO2 FROM [Stockpile] WHERE Name = 'P'"), 1);
    EXPECT_EQ(Number("SELECT Quantity FROM [Stockpile] WHERE Name = 'P'"), 500.04);
    EXPECT_EQ(Number("SELECT SiO2 FROM [backup-Stockpile]"), 2);
    // Name and source together are the key: a stockpile gone is re-created.
    db_.Execute("DELETE FROM [Stockpile] WHERE Name = 'P'");
    EXPECT_EQ(RestoreStockpiles(db_, Rows(BackupKind::Stockpiles, {0})), 1);
    EXPECT_EQ(Number("SELECT count(*) FROM [Stockpile] WHERE Name = 'P' AND Source = 'S'"), 1);
    EXPECT_EQ(Count("backup-Stockpile"), 0);
}

TEST_F(BackupTest, EmptyThenSaveThenRestore) {
    AddBlast("B1", 1000, 10, 0.5f);
    TakeFromBlast("B1", 300);
    EmptyBackup(db_, BackupKind::Blasts);
    EXPECT_EQ(Count("backup-Blast"), 0);
    EXPECT_EQ(Count("backup-stdBlast"), 0);
    db_.Execute("UPDATE [stdBlast] SET SiO2 = 0.125");
    TakeFromBlast("B1", 200);
    db_.Execute("UPDATE [stdBlast] SET SiO2 = 9");
    EXPECT_EQ(RestoreBlasts(db_, Rows(BackupKind::Blasts, {0})), 1);
    EXPECT_EQ(BlastQuantity("B1"), 700);
    EXPECT_EQ(Number("SELECT SiO2 FROM [stdBlast]"), 0.125);

    db_.Execute("INSERT INTO [backup-Stockpile] (Name) VALUES ('x'), ('y')");
    EmptyBackup(db_, BackupKind::Stockpiles);
    EXPECT_EQ(Count("backup-Stockpile"), 0);
}

// A restore is all or nothing: when the deviations cannot be written, the re-created blast goes too and
// the backups stay.
TEST_F(BackupTest, AFailedRestoreChangesNothing) {
    AddBlast("B1", 1000, 10, 0.5f);
    AddBlast("B2", 500, 10, 0.5f);
    TakeFromBlast("B1", 1000);
    TakeFromBlast("B2", 100);
    db_.Execute(
        "CREATE TEMP TRIGGER refuse AFTER INSERT ON [stdBlast] BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    EXPECT_THROW(RestoreBlasts(db_, Rows(BackupKind::Blasts, {1, 0})), DatabaseError);
    EXPECT_EQ(Number("SELECT count(*) FROM [Blast] WHERE Name = 'B1'"), 0);
    EXPECT_EQ(BlastQuantity("B2"), 400);
    EXPECT_EQ(Count("backup-Blast"), 2);
    EXPECT_EQ(Count("backup-stdBlast"), 2);
}

} // namespace
} // namespace kalvera::test
