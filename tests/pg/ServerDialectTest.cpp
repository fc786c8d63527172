#include "database/ServerDialect.h"

#include "database/PgSchema.h"
#include "database/Schema.h"

#include <gtest/gtest.h>

namespace kalvera {
namespace {

TEST(ServerDialectTest, TranslatesTheLayersQueryForms) {
    struct Case {
        const char* sql;
        const char* server;
        int parameters;
        bool returnsRowOrder;
    };
    const Case cases[] = {
        // Names in the schema's spelling; a compared or sorted text folded on both sides.
        {"SELECT [name], [Quantity] FROM [blast] WHERE [Name] = ?",
         "SELECT \"Name\", \"Quantity\" FROM \"Blast\" WHERE lower(\"Name\") = lower($1 COLLATE \"C\")", 1,
         false},
        {"Select Name, Quantity From [Blast] ORDER BY [Name]",
         "Select \"Name\", \"Quantity\" From \"Blast\" ORDER BY lower(\"Name\")", 0, false},
        {"SELECT rowid FROM [Stockpile] WHERE [Name] = ? AND ? = [Source] ORDER BY rowid LIMIT 1",
         "SELECT kv_row FROM \"Stockpile\" WHERE lower(\"Name\") = lower($1 COLLATE \"C\") AND lower($2 "
         "COLLATE \"C\") = lower(\"Source\") "
         "ORDER BY kv_row LIMIT 1",
         2, false},
        // A number compared, and texts set, stay as they are.
        {"UPDATE [Blast] SET [Name] = ?, [Quantity] = ? WHERE rowid = ? AND [East]>=?",
         "UPDATE \"Blast\" SET \"Name\" = $1, \"Quantity\" = $2 WHERE kv_row = $3 AND \"East\">=$4", 4,
         false},
        {"INSERT INTO [Coal] ([Name]) VALUES (?)",
         "INSERT INTO \"Coal\" (\"Name\") VALUES ($1) RETURNING kv_row", 1, true},
        {"insert into [Blast] DEFAULT VALUES;", "insert into \"Blast\" DEFAULT VALUES RETURNING kv_row;", 0,
         true},
        // Quoted texts and comments are left alone; schema names go to the connection's schemas.
        {"DELETE FROM main.[Blast] WHERE [Name] = 'It''s [x] ?' -- [Name] = ?",
         "DELETE FROM \"plant \"\"1\"\"\".\"Blast\" WHERE lower(\"Name\") = lower('It''s [x] ?' COLLATE "
         "\"C\") -- [Name] = ?",
         0, false},
        {"SELECT b.[Name] FROM temp.[temp-Blast] AS b INNER JOIN temp.[temp-stdBlast] AS s ON b.[Name] = "
         "s.[Name]",
         "SELECT b.\"Name\" FROM pg_temp.\"temp-Blast\" AS b INNER JOIN pg_temp.\"temp-stdBlast\" AS s ON "
         "lower(b.\"Name\") = lower(s.\"Name\")",
         0, false},
        {"SELECT [Blast].rowid, * FROM [Blast] WHERE [Blast].[Name] <> ? ORDER BY [Name] DESC, [Blast].rowid",
         "SELECT \"Blast\".kv_row, * FROM \"Blast\" WHERE lower(\"Blast\".\"Name\") <> lower($1 COLLATE "
         "\"C\") ORDER BY "
         "lower(\"Name\") DESC, \"Blast\".kv_row",
         1, false},
        // LIKE folds ASCII case and has no escape character, as the file engine's.
        {"SELECT 1 FROM [Additives] WHERE Name LIKE '%sand\\%' AND [Source] NOT LIKE ? ESCAPE '!'",
         "SELECT 1 FROM \"Additives\" WHERE lower(\"Name\") LIKE lower('%sand\\%' COLLATE \"C\") ESCAPE '' "
         "AND "
         "lower(\"Source\") NOT LIKE lower($1 COLLATE \"C\") ESCAPE '!'",
         1, false},
        // A name outside the schema keeps its spelling; SQLite's == is the server's =.
        {"SELECT count(*) FROM [Other Table] WHERE x == 1",
         "SELECT count(*) FROM \"Other Table\" WHERE x = 1", 0, false},
    };
    for (const Case& c : cases) {
        const ServerQuery query = ToServerDialect(c.sql, "plant \"1\"");
        EXPECT_EQ(query.text, c.server) << c.sql;
        EXPECT_EQ(query.parameters, c.parameters) << c.sql;
        EXPECT_EQ(query.returnsRowOrder, c.returnsRowOrder) << c.sql;
    }
}

// A write is one whatever comes before it: a WITH of bound rows ahead of an INSERT writes, without
// the returned record numbers of a plain INSERT.
TEST(ServerDialectTest, TellsTheStatementsThatWrite) {
    struct Case {
        const char* sql;
        bool writes;
        bool returnsRowOrder;
    };
    const Case cases[] = {
        {"SELECT [Name] FROM [Blast]", false, false},
        {"UPDATE [Blast] SET [Quantity] = 1", true, false},
        {"insert into [Blast] ([Name]) VALUES (?)", true, true},
        {"WITH t (k) AS (VALUES (?), (?)) SELECT b.[Name] FROM t JOIN [Blast] b ON b.rowid = t.k", false,
         false},
        {"WITH t (k) AS (VALUES (?)) INSERT INTO [backup-Blast] ([Name]) SELECT [Name] FROM [Blast]", true,
         false},
        {"WITH t (k, q) AS (VALUES (?, ?)) UPDATE [Blast] SET [Quantity] = t.q FROM t WHERE [Blast].rowid = "
         "t.k",
         true, false},
        {"SELECT 'delete' FROM [Blast]; DELETE FROM [Coal]", true, false},
    };
    for (const Case& c : cases) {
        const ServerQuery query = ToServerDialect(c.sql, "plant");
        EXPECT_EQ(query.writes, c.writes) << c.sql;
        EXPECT_EQ(query.returnsRowOrder, c.returnsRowOrder) << c.sql;
    }
}

TEST(ServerDialectTest, SplitsStatementsOutsideQuotesAndComments) {
    EXPECT_EQ(SplitStatements("SAVEPOINT a; SELECT 'x;y', [a;b] -- c;d\n;; "),
              (std::vector<std::string>{"SAVEPOINT a", " SELECT 'x;y', [a;b] -- c;d\n"}));
    EXPECT_TRUE(SplitStatements(" ; -- nothing\n").empty());
}

// The statements that make the project's tables on a server run through the layer as they are: a
// translation would fold their rules' texts or rename what is quoted already.
TEST(ServerDialectTest, LeavesTheSchemaStatementsAsTheyAre) {
    for (const SchemaTable& table : ProjectTables()) {
        for (const bool temporary : {false, true}) {
            const std::vector<std::string> statements = PgCreateTableStatements(table, temporary);
            ASSERT_FALSE(statements.empty());
            for (const std::string& statement : statements) {
                // As the layer runs a text of statements: split, then each one translated.
                const std::vector<std::string> split = SplitStatements(statement);
                ASSERT_EQ(split.size(), 1u) << statement;
                const ServerQuery query = ToServerDialect(split.front(), "plant");
                EXPECT_EQ(query.text, statement);
                EXPECT_EQ(query.parameters, 0);
                EXPECT_FALSE(query.returnsRowOrder);
            }
        }
    }
}

} // namespace
} // namespace kalvera
