#include "DatabaseFixture.h"
#include "FullDisk.h"

#include "database/Connection.h"
#include "database/Recordset.h"
#include "database/Transaction.h"
#include "messages/MessageTable.h"
#include "messages/ScriptedUserInterface.h"

#include <fstream>

namespace kalvera::test {
namespace {

using Shown = ScriptedUserInterface::Shown;

// Keeps the file prompts asked for, besides the scripted answers.
class PromptRecordingInterface : public ScriptedUserInterface {
public:
    std::vector<FilePrompt> prompts;
    bool PromptForFileName(const FilePrompt& prompt, std::string& path) override {
        prompts.push_back(prompt);
        return ScriptedUserInterface::PromptForFileName(prompt, path);
    }
    // What was shown besides the file prompts.
    std::vector<int> MessageIds() const {
        std::vector<int> ids;
        for (const Shown& s : shown) {
            if (s.kind != Shown::Kind::File && s.id != 0)
                ids.push_back(s.id);
        }
        return ids;
    }
    std::vector<Shown::Kind> Kinds() const {
        std::vector<Shown::Kind> kinds;
        for (const Shown& s : shown) {
            if (s.kind != Shown::Kind::File)
                kinds.push_back(s.kind);
        }
        return kinds;
    }
};

class ConnectionTest : public TempDirTest {
protected:
    std::string NewDatabase(const std::string& name) {
        const std::string path = PathOf(name);
        Database db;
        db.Create(path);
        CreateProjectSchema(db);
        return path;
    }
    std::vector<Shown::Kind> Kinds() const { return ui_.Kinds(); }

    DatabaseLink link_;
    PromptRecordingInterface ui_;
};

TEST_F(ConnectionTest, StatusOfANewDatabase) {
    link_.path = NewDatabase("new.kvdb");
    ASSERT_TRUE(OpenProjectDatabase(link_, ui_));
    EXPECT_TRUE(link_.connected);
    ASSERT_EQ(ui_.shown.size(), 1u);
    EXPECT_EQ(ui_.shown[0].kind, Shown::Kind::Text);
    EXPECT_EQ(ui_.shown[0].text, "Connected database name: " + link_.path +
                                     "\nNumber of records in Blast table: 0\n"
                                     "Number of records in Stockpile table: 4\n"
                                     "Number of records in Crude table: 0\n"
                                     "Number of records in Clinker table: 0\n"
                                     "Number of records in Additives table: 0\n"
                                     "Number of records in Coal table: 0");
    // Nothing is shown for a project that is not connected.
    DisconnectProjectDatabase(link_);
    ShowDatabaseStatus(link_, ui_);
    EXPECT_EQ(ui_.shown.size(), 1u);
}

// A file that is not a project database is refused with 28502, left as it was, and the path kept.
TEST_F(ConnectionTest, RefusesFilesThatAreNotProjectDatabases) {
    const std::string text = PathOf("notes.kvdb"), empty = PathOf("empty.kvdb"), other = PathOf("other.kvdb");
    std::ofstream(text) << "Blast;Stockpile\nnot a database\n";
    std::ofstream(empty).close();
    {
        Database db;
        db.Create(other);
        db.Execute("CREATE TABLE Notes (Line TEXT)");
    }
    auto bytes = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string otherBefore = bytes(other);
    for (const std::string& path : {text, empty, other, PathOf("missing.kvdb"), dir_.string()}) {
        SCOPED_TRACE(path);
        ScriptedUserInterface ui;
        link_.connected = true;
        link_.path = path;
        DatabaseError failure("");
        EXPECT_FALSE(OpenProjectDatabase(link_, ui, &failure));
        EXPECT_FALSE(link_.connected);
        EXPECT_EQ(link_.path, path);
        EXPECT_EQ(ui.Ids(), std::vector<int>{msg::CannotConnect});
        EXPECT_STRNE(failure.what(), "");
        EXPECT_FALSE(link_.db->IsOpen());
    }
    EXPECT_EQ(std::filesystem::file_size(empty), 0u);
    EXPECT_FALSE(std::filesystem::exists(empty + "-wal"));
    EXPECT_EQ(bytes(other), otherBefore); // a database of another program is left exactly as it was
}

// Opening writes the shared-memory index of the log; on a full disk that fails with the system's ENOSPC,
// which is a full disk to the user, not an I/O fault.
TEST_F(ConnectionTest, AFullDiskAtOpenSaysTheDiskIsFull) {
    const std::string path = NewDatabase("full.kvdb");
    ASSERT_FALSE(std::filesystem::exists(path + "-shm"));
    FullDisk full;
    ScriptedUserInterface ui;
    link_.path = path;
    DatabaseError failure("");
    EXPECT_FALSE(OpenProjectDatabase(link_, ui, &failure));
    EXPECT_TRUE(failure.DiskFull()) << failure.what();
    EXPECT_STREQ(failure.what(), "database or disk is full");
}

// An older project database without some tables connects; the status names what it lacks, and only the
// commands on the missing tables fail, with the engine's message.
TEST_F(ConnectionTest, AnOlderDatabaseConnectsAndNamesItsMissingTables) {
    const std::string path = NewDatabase("older.kvdb");
    {
        Database db;
        db.Open(path);
        db.Execute("DROP TABLE [backup-Blast]");
        db.Execute("DROP TABLE [backup-stdBlast]");
        db.Execute("DROP TABLE [Coal]");
    }
    link_.path = path;
    ASSERT_TRUE(OpenProjectDatabase(link_, ui_));
    EXPECT_TRUE(link_.connected);
    EXPECT_EQ(MissingProjectTables(*link_.db),
              (std::vector<std::string>{"backup-Blast", "backup-stdBlast", "Coal"}));
    ASSERT_EQ(ui_.shown.size(), 1u);
    const std::string& status = ui_.shown[0].text;
    EXPECT_NE(status.find("Number of records in Stockpile table: 4\n"), std::string::npos) << status;
    EXPECT_NE(status.find("Number of records in Coal table: (table missing)"), std::string::npos) << status;
    EXPECT_NE(
        status.find(
            "lacks the tables backup-Blast, backup-stdBlast and Coal; the commands that use them will fail."),
        std::string::npos)
        << status;
    EXPECT_THROW(link_.db->Execute("DELETE FROM [backup-Blast]"), DatabaseError);
    link_.db->Execute("INSERT INTO [Blast] ([Name]) VALUES ('B1')");
}

TEST_F(ConnectionTest, CreateCommand) {
    // Cancelled file prompt: nothing changes but the document is marked modified.
    link_.path = PathOf("current.kvdb");
    ui_.fileChoices = {std::nullopt};
    EXPECT_TRUE(RunCreateCommand(link_, ui_));
    EXPECT_FALSE(link_.connected);
    EXPECT_TRUE(Kinds().empty());
    // The file is asked for with the database title, filter and extension, starting from the current path.
    ASSERT_EQ(ui_.prompts.size(), 1u);
    EXPECT_EQ(ui_.prompts[0].titleId, msg::OpenProjectDatabaseTitle);
    EXPECT_EQ(ui_.prompts[0].filterId, msg::ProjectDatabaseFilter);
    EXPECT_EQ(ui_.prompts[0].defaultExtension, "kvdb");
    EXPECT_TRUE(ui_.prompts[0].save);
    EXPECT_EQ(ui_.prompts[0].initialPath, PathOf("current.kvdb"));

    const std::string path = PathOf("plant.kvdb");
    ui_.fileChoices = {path};
    EXPECT_TRUE(RunCreateCommand(link_, ui_));
    EXPECT_TRUE(link_.connected);
    EXPECT_EQ(link_.path, path);
    ASSERT_EQ(Kinds(), std::vector<Shown::Kind>{Shown::Kind::Text});
    link_.db->Execute("INSERT INTO [Blast] (Name) VALUES ('B1')");

    // Connected: question 28000; No leaves everything as it was and the document unmodified.
    ui_.shown.clear();
    ui_.answers = {false};
    EXPECT_FALSE(RunCreateCommand(link_, ui_));
    EXPECT_EQ(ui_.MessageIds(), std::vector<int>{msg::OverwriteDatabaseLink});
    EXPECT_TRUE(link_.connected);

    // Yes, and the file of the open database itself: it is closed, deleted and made afresh.
    ui_.shown.clear();
    ui_.answers = {true};
    ui_.fileChoices = {path};
    EXPECT_TRUE(RunCreateCommand(link_, ui_));
    EXPECT_TRUE(link_.connected);
    EXPECT_EQ(link_.db->QueryValue("SELECT count(*) FROM [Blast]").ToDouble(), 0);
    EXPECT_EQ(link_.db->QueryValue("SELECT count(*) FROM [Stockpile]").ToDouble(), 4);
}

// A file that cannot be removed (here a folder in its place) is refused with 28001; the project is
// left disconnected with the chosen path.
TEST_F(ConnectionTest, CreateOverAFileThatCannotBeRemoved) {
    const std::string blocked = PathOf("blocked.kvdb");
    std::filesystem::create_directories(blocked + "/inside");
    link_.path = NewDatabase("first.kvdb");
    ASSERT_TRUE(OpenProjectDatabase(link_, ui_));
    ui_.shown.clear();
    ui_.answers = {true};
    ui_.fileChoices = {blocked};
    EXPECT_TRUE(RunCreateCommand(link_, ui_));
    EXPECT_EQ(ui_.MessageIds(), (std::vector<int>{msg::OverwriteDatabaseLink, msg::CannotOverwriteDatabase}));
    EXPECT_FALSE(link_.connected);
    EXPECT_EQ(link_.path, blocked);
    EXPECT_FALSE(link_.db->IsOpen());
    EXPECT_TRUE(std::filesystem::is_directory(blocked + "/inside"));
}

// Another program with the database open: replacing the file would lose that program's work.
TEST_F(ConnectionTest, CreateOverADatabaseThatAnotherProgramHoldsOpen) {
    const std::string path = NewDatabase("held.kvdb");
    Database other;
    other.Open(path, ProjectTableNames());
    other.Execute("INSERT INTO [Blast] (Name) VALUES ('B1')");
    ui_.fileChoices = {path};
    EXPECT_TRUE(RunCreateCommand(link_, ui_));
    EXPECT_EQ(ui_.MessageIds(), std::vector<int>{msg::CannotOverwriteDatabase});
    EXPECT_FALSE(link_.connected);
    EXPECT_EQ(link_.path, path);
    EXPECT_EQ(other.QueryValue("SELECT count(*) FROM [Blast]").ToDouble(), 1);
    other.Close();
    // Once it is closed the file can be replaced.
    ui_.fileChoices = {path};
    EXPECT_TRUE(RunCreateCommand(link_, ui_));
    EXPECT_TRUE(link_.connected);
    EXPECT_EQ(link_.db->QueryValue("SELECT count(*) FROM [Blast]").ToDouble(), 0);
}

TEST_F(ConnectionTest, ConnectCommand) {
    const std::string path = NewDatabase("plant.kvdb");
    ui_.fileChoices = {path};
    EXPECT_TRUE(RunConnectCommand(link_, ui_));
    ASSERT_EQ(ui_.prompts.size(), 1u);
    EXPECT_FALSE(ui_.prompts[0].save);
    EXPECT_TRUE(link_.connected);
    EXPECT_EQ(Kinds(), std::vector<Shown::Kind>{Shown::Kind::Text});

    // Yes to 28000, then Cancel: disconnected and not modified; the path stays.
    ui_.shown.clear();
    ui_.answers = {true};
    ui_.fileChoices = {std::nullopt};
    EXPECT_FALSE(RunConnectCommand(link_, ui_));
    EXPECT_FALSE(link_.connected);
    EXPECT_FALSE(link_.db->IsOpen());
    EXPECT_EQ(link_.path, path);

    // A file that is not a database: 28502, disconnected, modified, the refused path kept.
    ui_.shown.clear();
    const std::string bad = PathOf("readme.txt");
    std::ofstream(bad) << "hello";
    ui_.fileChoices = {bad};
    EXPECT_TRUE(RunConnectCommand(link_, ui_));
    EXPECT_FALSE(link_.connected);
    EXPECT_EQ(link_.path, bad);
    EXPECT_EQ(ui_.MessageIds(), std::vector<int>{msg::CannotConnect});
}

// Two programs on one database: both read and write; a writer that holds the lock makes the other wait
// briefly and then fail with the engine's message, after which it goes on working.
TEST_F(ConnectionTest, TwoConnectionsShareOneDatabase) {
    const std::string path = NewDatabase("shared.kvdb");
    Database first, second;
    first.Open(path, ProjectTableNames());
    second.Open(path, ProjectTableNames());
    // Every commit reaches the disk before it is reported done (2: FULL), on either way of opening.
    EXPECT_EQ(first.QueryValue("PRAGMA synchronous").ToDouble(), 2);
    Database created;
    created.Create(PathOf("created.kvdb"));
    EXPECT_EQ(created.QueryValue("PRAGMA synchronous").ToDouble(), 2);
    first.Execute("INSERT INTO [Blast] (Name) VALUES ('from first')");
    second.Execute("INSERT INTO [Blast] (Name) VALUES ('from second')");
    EXPECT_EQ(first.QueryValue("SELECT count(*) FROM [Blast]").ToDouble(), 2);

    second.SetBusyTimeout(100);
    {
        Transaction holding(first);
        first.Execute("INSERT INTO [Coal] (Name) VALUES ('pending')");
        EXPECT_EQ(second.QueryValue("SELECT count(*) FROM [Coal]").ToDouble(), 0); // readers go on
        try {
            second.Execute("INSERT INTO [Coal] (Name) VALUES ('blocked')");
            FAIL() << "the write went through a held lock";
        } catch (const DatabaseError& e) {
            EXPECT_STREQ(e.what(), "database is locked");
        }
        holding.Commit();
    }
    second.Execute("INSERT INTO [Coal] (Name) VALUES ('later')");
    EXPECT_EQ(first.QueryValue("SELECT count(*) FROM [Coal]").ToDouble(), 2);
}

// A run of reads under one read: it sees one state of the file and holds no write lock, so the other
// program writes meanwhile; inside an open transaction it leaves that transaction as it was.
TEST_F(ConnectionTest, ReadTransactionSeesOneStateAndLocksNoWriter) {
    const std::string path = NewDatabase("read.kvdb");
    Database first, second;
    first.Open(path, ProjectTableNames());
    second.Open(path, ProjectTableNames());
    second.SetBusyTimeout(100);
    first.Execute("INSERT INTO [Coal] (Name) VALUES ('before')");
    {
        const ReadTransaction read(first);
        EXPECT_EQ(first.QueryValue("SELECT count(*) FROM [Coal]").ToDouble(), 1);
        second.Execute("INSERT INTO [Coal] (Name) VALUES ('meanwhile')");
        EXPECT_EQ(first.QueryValue("SELECT count(*) FROM [Coal]").ToDouble(), 1);
    }
    EXPECT_EQ(first.QueryValue("SELECT count(*) FROM [Coal]").ToDouble(), 2);

    {
        Transaction writing(first);
        first.Execute("INSERT INTO [Coal] (Name) VALUES ('pending')");
        {
            const ReadTransaction read(first);
            EXPECT_EQ(first.QueryValue("SELECT count(*) FROM [Coal]").ToDouble(), 3);
        }
        writing.Commit(); // still open after the read ended
    }
    EXPECT_EQ(second.QueryValue("SELECT count(*) FROM [Coal]").ToDouble(), 3);
}

} // namespace
} // namespace kalvera::test
