#include "PgServer.h"

#include "CliTestSupport.h"

#include <string>
#include <vector>

#include <unistd.h>

namespace kalvera::test {
namespace {

using cli::test::Outcome;
using cli::test::RunCli;

// The rights the README gives, granted as it does before the project is made: an owner role that
// creates the project in a schema of its own, and a planner role that only reads and writes the tables
// the owner makes. PUBLIC's rights on the database are taken away first, so that the roles work with
// what they are given and nothing more.
class PgRoleTest : public PgServerTest {
protected:
    void SetUp() override {
        PgServerTest::SetUp();
        if (IsSkipped())
            return;
        const std::string id = std::to_string(::getpid());
        owner_ = "kv_owner_" + id;
        planner_ = "kv_planner_" + id;
        PgDatabase super;
        super.Open(uri_);
        super.Execute("REVOKE ALL ON DATABASE " + name_ + " FROM PUBLIC");
        super.Execute("REVOKE ALL ON SCHEMA public FROM PUBLIC");
        for (const std::string& role : {owner_, planner_}) {
            super.Execute("CREATE ROLE " + role + " LOGIN");
            super.Execute("GRANT CONNECT, TEMPORARY ON DATABASE " + name_ + " TO " + role);
        }
        super.Execute("CREATE SCHEMA plant1");
        super.Execute("GRANT USAGE, CREATE ON SCHEMA plant1 TO " + owner_);
        super.Execute("GRANT USAGE ON SCHEMA plant1 TO " + planner_);
        const std::string forOwner = "ALTER DEFAULT PRIVILEGES FOR ROLE " + owner_ + " IN SCHEMA plant1 ";
        super.Execute(forOwner + "GRANT SELECT, INSERT, UPDATE, DELETE ON TABLES TO " + planner_);
        super.Execute(forOwner + "GRANT USAGE ON SEQUENCES TO " + planner_);
        // A schema the planner may use but not create in.
        super.Execute("CREATE SCHEMA plant2");
        super.Execute("GRANT USAGE ON SCHEMA plant2 TO " + planner_);
        rolesMade_ = true;
    }
    void TearDown() override {
        PgServerTest::TearDown(); // the database and what the roles own in it go first
        if (!rolesMade_)
            return;
        for (const std::string& role : {owner_, planner_}) {
            try {
                admin_.Execute("DROP ROLE IF EXISTS " + role);
            } catch (const DatabaseError&) {
                // The server goes with the test run.
            }
        }
    }
    std::string As(const std::string& role, const std::string& schema = "plant1") const {
        return uri_ + "&user=" + role + "&options=-csearch_path%3D" + schema;
    }

    std::string owner_, planner_;
    bool rolesMade_ = false;
};

TEST_F(PgRoleTest, OwnerCreatesThePlantAndAPlannerWorksOnItsTables) {
    const Outcome demo = RunCli({"db", "demo", As(owner_)});
    ASSERT_EQ(demo.status, 0) << demo.err;
    {
        PgDatabase super;
        super.Open(uri_);
        EXPECT_EQ(super.QueryValue("SELECT count(*) FROM pg_tables WHERE schemaname = 'plant1'").ToDouble(),
                  12);
        EXPECT_EQ(super.QueryValue("SELECT count(*) FROM pg_tables WHERE schemaname = 'public'").ToDouble(),
                  0);
    }
    for (const char* table : {"Blast", "Stockpile", "backup-Blast"}) {
        const Outcome asPlanner = RunCli({"db", "dump", As(planner_), table});
        ASSERT_EQ(asPlanner.status, 0) << table << ": " << asPlanner.err;
        EXPECT_EQ(asPlanner.out, RunCli({"db", "dump", As(owner_), table}).out) << table;
    }
    EXPECT_NE(RunCli({"db", "status", As(planner_)}).out.find("Number of records in Blast table: 309\n"),
              std::string::npos);
    const Outcome emptied = RunCli({"db", "empty-backup", As(planner_), "stockpiles"});
    EXPECT_EQ(emptied.status, 0) << emptied.err;
    // Making project tables is the owner's: the planner cannot put a plant in a schema.
    const Outcome refused = RunCli({"db", "create", As(planner_, "plant2")});
    EXPECT_NE(refused.status, 0);
    EXPECT_NE(refused.err.find("permission denied"), std::string::npos) << refused.err;
}

} // namespace
} // namespace kalvera::test
