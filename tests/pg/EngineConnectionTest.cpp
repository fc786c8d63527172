// The Create and Connect commands on both engines, from one set of cases.
#include "EngineDatabase.h"

#include "database/Connection.h"
#include "messages/MessageTable.h"
#include "messages/ScriptedUserInterface.h"

namespace kalvera::test {
namespace {

// Runs the shared cases once for each engine, with the test parameter choosing where the database
// is made. SetUp prepares that place, then a case drives the commands through the link and reads
// the outcome from the link, the scripted user interface or the database reopened directly. The
// last test is for the server alone, so it stands outside the fixture and makes its own place.
class EngineConnectionTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        std::string reason;
        // A skip here also keeps the test body from running, so the cases can take the place as
        // made.
        if (!place_.Make(GetParam(), reason))
            GTEST_SKIP() << reason;
    }
    EngineDatabasePlace place_;
    DatabaseLink link_;
    ScriptedUserInterface ui_;
};

INSTANTIATE_TEST_SUITE_P(Engines, EngineConnectionTest, ::testing::Values(Engine::File, Engine::Server),
                         EngineName);

TEST_P(EngineConnectionTest, CreateThenConnectShowTheStatus) {
    // Queued before Create runs; no further choice is added for the later Open.
    ui_.fileChoices.push_back(place_.DbText());
    ASSERT_TRUE(CreateProjectDatabase(link_, ui_));
    EXPECT_TRUE(link_.connected);
    DisconnectProjectDatabase(link_);
    ASSERT_TRUE(OpenProjectDatabase(link_, ui_));
    ASSERT_FALSE(ui_.shown.empty());
    const std::string status = ui_.shown.back().text;
    // Only the first line is compared; without a line break, find gives npos and substr keeps the
    // whole text.
    EXPECT_EQ(status.substr(0, status.find('\n')), "Connected database name: " + place_.DbText());
    EXPECT_NE(status.find("Number of records in Stockpile table: 4"), std::string::npos) << status;
    EXPECT_EQ(status.find("lacks"), std::string::npos) << status;
}

TEST_P(EngineConnectionTest, ADatabaseOfAnotherKindIsRefusedUntouched) {
    {
        // The block ends this object's life before the command opens the same database.
        Database db;
        db.Create(place_.DbText());
        db.Execute("CREATE TABLE [Notes] ([Text] TEXT)");
    }
    link_.path = place_.DbText();
    DatabaseError failure("");
    EXPECT_FALSE(OpenProjectDatabase(link_, ui_, &failure));
    EXPECT_FALSE(link_.connected);
    EXPECT_EQ(ui_.Ids(), std::vector<int>{msg::CannotConnect});
    EXPECT_NE(std::string(failure.what()).find("none of the tables of a project database"), std::string::npos)
        << failure.what();
    // Reopened directly to prove that the refusal neither added tables nor dropped Notes.
    Database db;
    db.Open(place_.DbText());
    EXPECT_EQ(db.TableNames(), std::vector<std::string>{"Notes"});
}

// A server database is never replaced: one that holds project tables is refused by Create.
TEST(EngineServerConnection, CreateRefusesAServerDatabaseThatHoldsProjectTables) {
    EngineDatabasePlace place;
    std::string reason;
    if (!place.Make(Engine::Server, reason))
        GTEST_SKIP() << reason;
    // Puts project tables in place first, without the link, so that Create meets them.
    CreateProjectDatabaseAt(place.DbText());
    DatabaseLink link;
    ScriptedUserInterface ui;
    ui.fileChoices.push_back(place.DbText());
    EXPECT_THROW(CreateProjectDatabase(link, ui), DatabaseError);
    EXPECT_FALSE(link.connected);
    // Shown under the URI without its password.
    const std::string uri = place.DbText() + "&password=s3cret";
    Database db;
    db.Open(uri);
    const std::string status = DatabaseStatusText(db, uri);
    EXPECT_EQ(status.find("s3cret"), std::string::npos) << status;
    EXPECT_NE(status.find("Number of records in Blast table: 0"), std::string::npos) << status;
}

} // namespace
} // namespace kalvera::test
