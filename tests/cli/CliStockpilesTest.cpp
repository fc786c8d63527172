/*
 * Drives the stockpile commands through the in-process command line and checks exit status, both
 * output streams and the stored rows. The fixture gives each test its own folder and project
 * database. Execute and Number open that database only for one statement, so a test can seed rows,
 * run a command and read the result back in turn. The refresh test also needs a second SQLite
 * file, read over ODBC as the outside source.
 */
#include "CliTestSupport.h"
#include "OutsideDatabase.h"

#include "database/Database.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

namespace kalvera::cli {
namespace {

using test::Outcome;
using test::RunCli;

class CliStockpiles : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        folder_ = std::filesystem::temp_directory_path() / ("kalvera-cli-stk-" + std::to_string(rd()));
        std::filesystem::create_directories(folder_);
        db_ = test::ProjectDatabase(folder_, "plant.kvdb");
        // Without a server the database name is empty and the test is already marked skipped, so
        // leave before the create command runs. TearDown still removes the folder.
        if (IsSkipped())
            return;
        ASSERT_EQ(RunCli({"db", "create", db_}).status, 0);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    void Execute(const std::string& sql) {
        Database db;
        db.Open(db_);
        db.Execute(sql);
    }
    double Number(const std::string& sql) {
        Database db;
        db.Open(db_);
        return db.QueryValue(sql).ToDouble();
    }
    std::filesystem::path folder_;
    std::string db_;
};

TEST_F(CliStockpiles, MergeByName) {
    Execute("Insert Into [Stockpile] ([Name], [Source], [Quantity], [SiO2]) Values "
            "('Pile A', 'Pit', 100, 10), ('Pile B', 'Pit', 300, 20), ('Pile C', 'Pit', 5, 1)");
    // The merged SiO2 is weighted by tonnes: (100 * 10 + 300 * 20) / 400 = 17.5. The final count
    // of 5 is Pile C plus four rows this test did not insert, Actual 1 among them.
    const Outcome merged = RunCli(
        {"stockpiles", "merge", "--db", db_, "--into", "Actual 1", "Pile A", "Pile B", "--delete-sources"});
    ASSERT_EQ(merged.status, 0) << merged.err;
    EXPECT_EQ(merged.out, "Actual 1: 400 t\n2 source stockpiles deleted\n");
    EXPECT_EQ(Number("Select [SiO2] From [Stockpile] Where [Name] = 'Actual 1'"), 17.5);
    EXPECT_EQ(Number("Select count(*) From [Stockpile]"), 5);

    const Outcome unknown = RunCli({"stockpiles", "merge", "--db", db_, "--into", "Actual 1", "Pile Z"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_EQ(unknown.err, "no stockpile named Pile Z\n");
    EXPECT_EQ(RunCli({"stockpiles", "merge", "--db", db_, "Pile C"}).status, 2); // no --into
}

TEST_F(CliStockpiles, RefreshActualAsksFirst) {
    const std::string lab = (folder_ / "lab.sqlite").string();
    kalvera::test::WriteOutsideDatabase(
        lab,
        std::string(kalvera::test::kStkpilesTable) +
            "insert into stkpiles values ('Actual 2', 'Lab', 250, 80, 20, 5, 3, 65, 1, 1, 1, 1, 1, 1, 1, "
            "9, 9, 9, 9, 9, 9, 9, 1, 9);");
    const std::string connection = kalvera::test::SqliteOdbcConnection(lab);

    // Without --yes the question goes to standard error and is answered No: the run still ends
    // with status 0, but Actual 2 keeps quantity 0.
    const Outcome no = RunCli({"stockpiles", "refresh-actual", "--db", db_, "--odbc", connection});
    ASSERT_EQ(no.status, 0) << no.err;
    // rfind with start position 0 can match only at the beginning, so this is a prefix test.
    EXPECT_EQ(
        no.err.rfind("29113: The Actual 1, Actual 2, Actual 3 and Actual 4 Stockpiles from the database " +
                         lab + "\n(connected via ",
                     0),
        0u)
        << no.err;
    EXPECT_NE(no.err.find(" [No]\n"), std::string::npos);
    EXPECT_EQ(Number("Select [Quantity] From [Stockpile] Where [Name] = 'Actual 2'"), 0);

    const Outcome yes = RunCli({"stockpiles", "refresh-actual", "--db", db_, "--odbc", connection, "--yes"});
    ASSERT_EQ(yes.status, 0) << yes.err;
    EXPECT_EQ(yes.out, "refreshed Actual 2\n");
    EXPECT_EQ(Number("Select [Quantity] From [Stockpile] Where [Name] = 'Actual 2'"), 250);
    // No column of the lab row holds 2.5, so MS must have been calculated: 20 / (5 + 3).
    EXPECT_FLOAT_EQ(static_cast<float>(Number("Select [MS] From [Stockpile] Where [Name] = 'Actual 2'")),
                    2.5);

    const Outcome missing = RunCli({"stockpiles", "refresh-actual", "--db", db_, "--yes", "--odbc",
                                    kalvera::test::SqliteOdbcConnection((folder_ / "none.sqlite").string())});
    EXPECT_EQ(missing.status, 4);
    EXPECT_EQ(missing.err.rfind("database error: [", 0), 0u) << missing.err;
}

} // namespace
} // namespace kalvera::cli
