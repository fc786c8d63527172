#include "PgServer.h"

#include "CliTestSupport.h"

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace kalvera::test {
namespace {

using cli::test::Outcome;
using cli::test::RunCli;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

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

    // Saves that subtract, as the planner: a blend of blasts on either side of the target, and a kiln
    // feed from a stockpile.
    std::vector<std::string> blasts;
    {
        PgDatabase planner;
        planner.Open(As(planner_));
        for (const char* side : {"\"SiO2\" < 4", "\"SiO2\" > 8"})
            for (const std::vector<Variant>& row :
                 planner
                     .Query(std::string("SELECT \"Name\" FROM \"Blast\" WHERE ") + side +
                            " ORDER BY kv_row LIMIT 2")
                     .rows)
                blasts.push_back(row[0].Text());
    }
    ASSERT_EQ(blasts.size(), 4u);
    const std::filesystem::path folder = cli::test::TestFolder("pgrole");
    const std::string blastRequest = (folder / "blasts.json").string();
    cli::test::WriteFile(blastRequest, R"({"mode": "Target", "element": "SiO2", "target": 6, "tonnage": 3000,
                                          "blasts": [")" +
                                           blasts[0] + "\", \"" + blasts[1] + "\", \"" + blasts[2] +
                                           "\", \"" + blasts[3] + "\"]}");
    const Outcome blend = RunCli({"optimize", "blasts", "--db", As(planner_), "--request", blastRequest,
                                  "--save", "Planned 1", "--subtract"});
    EXPECT_EQ(blend.status, 0) << blend.err;
    const std::string feedRequest = (folder / "feed.json").string();
    cli::test::WriteFile(feedRequest, R"({"mode": "Maximize", "element": "Fe2O3", "tonnage": 1000,
        "tonnageConstraints": [{"stockpile": "Pile 2026-41", "min": 600, "max": 600}],
        "stockpiles": ["Pile 2026-41"], "additives": ["Iron ore"]})");
    const Outcome feed = RunCli({"optimize", "stockpiles", "--db", As(planner_), "--request", feedRequest,
                                 "--save", "Kiln feed 7", "--subtract"});
    EXPECT_EQ(feed.status, 0) << feed.err;
    const std::vector<std::string> crude = Lines(RunCli({"db", "dump", As(owner_), "Crude"}).out);
    EXPECT_TRUE(std::find_if(crude.begin(), crude.end(), [](const std::string& line) {
                    return line.starts_with("Kiln feed 7\t");
                }) != crude.end());
    EXPECT_NE(RunCli({"db", "dump", As(owner_), "Stockpile"}).out.find("Planned 1\t"), std::string::npos);

    // A combination with write-back, its working copy in temporary tables: the demo plant's report (the
    // saves above took from none of its blasts).
    const std::filesystem::path combineCase =
        std::filesystem::path(KALVERA_TEST_DATA) / "combine" / "sio2-std-three-periods";
    const std::vector<std::string> combine{
        "combine",   "--db", As(planner_),  "--request", (combineCase / "request.json").string(),
        "--periods", "3",    "--write-back"};
    const Outcome combined = RunCli(combine);
    ASSERT_EQ(combined.status, 0) << combined.err;
    EXPECT_EQ(combined.out, cli::test::ReadFile(combineCase / "expected.txt"));
    // Without TEMPORARY on the database it cannot make its working copy: refused, nothing written.
    const std::string blastTable = RunCli({"db", "dump", As(owner_), "Blast"}).out;
    {
        PgDatabase super;
        super.Open(uri_);
        super.Execute("REVOKE TEMPORARY ON DATABASE " + name_ + " FROM " + planner_);
    }
    const Outcome noTemporary = RunCli(combine);
    EXPECT_NE(noTemporary.status, 0);
    EXPECT_NE(noTemporary.err.find("permission denied"), std::string::npos) << noTemporary.err;
    EXPECT_EQ(RunCli({"db", "dump", As(owner_), "Blast"}).out, blastTable);
    std::filesystem::remove_all(folder);
    // Making project tables is the owner's: the planner cannot put a plant in a schema.
    const Outcome refused = RunCli({"db", "create", As(planner_, "plant2")});
    EXPECT_NE(refused.status, 0);
    EXPECT_NE(refused.err.find("permission denied"), std::string::npos) << refused.err;
}

} // namespace
} // namespace kalvera::test
