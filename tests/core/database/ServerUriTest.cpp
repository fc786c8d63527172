#include "database/ServerUri.h"
#include "database/Database.h"
#include "database/PgDatabase.h"

#include <gtest/gtest.h>

namespace kalvera {
namespace {

TEST(ServerUriTest, TellsUrisFromFilePaths) {
    for (const char* uri : {"postgresql:///plant", "postgres://host/db", "PostgreSQL://h/d"})
        EXPECT_TRUE(IsServerUri(uri)) << uri;
    for (const char* path : {"plant.kvdb", "/data/postgresql/plant.kvdb", "postgresql:plant", ""})
        EXPECT_FALSE(IsServerUri(path)) << path;
}

TEST(ServerUriTest, ShownNameHidesThePassword) {
    const std::pair<const char*, const char*> cases[] = {
        {"postgresql://planner:s3cret@db.plant/quarry", "postgresql://planner:***@db.plant/quarry"},
        {"postgresql://planner:p@ss@db/q?sslmode=require", "postgresql://planner:***@db/q?sslmode=require"},
        {"postgres:///q?host=/run/pg&password=s3cret&user=me",
         "postgres:///q?host=/run/pg&password=***&user=me"},
        {"postgresql://planner@db/q", "postgresql://planner@db/q"},
        {"postgresql://planner:s3cret@db", "postgresql://planner:***@db"},
        {"postgres:///q?%70assword=s3cret", "postgres:///q?%70assword=***"},
        {"plant:s3cret@x.kvdb", "plant:s3cret@x.kvdb"},
    };
    for (const auto& [uri, shown] : cases)
        EXPECT_EQ(DisplayedDatabaseName(uri), shown);
}

// What a project file keeps lets libpq find the password elsewhere, and keeps every other part.
TEST(ServerUriTest, KeptNameLeavesThePasswordOut) {
    const std::pair<const char*, const char*> cases[] = {
        {"postgresql://planner:s3cret@db.plant/quarry", "postgresql://planner@db.plant/quarry"},
        {"postgres:///q?host=/run/pg&password=s3cret&user=me", "postgres:///q?host=/run/pg&user=me"},
        {"postgres:///q?password=s3cret", "postgres:///q"},
        {"postgresql://planner@db/q?sslmode=require", "postgresql://planner@db/q?sslmode=require"},
        {"/data/plant.kvdb", "/data/plant.kvdb"},
    };
    for (const auto& [uri, kept] : cases)
        EXPECT_EQ(KeptDatabaseName(uri), kept);
}

TEST(ServerUriTest, FileEngineRefusesAUriWithoutShowingItsPassword) {
    Database db;
    for (const char* uri : {"postgresql://planner:s3cret@db/q", "postgres:///q?password=s3cret"}) {
        try {
            db.Open(uri);
            ADD_FAILURE() << "opened " << uri;
        } catch (const DatabaseError& e) {
            EXPECT_NE(std::string(e.what()).find("PostgreSQL server"), std::string::npos) << e.what();
            EXPECT_EQ(std::string(e.what()).find("s3cret"), std::string::npos) << e.what();
        }
        EXPECT_THROW(db.Create(uri), DatabaseError);
    }
}

TEST(ServerUriTest, ParametersAreNumberedOutsideQuotesAndComments) {
    const std::pair<const char*, const char*> cases[] = {
        {"SELECT ? + ?", "SELECT $1 + $2"},
        {"SELECT '?', \"a?b\", ? -- why?\n, ?", "SELECT '?', \"a?b\", $1 -- why?\n, $2"},
        {"SELECT 'it''s ?' || ? /* ? */", "SELECT 'it''s ?' || $1 /* ? */"},
        {"SELECT \"x\"\"?\" FROM t WHERE a = ?", "SELECT \"x\"\"?\" FROM t WHERE a = $1"},
        {"SELECT 'open ?", "SELECT 'open ?"},
    };
    for (const auto& [sql, numbered] : cases)
        EXPECT_EQ(NumberedParameters(sql), numbered);
}

TEST(ServerUriTest, ServerNamesAreQuoted) {
    EXPECT_EQ(PgQuoteName("backup-Blast"), "\"backup-Blast\"");
    EXPECT_EQ(PgQuoteName("a\"b"), "\"a\"\"b\"");
}

} // namespace
} // namespace kalvera
