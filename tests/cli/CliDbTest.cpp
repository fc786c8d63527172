/*
 * Drives the `db` subcommands through RunCli and checks their exit status, their output and the
 * start or the whole of their error text. Each test works in a folder of its own, which the
 * fixture makes and removes. Commands build the databases, and where a test needs rows, backups or
 * a lock that they do not give, it opens the same file through Database and lets go of it before
 * the next command, unless the open connection is the point. The lock test and the killed-demo
 * test start the program at KALVERA_CLI_PATH as a separate process, because they depend on a
 * second process.
 */
#include "Cli.h"
#include "CliTestSupport.h"
#include "FullDisk.h"

#include "database/Backup.h"
#include "database/Database.h"
#include "database/Schema.h"
#include "database/Transaction.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kalvera::cli {
namespace {

using test::Outcome;
using test::RunCli;

// The newline that ends the text adds no empty line, so a dump of a table with n rows gives n + 1
// lines, the header being the first. Empty text gives an empty list.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// A last cell that is empty gets lost, since getline finds nothing after the final tab: "a\tb\t"
// gives two cells, not three. Cell counts are exact only for lines whose last cell holds text.
std::vector<std::string> Cells(const std::string& line) {
    std::vector<std::string> cells;
    std::istringstream in(line);
    for (std::string cell; std::getline(in, cell, '\t');)
        cells.push_back(cell);
    return cells;
}

// Database objects in a test are locals of its body, so they are gone before TearDown deletes the
// folder under them.
class CliDb : public ::testing::Test {
protected:
    void SetUp() override {
        // A random number in the name keeps test processes that run at the same time out of each
        // other's folders.
        std::random_device rd;
        folder_ = std::filesystem::temp_directory_path() / ("kalvera-cli-db-" + std::to_string(rd()));
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::string Path(const std::string& name) const { return (folder_ / name).string(); }
    std::filesystem::path folder_;
};

TEST_F(CliDb, CreateAndStatus) {
    const std::string db = Path("plant.kvdb");
    const Outcome created = RunCli({"db", "create", db});
    ASSERT_EQ(created.status, 0) << created.err;
    // A new database is not quite empty: it already has four stockpiles. The full text is kept
    // because the same report must come back from `status` and from a forced `create`.
    const std::string status =
        "Connected database name: " + db +
        "\nNumber of records in Blast table: 0\nNumber of records in Stockpile table: 4\n"
        "Number of records in Crude table: 0\nNumber of records in Clinker table: 0\n"
        "Number of records in Additives table: 0\nNumber of records in Coal table: 0\n";
    EXPECT_EQ(created.out, status);
    EXPECT_EQ(RunCli({"db", "status", db}).out, status);

    // An existing file is replaced only with --yes.
    Database open;
    // One blast makes the old file distinguishable from a new one: the count must still be 1 after
    // the refused create and 0 after the one with --yes. The connection is closed first, so that
    // it does not hold the file while the commands work on it.
    open.Open(db);
    open.Execute("INSERT INTO [Blast] (Name) VALUES ('B1')");
    open.Close();
    const Outcome refused = RunCli({"db", "create", db});
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("--yes"), std::string::npos);
    EXPECT_NE(RunCli({"db", "status", db}).out.find("Blast table: 1\n"), std::string::npos);
    EXPECT_EQ(RunCli({"db", "create", db, "--yes"}).out, status);
}

TEST_F(CliDb, FilesThatAreNotProjectDatabases) {
    const std::string text = Path("notes.kvdb");
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before a command reads it.
    std::ofstream(text) << "not a database\n";
    // A file with other content and a file that does not exist must end the same way, with status
    // 5 and message 28502, for reading commands and for one that writes.
    for (const std::vector<std::string>& command : {std::vector<std::string>{"db", "status", text},
                                                    {"db", "dump", text, "Blast"},
                                                    {"db", "status", Path("missing.kvdb")},
                                                    {"db", "empty-backup", text, "blasts"}}) {
        const Outcome outcome = RunCli(command);
        EXPECT_EQ(outcome.status, 5) << command[1];
        // rfind with position 0 can match only at the start, so this is a prefix test; the rest of
        // the message may vary.
        EXPECT_EQ(outcome.err.rfind("28502: Error, cannot connect to the project database", 0), 0u)
            << outcome.err;
    }
    // A folder that cannot be replaced: 28001.
    std::filesystem::create_directories(Path("taken.kvdb/inside"));
    // The subfolder keeps taken.kvdb from being empty, so a plain remove of it fails. Even --yes
    // then ends in a message with status 3, unlike the refusal without --yes, which is status 2.
    const Outcome blocked = RunCli({"db", "create", Path("taken.kvdb"), "--yes"});
    EXPECT_EQ(blocked.status, 3);
    EXPECT_EQ(blocked.err, "28001: Error: This database cannot be overwritten.\n");
}

TEST_F(CliDb, DumpPrintsCellsAsTheListsShowThem) {
    const std::string db = test::ProjectDatabase(folder_, "plant.kvdb");
    // A skip raised inside a helper function returns only from that helper, so the test has to ask
    // for itself whether it was skipped and leave.
    if (IsSkipped())
        return;
    ASSERT_EQ(RunCli({"db", "create", db}).status, 0);
    // The table is called Stockpile; the lower-case name shows that case does not matter here.
    const Outcome dump = RunCli({"db", "dump", db, "stockpile"});
    ASSERT_EQ(dump.status, 0) << dump.err;
    const std::vector<std::string> lines = Lines(dump.out);
    // The header and the four stockpiles that a new database holds.
    ASSERT_EQ(lines.size(), 5u);
    const std::vector<std::string> header = Cells(lines[0]);
    ASSERT_EQ(header.size(), 25u);
    EXPECT_EQ(header[0], "Name");
    EXPECT_EQ(header[24], "Cl");
    const std::vector<std::string> first = Cells(lines[1]);
    EXPECT_EQ(first[0], "Actual 1");
    EXPECT_EQ(first[1], "Actual");
    EXPECT_EQ(first[2], "0.00");
    EXPECT_EQ(first[3], "-1.00");

    // Texts that hold the dump's own separators stay in their cell and their line.
    {
        Database raw;
        raw.Open(db);
        // The text is bound as a parameter, so the tab, the line breaks and the backslash reach
        // the cell as they are. The enclosing block closes the connection before the dump.
        raw.Execute("INSERT INTO [Coal] ([Name]) VALUES (?)", {Variant("tab\there\nnew\rline back\\slash")});
    }
    const std::vector<std::string> coal = Lines(RunCli({"db", "dump", db, "Coal"}).out);
    ASSERT_EQ(coal.size(), 2u);
    // Each separator becomes a backslash and a letter, and the backslash itself is doubled, so a
    // real tab and the two characters \t in a text stay distinguishable in the dump.
    EXPECT_EQ(Cells(coal[1])[0], "tab\\there\\nnew\\rline back\\\\slash");
    // A tab left as it is would give the row one cell more than the header, just as a raw newline
    // would break the count of two lines above.
    EXPECT_EQ(Cells(coal[1]).size(), Cells(coal[0]).size());

    // The name has to be that of a known table, or it is a usage error. The dump of Coal that
    // follows shows that no part of the text ran as a statement.
    const Outcome unknown = RunCli({"db", "dump", db, "Blast]; DROP TABLE [Coal"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_EQ(RunCli({"db", "dump", db, "Coal"}).status, 0);
}

TEST_F(CliDb, RestoreAndEmptyTheBackups) {
    const std::string path = test::ProjectDatabase(folder_, "plant.kvdb");
    if (IsSkipped())
        return;
    ASSERT_EQ(RunCli({"db", "create", path}).status, 0);
    {
        Database db;
        db.Open(path);
        db.Execute("INSERT INTO [Blast] (Name, Quantity) VALUES ('B1', 1000), ('B2', 500)");
        // Only the Blast row of B2 is deleted below, so at restore both names still have their
        // stdBlast row. The later count of three lines, a header and two rows, shows that
        // restoring does not double them.
        db.Execute("INSERT INTO [stdBlast] (Name, SiO2) VALUES ('B1', 0.5), ('B2', 0.7)");
        // Each call saves the blast as it stands at that moment, so the list becomes row 1 with B1
        // at 1000, row 2 with B2 at 500 and row 3 with B1 at 600. The quantity of 100 set last is
        // in no backup, so the restore must overwrite it.
        BackupBlast(db, "B1");
        db.Execute("UPDATE [Blast] SET Quantity = 600 WHERE Name = 'B1'");
        BackupBlast(db, "B2");
        db.Execute("DELETE FROM [Blast] WHERE Name = 'B2'");
        BackupBlast(db, "B1");
        db.Execute("UPDATE [Blast] SET Quantity = 100 WHERE Name = 'B1'");
    }
    // Rows 3 and 2 of the list (B1 at 600 t, B2 at 500 t), given in any order, restore in list order.
    const Outcome restored = RunCli({"db", "restore", path, "blasts", "3", "2"});
    ASSERT_EQ(restored.status, 0) << restored.err;
    EXPECT_EQ(restored.out, "2 of 2 rows restored\n");
    const std::vector<std::string> blasts = Lines(RunCli({"db", "dump", path, "Blast"}).out);
    ASSERT_EQ(blasts.size(), 3u);
    EXPECT_EQ(Cells(blasts[1])[0], "B1");
    // Cell 4 is the quantity: 600 comes from row 3, while 1000 would mean row 1 and 100 would mean
    // that nothing was restored.
    EXPECT_EQ(Cells(blasts[1])[4], "600.00");
    EXPECT_EQ(Cells(blasts[2])[0], "B2");
    EXPECT_EQ(Cells(blasts[2])[4], "500.00");
    EXPECT_EQ(Lines(RunCli({"db", "dump", path, "stdBlast"}).out).size(), 3u);
    // Restored rows leave the backup, so only row 1 remains, and the number 2 is out of range in
    // the next command.
    const std::vector<std::string> left = Lines(RunCli({"db", "dump", path, "backup-Blast"}).out);
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(Cells(left[1])[4], "1000.00");

    EXPECT_EQ(RunCli({"db", "restore", path, "blasts", "2"}).status, 2); // no such row any more
    EXPECT_EQ(RunCli({"db", "restore", path, "blasts", "x"}).status, 2);
    EXPECT_EQ(RunCli({"db", "restore", path, "pebbles", "1"}).status, 2);
    ASSERT_EQ(RunCli({"db", "empty-backup", path, "blasts"}).status, 0);
    // One line is the bare header: the command empties the blasts' backup and its stdBlast
    // counterpart together.
    EXPECT_EQ(Lines(RunCli({"db", "dump", path, "backup-Blast"}).out).size(), 1u);
    EXPECT_EQ(Lines(RunCli({"db", "dump", path, "backup-stdBlast"}).out).size(), 1u);
}

// Another program holding the write lock: the command waits briefly, then reports the engine's message.
TEST_F(CliDb, LockedDatabaseGivesTheEnginesMessage) {
    const std::string path = Path("plant.kvdb");
    ASSERT_EQ(RunCli({"db", "create", path}).status, 0);
    Database holder;
    holder.Open(path);
    // Declared after holder and so destroyed before it, while the connection it works on still
    // exists. The insert makes sure that the write lock is really taken, and it stays uncommitted
    // to the end of the test.
    Transaction held(holder);
    holder.Execute("INSERT INTO [Coal] (Name) VALUES ('pending')");
    const std::string command =
        std::string(KALVERA_CLI_PATH) + " db empty-backup '" + path + "' stockpiles 2>" + Path("err.txt");
    // std::system returns a wait status, not an exit code, hence the two macros. The shell passes
    // on the exit status of the command it ran.
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 4);
    std::ifstream err(Path("err.txt"));
    std::string text((std::istreambuf_iterator<char>(err)), {});
    EXPECT_EQ(text, "database error: database is locked\n");
    // Readers are not held up.
    const Outcome status2 = RunCli({"db", "status", path});
    EXPECT_EQ(status2.status, 0);
}

// A full disk met at open is the engine's failure (status 4), as during a write, in every command that
// opens a project database.
TEST_F(CliDb, AFullDiskAtOpenSaysTheDiskIsFull) {
    // The database and the input files are made before the disk counts as full, so that the
    // commands fail at opening the database and not over a missing file.
    const std::string path = Path("plant.kvdb");
    ASSERT_EQ(RunCli({"db", "create", path}).status, 0);
    const std::string request = Path("request.json");
    std::ofstream(request) << "{}";
    std::ofstream(Path("b.rsv")) << "";
    kalvera::test::FullDisk full;
    // Stockpiles A and B need not exist, because the failure comes before their names matter.
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"db", "status", path},
          {"import", "text", "blasts", "--db", path, Path("b.rsv")},
          {"optimize", "blasts", "--db", path, "--request", request},
          {"combine", "--db", path, "--request", request},
          {"stockpiles", "merge", "--db", path, "--into", "A", "B"}}) {
        SCOPED_TRACE(command[0]);
        const Outcome outcome = RunCli(command);
        EXPECT_EQ(outcome.status, 4);
        EXPECT_NE(outcome.err.find("database error: database or disk is full\n"), std::string::npos)
            << outcome.err;
    }
}

TEST_F(CliDb, DemoPlant) {
    const std::string db = test::ProjectDatabase(folder_, "demo.kvdb");
    const std::string again = test::ProjectDatabase(folder_, "again.kvdb");
    if (IsSkipped())
        return;
    const Outcome demo = RunCli({"db", "demo", db});
    ASSERT_EQ(demo.status, 0) << demo.err;
    EXPECT_NE(demo.out.find("Number of records in Blast table: 309\n"), std::string::npos) << demo.out;
    // The same plant every time, table by table.
    ASSERT_EQ(RunCli({"db", "demo", again}).status, 0);
    for (const std::string& table : ProjectTableNames()) {
        const Outcome first = RunCli({"db", "dump", db, table});
        // Checked first, so that two dumps that both failed and printed nothing cannot pass as
        // equal.
        ASSERT_EQ(first.status, 0) << table << ": " << first.err;
        EXPECT_EQ(RunCli({"db", "dump", again, table}).out, first.out) << table;
    }
}

// Killed at any moment, `db demo` leaves no project database or the whole plant, never a part of it.
TEST_F(CliDb, DemoKilledPartWayLeavesNoPartialDatabase) {
    // The same path serves all three attempts, so a later one may start with what a killed one
    // left; --yes lets it go ahead.
    const std::string db = Path("killed.kvdb");
    for (int attempt = 0; attempt < 3; ++attempt) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        // The child does nothing but exec. If that fails, _exit leaves without flushing output
        // buffers copied from the parent or running its exit handlers.
        if (child == 0) {
            ::execl(KALVERA_CLI_PATH, KALVERA_CLI_PATH, "db", "demo", db.c_str(), "--yes",
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Kill it the moment anything appears under the database's name, or late in the build.
        int status = 0;
        // Bounded polling with 250 microseconds between looks. Attempt 0 waits for the file to
        // appear; attempts 1 and 2 also kill at poll 40 and 80, after at least 10 and 20 ms, to
        // hit the build itself.
        for (int poll = 0; poll < 20000 && ::waitpid(child, &status, WNOHANG) == 0; ++poll) {
            if (std::filesystem::exists(db) || (attempt > 0 && poll == 40 * attempt)) {
                ::kill(child, SIGKILL);
                break;
            }
            ::usleep(250);
        }
        ::waitpid(child, &status, 0);
        // No file at all is a valid outcome. If there is one, it must open and hold all 309
        // blasts.
        if (std::filesystem::exists(db)) {
            const Outcome shown = RunCli({"db", "status", db});
            EXPECT_EQ(shown.status, 0) << shown.err;
            EXPECT_NE(shown.out.find("Number of records in Blast table: 309\n"), std::string::npos)
                << shown.out;
            EXPECT_NE(shown.out.find("Number of records in Coal table: "), std::string::npos);
        }
    }
    // The next run replaces what an interrupted one left.
    ASSERT_EQ(RunCli({"db", "demo", db, "--yes"}).status, 0);
    // A finished run must also leave no file under the .building name.
    EXPECT_FALSE(std::filesystem::exists(db + ".building"));
    EXPECT_NE(RunCli({"db", "status", db}).out.find("Blast table: 309\n"), std::string::npos);
}

TEST_F(CliDb, Help) {
    EXPECT_EQ(RunCli({"db", "--help"}).status, 0);
    for (const char* sub : {"create", "status", "dump", "restore", "empty-backup", "demo"}) {
        const Outcome help = RunCli({"db", sub, "--help"});
        EXPECT_EQ(help.status, 0) << sub;
        EXPECT_EQ(help.out.rfind(std::string("usage: kalvera-cli db ") + sub, 0), 0u) << help.out;
    }
    // A missing subcommand, an unknown one and a missing file argument are all usage errors.
    EXPECT_EQ(RunCli({"db"}).status, 2);
    EXPECT_EQ(RunCli({"db", "frobnicate"}).status, 2);
    EXPECT_EQ(RunCli({"db", "status"}).status, 2);
}

} // namespace
} // namespace kalvera::cli
