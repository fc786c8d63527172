#include "PgServer.h"

#include "CliTestSupport.h"
#include "database/Connection.h"
#include "database/Database.h"
#include "database/Schema.h"
#include "database/Statement.h"

namespace kalvera::test {
namespace {

using cli::test::Outcome;
using cli::test::RunCli;

// Every record of every project table with its rowid, as the file holds them.
std::vector<std::vector<Variant>> FileContents(const std::string& path) {
    Database db;
    db.Open(path);
    std::vector<std::vector<Variant>> records;
    for (const SchemaTable& table : ProjectTables()) {
        Statement statement(db, "SELECT rowid, * FROM " + QuoteName(table.name) + " ORDER BY rowid");
        while (statement.Step()) {
            std::vector<Variant> record;
            record.emplace_back(table.name);
            record.emplace_back(static_cast<double>(statement.ColumnInt64(0)));
            for (size_t i = 0; i < table.fields.size(); ++i)
                record.push_back(statement.ColumnValue(static_cast<int>(i) + 1));
            records.push_back(std::move(record));
        }
    }
    return records;
}

class PgCopyTest : public PgServerTest {
protected:
    void SetUp() override {
        PgServerTest::SetUp();
        if (IsSkipped())
            return;
        folder_ = cli::test::TestFolder("pgcopy");
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
        PgServerTest::TearDown();
    }
    std::string Path(const std::string& name) const { return (folder_ / name).string(); }
    std::filesystem::path folder_;
};

TEST_F(PgCopyTest, FileToServerAndBackDumpsIdentically) {
    const std::string demo = Path("demo.kvdb");
    const std::string back = Path("back.kvdb");
    ASSERT_EQ(RunCli({"db", "demo", demo}).status, 0);
    const Outcome there = RunCli({"db", "copy", demo, uri_});
    ASSERT_EQ(there.status, 0) << there.err;
    const Outcome again = RunCli({"db", "copy", uri_, back});
    ASSERT_EQ(again.status, 0) << again.err;
    for (const std::string& table : ProjectTableNames()) {
        SCOPED_TRACE(table);
        const Outcome original = RunCli({"db", "dump", demo, table});
        const Outcome copied = RunCli({"db", "dump", back, table});
        const Outcome onServer = RunCli({"db", "dump", uri_, table});
        ASSERT_EQ(original.status, 0) << original.err;
        EXPECT_EQ(copied.out, original.out);
        EXPECT_EQ(onServer.out, original.out) << onServer.err;
    }
    // Beyond the two decimals of a dump: every value and the stored order exactly.
    const auto records = FileContents(demo);
    EXPECT_GT(records.size(), 100u);
    EXPECT_EQ(FileContents(back), records);
}

// A copy keeps each record's place, gaps included, and the records added afterwards on the server take
// the places the file engine would give them: after the last copied one, or first in an empty table.
TEST_F(PgCopyTest, RecordsAddedAfterACopyFollowTheCopiedOnes) {
    const std::string file = Path("plant.kvdb");
    const std::string back = Path("back.kvdb");
    ASSERT_EQ(RunCli({"db", "create", file}).status, 0);
    {
        Database db;
        db.Open(file);
        db.Execute("INSERT INTO [Crude] ([Name]) VALUES ('c1'), ('c2'), ('c3')");
        db.Execute("DELETE FROM [Crude] WHERE [Name] = 'c2'");
    }
    ASSERT_EQ(RunCli({"db", "copy", file, uri_}).status, 0);
    for (const std::string& path : {file, uri_}) {
        SCOPED_TRACE(path);
        Database db;
        db.Open(path);
        db.Execute("INSERT INTO [Crude] ([Name]) VALUES ('c4')");
        EXPECT_EQ(db.LastInsertRowid(), 4);
        db.Execute("INSERT INTO [Coal] ([Name]) VALUES ('k1')");
        EXPECT_EQ(db.LastInsertRowid(), 1);
    }
    ASSERT_EQ(RunCli({"db", "copy", uri_, back}).status, 0);
    EXPECT_EQ(FileContents(back), FileContents(file));
}

// A copy that the destination refuses part-way writes nothing there: not even the tables.
TEST_F(PgCopyTest, ACopyRefusedPartWayLeavesTheServerAsItWas) {
    const std::string demo = Path("demo.kvdb");
    ASSERT_EQ(RunCli({"db", "demo", demo}).status, 0);
    {
        // Another program stored a text in a number field of the last table: a file keeps it, a server
        // refuses it.
        Database db;
        db.Open(demo);
        db.Execute("INSERT INTO [Coal] ([Name], [Ash]) VALUES ('odd', 'not a number')");
    }
    const Outcome refused = RunCli({"db", "copy", demo, uri_});
    EXPECT_EQ(refused.status, 4);
    EXPECT_NE(refused.err.find("database error: "), std::string::npos) << refused.err;
    Database server;
    server.Open(uri_);
    EXPECT_EQ(MissingProjectTables(server), ProjectTableNames());
}

// A table too large for one piece of the copy to the server arrives whole, in order and with its gaps,
// the characters that the copy's text form escapes included; a record refused pieces after the first
// still leaves nothing behind.
TEST_F(PgCopyTest, ALargeTableCopiesWholeAndIsRefusedWhole) {
    const std::string file = Path("large.kvdb");
    const std::string back = Path("back.kvdb");
    ASSERT_EQ(RunCli({"db", "create", file}).status, 0);
    {
        Database db;
        db.Open(file);
        db.Execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
                   "INSERT INTO [Crude] ([Name]) SELECT 'c' || i || char(9) || '\\N' || char(10) || "
                   "char(13) || '\\' FROM n");
        db.Execute("DELETE FROM [Crude] WHERE rowid % 7 = 3");
    }
    ASSERT_EQ(RunCli({"db", "copy", file, uri_}).status, 0);
    ASSERT_EQ(RunCli({"db", "copy", uri_, back}).status, 0);
    const auto records = FileContents(file);
    EXPECT_GT(records.size(), 17000u);
    EXPECT_EQ(FileContents(back), records);

    // The same table with a record a server refuses at its end, into a new database.
    Database server;
    server.Open(uri_);
    server.Execute("DROP SCHEMA public CASCADE; CREATE SCHEMA public");
    server.Close();
    {
        Database db;
        db.Open(file);
        db.Execute("INSERT INTO [Crude] ([Name], [SiO2]) VALUES ('odd', 'not a number')");
    }
    const Outcome refused = RunCli({"db", "copy", file, uri_});
    EXPECT_EQ(refused.status, 4);
    EXPECT_NE(refused.err.find("database error: "), std::string::npos) << refused.err;
    server.Open(uri_);
    EXPECT_EQ(MissingProjectTables(server), ProjectTableNames());
}

// The status of a server database reads as that of a file, under the URI without its password.
TEST_F(PgCopyTest, CreateStatusAndDumpOnAServer) {
    const std::string file = Path("plant.kvdb");
    const Outcome fileCreated = RunCli({"db", "create", file});
    ASSERT_EQ(fileCreated.status, 0) << fileCreated.err;
    const Outcome created = RunCli({"db", "create", uri_});
    ASSERT_EQ(created.status, 0) << created.err;
    const std::string fileStatus = RunCli({"db", "status", file}).out;
    const std::string status = RunCli({"db", "status", uri_}).out;
    ASSERT_EQ(created.out, status);
    ASSERT_NE(status.find('\n'), std::string::npos);
    EXPECT_EQ(status.substr(0, status.find('\n')), "Connected database name: " + uri_);
    EXPECT_EQ(status.substr(status.find('\n')), fileStatus.substr(fileStatus.find('\n')));
    EXPECT_EQ(RunCli({"db", "dump", uri_, "stockpile"}).out, RunCli({"db", "dump", file, "stockpile"}).out);
    // Never over existing project tables, and never a table outside the project's.
    const Outcome again = RunCli({"db", "create", uri_, "--yes"});
    EXPECT_EQ(again.status, 2);
    EXPECT_NE(again.err.find("already holds project tables"), std::string::npos) << again.err;
    EXPECT_NE(RunCli({"db", "dump", uri_, "pg_class"}).status, 0);
    // A password in the URI never reaches the output, whatever the outcome.
    const std::string secret = "kv-secret-word";
    const std::string withPassword = uri_ + "&user=kv_password_user&password=" + secret;
    for (const auto& words : std::vector<std::vector<std::string>>{{"db", "status", withPassword},
                                                                   {"db", "dump", withPassword, "Blast"},
                                                                   {"db", "create", withPassword}}) {
        const Outcome refused = RunCli(words);
        EXPECT_NE(refused.status, 0);
        EXPECT_EQ((refused.out + refused.err).find(secret), std::string::npos) << refused.out << refused.err;
    }
}

TEST_F(PgCopyTest, DemoAndEmptyBackupOnAServer) {
    const std::string file = Path("demo.kvdb");
    ASSERT_EQ(RunCli({"db", "demo", file}).status, 0);
    const Outcome demo = RunCli({"db", "demo", uri_});
    ASSERT_EQ(demo.status, 0) << demo.err;
    const std::string fileStatus = RunCli({"db", "status", file}).out;
    EXPECT_EQ(demo.out.substr(demo.out.find('\n')), fileStatus.substr(fileStatus.find('\n')));
    EXPECT_EQ(RunCli({"db", "dump", uri_, "Blast"}).out, RunCli({"db", "dump", file, "Blast"}).out);
    EXPECT_EQ(RunCli({"db", "demo", uri_}).status, 4); // never over a project
    PgDatabase db;
    db.Open(uri_);
    db.Execute(
        "INSERT INTO \"backup-Blast\" (\"Name\") VALUES ('B'); INSERT INTO \"backup-stdBlast\" (\"Name\") "
        "VALUES ('B'); INSERT INTO \"backup-Stockpile\" (\"Name\") VALUES ('S')");
    ASSERT_EQ(RunCli({"db", "empty-backup", uri_, "blasts"}).status, 0);
    EXPECT_EQ(db.QueryValue("SELECT (SELECT count(*) FROM \"backup-Blast\") + (SELECT count(*) FROM "
                            "\"backup-stdBlast\") + 10 * (SELECT count(*) FROM \"backup-Stockpile\")"),
              Variant(10.0));
    ASSERT_EQ(RunCli({"db", "empty-backup", uri_, "stockpiles"}).status, 0);
    EXPECT_EQ(db.QueryValue("SELECT count(*) FROM \"backup-Stockpile\""), Variant(0.0));
}

// An empty server database is no project database.
TEST_F(PgCopyTest, EmptyServerDatabaseIsRefused) {
    const Outcome status = RunCli({"db", "status", uri_});
    EXPECT_EQ(status.status, 5);
    EXPECT_NE(status.err.find("none of the tables"), std::string::npos) << status.err;
}

TEST_F(PgCopyTest, FailedCopyLeavesNoFileBehind) {
    const std::string back = Path("back.kvdb");
    // An empty server database is no project database: nothing to copy from.
    const Outcome failed = RunCli({"db", "copy", uri_, back});
    EXPECT_EQ(failed.status, 4);
    EXPECT_NE(failed.err.find("not a project database"), std::string::npos) << failed.err;
    EXPECT_FALSE(std::filesystem::exists(back));
}

TEST_F(PgCopyTest, DestinationWithProjectTablesIsRefusedAndLeftAlone) {
    const std::string demo = Path("demo.kvdb");
    const std::string other = Path("other.kvdb");
    ASSERT_EQ(RunCli({"db", "demo", demo}).status, 0);
    ASSERT_EQ(RunCli({"db", "create", other}).status, 0);
    ASSERT_EQ(RunCli({"db", "copy", demo, uri_}).status, 0);
    const auto before = FileContents(other);
    for (const std::string& destination : {uri_, other}) {
        const Outcome refused = RunCli({"db", "copy", demo, destination});
        EXPECT_EQ(refused.status, 4);
        EXPECT_NE(refused.err.find("already holds project tables"), std::string::npos) << refused.err;
    }
    EXPECT_EQ(FileContents(other), before);
    // The server keeps the first copy only.
    Database file;
    file.Open(demo);
    PgDatabase server;
    server.Open(uri_);
    EXPECT_EQ(server.QueryValue("SELECT count(*) FROM \"Stockpile\""),
              file.QueryValue("SELECT count(*) FROM [Stockpile]"));
}

} // namespace
} // namespace kalvera::test
