/*
 * Tests the `import` command with text files written on the spot and with a workbook from the core
 * test data. The fixture creates an empty project database for every test, and the tests pass it
 * with --db. They check status and messages, and for the stockpiles also the stored row, read back
 * with `db dump`.
 */
#include "CliTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace kalvera::cli::test {
namespace {

class CliImportTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name make the folder unique, even when tests run in
        // parallel processes.
        dir_ = std::filesystem::path(::testing::TempDir()) /
               ("kalvera-cli-import-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
        db_ = ProjectDatabase(dir_, "plant.kvdb");
        // ProjectDatabase can skip the test, but that returns only from the helper; without this
        // check the create command would still run. After a skip or a failed ASSERT here,
        // GoogleTest leaves out the test body but still calls TearDown.
        if (IsSkipped())
            return;
        ASSERT_EQ(RunCli({"db", "create", db_}).status, 0);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::filesystem::path dir_;
    std::string db_;
};

TEST_F(CliImportTest, TextWithTheDefaultLayout) {
    const std::string file = (dir_ / "lab.rsv").string();
    // The fields have fixed widths: 6 characters, then 8, then 10 for each number. Texts keep
    // their padding, so the dump shows "S1" with four blanks, while "1500" is read as a number and
    // shown as 1500.00. The second line ends after its third field and is accepted all the same.
    std::ofstream(file, std::ios::binary) << "S1    north   1500      0         20        5         3\n"
                                          << "S2    south   2500\n";
    const Outcome run = RunCli({"import", "text", "stockpiles", "--db", db_, file});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, ""); // the stockpile text import tells no count, as in the desktop program
    const Outcome dump = RunCli({"db", "dump", db_, "Stockpile"});
    EXPECT_NE(dump.out.find("S1    \tnorth   \t1500.00\t0.00\t20.00\t5.00\t3.00"), std::string::npos)
        << dump.out;

    // The same blasts twice: the engine refuses the first line again.
    std::ofstream(file, std::ios::binary) << "B1\nB2\n";
    const Outcome blasts = RunCli({"import", "text", "blasts", "--db", db_, file});
    EXPECT_EQ(blasts.status, 0);
    EXPECT_EQ(blasts.out, "29000: You have imported 2 data records from file " + file + "\n");
    const Outcome again = RunCli({"import", "text", "blasts", "--db", db_, file});
    EXPECT_EQ(again.status, 4);
    // Only the prefix is checked, as the rest is the engine's own wording.
    EXPECT_EQ(again.err.rfind("database error: ", 0), 0u) << again.err;

    EXPECT_EQ(RunCli({"import", "text", "blasts", "--db", db_, (dir_ / "none.rsv").string()}).status, 5);
}

TEST_F(CliImportTest, WorkbookSources) {
    const std::string book = std::string(KALVERA_TEST_DATA) + "/../../core/import/data/lab.xlsx";
    const Outcome run = RunCli({"import", "workbook", "blasts", "--db", db_, book, "--sheet", "Nine "});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "29000: You have imported 1 data records from file " + book + "\n");

    // A range that the workbook lacks is status 5, the same as a text file that does not exist.
    const Outcome missing = RunCli({"import", "workbook", "blasts", "--db", db_, book, "--range", "Nowhere"});
    EXPECT_EQ(missing.status, 5);
    EXPECT_NE(missing.err.find("has no named range Nowhere"), std::string::npos) << missing.err;

    // A blank sheet name passes the argument check and is turned down later with a numbered
    // message, so it is status 3 and not 2.
    const Outcome blank = RunCli({"import", "workbook", "blasts", "--db", db_, book, "--sheet", "  "});
    EXPECT_EQ(blank.status, 3);
    EXPECT_EQ(blank.err, "28500: No valid data source was specified\n");

    // Naming no source and naming two are both usage errors.
    EXPECT_EQ(RunCli({"import", "workbook", "blasts", "--db", db_, book}).status, 2);
    EXPECT_EQ(
        RunCli({"import", "workbook", "blasts", "--db", db_, book, "--sheet", "A", "--cells", "A1"}).status,
        2);
}

} // namespace
} // namespace kalvera::cli::test
