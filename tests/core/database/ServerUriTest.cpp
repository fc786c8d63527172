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

TEST(ServerUriTest, AUriThatReachesNoServerFailsWithoutShowingItsPassword) {
    Database db;
    for (const char* uri : {"postgresql://planner:s3cret@/q?host=/nonexistent-kalvera-socket",
                            "postgres:///q?password=s3cret&host=/nonexistent-kalvera-socket"}) {
        for (bool create : {false, true}) {
            try {
                create ? db.Create(uri) : db.Open(uri);
                ADD_FAILURE() << "opened " << uri;
            } catch (const DatabaseError& e) {
                EXPECT_NE(std::string(e.what()).find("nonexistent-kalvera-socket"), std::string::npos)
                    << e.what();
                EXPECT_EQ(std::string(e.what()).find("s3cret"), std::string::npos) << e.what();
            }
            EXPECT_FALSE(db.IsOpen());
        }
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

void PrintTo(const ServerFields& f, std::ostream* os) {
    *os << "{host=" << f.host << " port=" << f.port << " database=" << f.database << " schema=" << f.schema
        << " user=" << f.user << " sslmode=" << f.sslmode;
    for (const auto& [key, value] : f.otherParameters)
        *os << " " << key << "=" << value;
    *os << "}";
}

namespace {

ServerFields Fields(std::string host, std::string port, std::string database, std::string schema,
                    std::string user, std::string sslmode = "prefer") {
    ServerFields f;
    f.host = std::move(host);
    f.port = std::move(port);
    f.database = std::move(database);
    f.schema = std::move(schema);
    f.user = std::move(user);
    f.sslmode = std::move(sslmode);
    return f;
}

// Each field comes back from the URI as it was typed, however odd its characters: a "&", "@", "/", "?",
// "#" or "=" in one field must not end it or start another (a password parameter least of all).
TEST(ServerUriTest, ComposedUrisKeepEveryFieldApart) {
    const std::pair<ServerFields, const char*> cases[] = {
        {Fields("db.plant", "5433", "quarry", "north", "planner", "require"),
         "postgresql://planner@db.plant:5433/quarry?options=-csearch_path%3Dnorth&sslmode=require"},
        {Fields("/run/postgresql", "54329", "q", "", "me"),
         "postgresql:///q?host=%2Frun%2Fpostgresql&port=54329&user=me&sslmode=prefer"},
        {Fields("", "", "", "", ""), "postgresql:///?sslmode=prefer"},
        {Fields("::1", "5432", "q", "", "me"),
         "postgresql:///q?host=%3A%3A1&port=5432&user=me&sslmode=prefer"},
        // The server folds an unquoted name to lower case and splits a search path at commas and spaces.
        {Fields("h", "", "q", "North Pit, 2", "u"),
         "postgresql://u@h/q?options=-csearch_path%3D%22North%5C%20Pit%2C%5C%202%22&sslmode=prefer"},
        {Fields("h", "", "q", "a\"b\\c", "u"),
         "postgresql://u@h/q?options=-csearch_path%3D%22a%22%22b%5C%5Cc%22&sslmode=prefer"},
        {Fields("/tmp/my sock", "", "a&password=x/b?c#d", "", "o'brien@x:y", "verify-full"),
         "postgresql:///a%26password%3Dx%2Fb%3Fc%23d?host=%2Ftmp%2Fmy%20sock&user=o%27brien%40x%3Ay&"
         "sslmode=verify-full"},
        {Fields("h\xC3\xA9", "", "qu\xC3\xA4rry", "", "u@v"),
         "postgresql://u%40v@h%C3%A9/qu%C3%A4rry?sslmode=prefer"},
    };
    for (const auto& [fields, uri] : cases) {
        EXPECT_EQ(ComposeServerUri(fields), uri);
        EXPECT_EQ(ParseServerUri(uri), fields) << uri;
        EXPECT_EQ(KeptDatabaseName(uri), uri) << "a field was read as a password: " << uri;
    }
    // An address typed in brackets is the same address.
    EXPECT_EQ(ComposeServerUri(Fields("[::1]", "", "q", "", "")),
              ComposeServerUri(Fields("::1", "", "q", "", "")));
}

// URIs typed by hand or kept from elsewhere fill the fields as libpq reads them, without their password,
// and whatever the fields cannot show survives composing them again.
TEST(ServerUriTest, ParsedUrisFillTheFields) {
    ServerFields listed = Fields("h1,h2", "1,2", "db", "plant", "u", "require");
    listed.otherParameters = {{"connect_timeout", "5"}};
    ServerFields socket = Fields("/run/pg", "", "q", "", "me");
    ServerFields otherOptions = Fields("h", "", "", "", "");
    otherOptions.otherParameters = {{"options", "-c search_path=a,b -c work_mem=64MB"}};
    ServerFields splitOption = Fields("h", "", "q", "", "");
    splitOption.otherParameters = {{"options", "-csearch_path=\"My Pit\""}};
    const std::pair<const char*, ServerFields> cases[] = {
        {"postgres://u:secret@h1:1,h2:2/"
         "db?connect_timeout=5&options=-c%20search_path%3DPlant&sslmode=require",
         listed},
        {"postgresql:///q?host=/run/pg&password=s3cret&user=me", socket},
        {"postgresql:///q?host=/run/pg&%70assword=s3cret&user=me", socket},
        {"postgresql://h?options=-c%20search_path%3Da%2Cb%20-c%20work_mem%3D64MB", otherOptions},
        {"postgresql://[::1]:5433/q", Fields("::1", "5433", "q", "", "")},
        {"postgresql://h/q?options=-csearch_path%3D%22My%5C%20%22%22Pit%22%22%22",
         Fields("h", "", "q", "My \"Pit\"", "")},
        // Unescaped, the server splits the option at the space: no schema the field could show.
        {"postgresql://h/q?options=-csearch_path%3D%22My%20Pit%22", splitOption},
    };
    for (const auto& [uri, fields] : cases) {
        const std::optional<ServerFields> parsed = ParseServerUri(uri);
        ASSERT_TRUE(parsed) << uri;
        EXPECT_EQ(*parsed, fields) << uri;
        const std::string again = ComposeServerUri(*parsed);
        EXPECT_EQ(ParseServerUri(again), fields) << again;
        EXPECT_EQ(again.find("secret"), std::string::npos) << again;
    }
    for (const char* path : {"/data/plant.kvdb", "plant.kvdb", "", "postgresql:plant"})
        EXPECT_FALSE(ParseServerUri(path)) << path;
}

} // namespace
} // namespace kalvera
