/*
 * Runs PgDatabase, PgTransaction and the project schema against a live PostgreSQL server. The
 * first tests open their own connection on uri_ and make small tables to check bound values,
 * repeated statements, error texts, rollback and refused connections. The PgSchemaTest cases start
 * from project tables made through the general Database class and look at them through a
 * PgDatabase, so that types, defaults, constraints and cascades are judged by what the server
 * itself reports or refuses.
 */
#include "PgServer.h"

#include "database/Database.h"
#include "database/PgSchema.h"
#include "database/Schema.h"

#include <chrono>
#include <cstdlib>

namespace kalvera::test {
namespace {

// Expects the statement to fail with a text that holds `part`.
void ExpectFailure(PgDatabase& db, const std::string& sql, const std::vector<Variant>& values,
                   const std::string& part) {
    // ADD_FAILURE records the failure without throwing, so the calling test goes on. An exception
    // that is not a DatabaseError passes through and fails the test.
    try {
        db.Execute(sql, values);
        ADD_FAILURE() << "no failure: " << sql;
    } catch (const DatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find(part), std::string::npos) << sql << ": " << e.what();
    }
}

using PgDatabaseTest = PgServerTest;

TEST_F(PgDatabaseTest, ValuesTravelBoundAndExact) {
    PgDatabase db;
    db.Open(uri_);
    db.Execute("CREATE TABLE t (s real, d double precision, x text)");
    // Spliced into the SQL, the quote would end the literal and the rest would drop the table; the
    // question mark must not be taken for another placeholder either.
    const std::string hostile = "x'); DROP TABLE t; -- ?";
    EXPECT_EQ(
        db.Execute("INSERT INTO t VALUES (?, ?, ?), (?, ?, ?)",
                   {Variant(0.1f), Variant(0.1), Variant(hostile), Variant(0.1), Variant(1e300), Variant()}),
        2);
    // Ordering by d puts the row with 0.1 first and the one with 1e300 second, which the indexes
    // below rely on.
    const PgRows rows = db.Query("SELECT s, d, x FROM t ORDER BY d");
    ASSERT_EQ(rows.rows.size(), 2u);
    EXPECT_EQ(rows.columns, (std::vector<std::string>{"s", "d", "x"}));
    EXPECT_EQ(rows.rows[0][0], Variant(0.1f));
    EXPECT_EQ(rows.rows[0][1], Variant(0.1));
    EXPECT_EQ(rows.rows[0][2], Variant(hostile));
    EXPECT_EQ(rows.rows[1][0], Variant(0.1f)); // a double written to a real field is rounded by the server
    EXPECT_EQ(rows.rows[1][1], Variant(1e300));
    EXPECT_TRUE(rows.rows[1][2].IsNull());
    EXPECT_EQ(db.QueryValue("SELECT count(*) FROM t WHERE x = ?", {Variant(hostile)}), Variant(1.0));
    // A query without rows gives a null value, not an error.
    EXPECT_TRUE(db.QueryValue("SELECT x FROM t WHERE false").IsNull());
}

TEST_F(PgDatabaseTest, OneStatementForManyRows) {
    PgDatabase db;
    db.Open(uri_);
    db.Execute("CREATE TABLE t (n double precision, x text)");
    EXPECT_EQ(db.ExecuteEach("INSERT INTO t VALUES (?, ?)",
                             {{Variant(1.0), Variant("a")}, {Variant(2.0), Variant()}}),
              2);
    // The result is the sum over the value sets: n >= 1 changes both rows and n >= 2 one, so 2 + 1
    // = 3. The sets must run in the given order; reversed, both rows would end as b.
    EXPECT_EQ(db.ExecuteEach("UPDATE t SET x = ? WHERE n >= ?",
                             {{Variant("b"), Variant(1.0)}, {Variant("c"), Variant(2.0)}}),
              3);
    EXPECT_EQ(db.QueryValue("SELECT string_agg(x, ',' ORDER BY n) FROM t"), Variant("b,c"));
    // The second set has one value for two placeholders.
    EXPECT_THROW(
        db.ExecuteEach("INSERT INTO t VALUES (?, ?)", {{Variant(3.0), Variant("d")}, {Variant(4.0)}}),
        DatabaseError);
}

TEST_F(PgDatabaseTest, FailuresCarryTheServersText) {
    PgDatabase db;
    db.Open(uri_);
    ExpectFailure(db, "SELECT * FROM nosuch", {}, "relation \"nosuch\" does not exist");
    ExpectFailure(db, "SELECT ?::real", {Variant("abc")}, "invalid input syntax");
    // The connection stays usable after a failure.
    EXPECT_EQ(db.QueryValue("SELECT 2"), Variant(2.0));
    db.Close();
    EXPECT_THROW(db.Execute("SELECT 1"), DatabaseError);
}

TEST_F(PgDatabaseTest, TransactionIsAllOrNothing) {
    PgDatabase db;
    db.Open(uri_);
    db.Execute("CREATE TABLE t (x text)");
    {
        // No Commit before the scope ends, so the destructor must undo the insert; otherwise
        // "lost" would appear in the aggregate below.
        PgTransaction transaction(db);
        db.Execute("INSERT INTO t VALUES (?)", {Variant("lost")});
    }
    {
        PgTransaction transaction(db);
        db.Execute("INSERT INTO t VALUES (?)", {Variant("kept")});
        transaction.Commit();
    }
    EXPECT_EQ(db.QueryValue("SELECT string_agg(x, ',') FROM t"), Variant("kept"));
}

// A server that wants a password nobody gave refuses at once; one that is not there is given up.
TEST_F(PgDatabaseTest, ConnectionsThatCannotSucceedFailPromptly) {
    ::setenv("PGPASSFILE", "/nonexistent/kalvera-pgpass", 1);
    ::unsetenv("PGPASSWORD");
    const std::string passwordUri = serverUri_ + "&user=kv_password_user";
    // One clock covers both attempts, so together they must fail within the 8 seconds checked at
    // the end.
    const auto start = std::chrono::steady_clock::now();
    PgDatabase db;
    try {
        db.Open(passwordUri);
        ADD_FAILURE() << "connected without a password";
    } catch (const DatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("asks for a password"), std::string::npos) << e.what();
    }
    try {
        // A host that starts with a slash is a Unix socket directory to libpq, so this attempt
        // needs no name lookup or network.
        db.Open("postgresql:///postgres?host=/nonexistent-kalvera-socket&port=1");
        ADD_FAILURE() << "connected to no server";
    } catch (const DatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("nonexistent-kalvera-socket"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(db.IsOpen());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
}

class PgSchemaTest : public PgServerTest {
protected:
    void SetUp() override {
        PgServerTest::SetUp();
        // A skip in the base SetUp returns only from that function, so it has to be tested again
        // here before a server is used.
        if (IsSkipped())
            return;
        {
            // Made as every project database is; checked below on the server's own terms.
            Database project;
            project.Open(uri_);
            CreateProjectSchema(project);
        }
        db_.Open(uri_);
    }
    // Gives the table's columns in their order as name:type pairs joined by commas. Restricting to
    // current_schema() keeps out a table of the same name elsewhere.
    std::string Types(const std::string& table) {
        return db_
            .QueryValue(
                "SELECT string_agg(column_name || ':' || data_type, ',' ORDER BY ordinal_position) "
                "FROM information_schema.columns WHERE table_name = ? AND table_schema = current_schema()",
                {Variant(table)})
            .Text();
    }
    PgDatabase db_;
};

TEST_F(PgSchemaTest, TablesFieldsAndActualStockpiles) {
    EXPECT_EQ(db_.TableNames(), ProjectTableNames());
    // The lookup ignores case, as the table is backup-Blast, but matches whole names only.
    EXPECT_TRUE(db_.HasTable("backup-blast"));
    EXPECT_FALSE(db_.HasTable("Blasts"));
    const std::string blast = Types("Blast");
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(blast.rfind("kv_row:bigint,Name:text,East:double precision,", 0), 0u) << blast;
    EXPECT_NE(blast.find("SiO2:real"), std::string::npos) << blast;
    const PgRows actual =
        db_.Query("SELECT \"Name\", \"Source\", \"Quantity\" FROM \"Stockpile\" ORDER BY kv_row");
    // A new project is not empty: its Stockpile table already holds four records.
    ASSERT_EQ(actual.rows.size(), 4u);
    EXPECT_EQ(actual.rows[3][0], Variant("Actual 4"));
    EXPECT_EQ(actual.rows[3][1], Variant("Actual"));
}

TEST_F(PgSchemaTest, RulesOfTheFields) {
    db_.Execute("INSERT INTO \"Blast\" (\"Name\") VALUES (?)", {Variant("B1")});
    // The fields left out of the insert show their defaults: -1 for East and SiO2, 0 for Quantity
    // and CostFactor.
    const PgRows b1 = db_.Query("SELECT \"East\", \"Quantity\", \"CostFactor\", \"SiO2\" FROM \"Blast\"");
    EXPECT_EQ(b1.rows.at(0),
              (std::vector<Variant>{Variant(-1.0), Variant(0.0), Variant(0.0f), Variant(-1.0f)}));
    EXPECT_EQ(db_.QueryValue("INSERT INTO \"Crude\" DEFAULT VALUES RETURNING \"Name\""), Variant("NewCrude"));
    ExpectFailure(db_, "INSERT INTO \"Blast\" (\"Name\") VALUES (?)", {Variant("")}, "check constraint");
    // With the empty name above and the 50 characters below, this fixes the allowed length at 1 to
    // 50.
    ExpectFailure(db_, "INSERT INTO \"Blast\" (\"Name\") VALUES (?)", {Variant(std::string(51, 'x'))},
                  "check constraint");
    db_.Execute("INSERT INTO \"Blast\" (\"Name\") VALUES (?)", {Variant(std::string(50, 'x'))});
    // An explicit null is refused, not replaced by the default of -1.
    ExpectFailure(db_, "INSERT INTO \"Blast\" (\"Name\", \"East\") VALUES (?, ?)", {Variant("B2"), Variant()},
                  "null value");
    // Names are one name whatever their case where the table is indexed on Name, and free elsewhere.
    ExpectFailure(db_, "INSERT INTO \"Blast\" (\"Name\") VALUES (?)", {Variant("b1")}, "duplicate key");
    db_.Execute("INSERT INTO \"backup-Blast\" (\"Name\") VALUES (?), (?)", {Variant("B1"), Variant("b1")});
    // Only ASCII letters fold, as in the file engine.
    db_.Execute("INSERT INTO \"Blast\" (\"Name\") VALUES (?), (?)",
                {Variant("\xC3\x84"), Variant("\xC3\xA4")});
}

TEST_F(PgSchemaTest, DeviationsFollowTheirBlast) {
    db_.Execute("INSERT INTO \"Blast\" (\"Name\") VALUES (?), (?)", {Variant("B1"), Variant("B2")});
    db_.Execute("INSERT INTO \"stdBlast\" (\"Name\") VALUES (?), (?)", {Variant("B1"), Variant("B2")});
    ExpectFailure(db_, "INSERT INTO \"stdBlast\" (\"Name\") VALUES (?)", {Variant("B3")}, "Blast-stdBlast");
    // The rename must carry over to stdBlast and the delete must remove its B2, which leaves B9
    // alone there.
    db_.Execute("UPDATE \"Blast\" SET \"Name\" = ? WHERE \"Name\" = ?", {Variant("B9"), Variant("B1")});
    db_.Execute("DELETE FROM \"Blast\" WHERE \"Name\" = ?", {Variant("B2")});
    EXPECT_EQ(db_.QueryValue("SELECT string_agg(\"Name\", ',') FROM \"stdBlast\""), Variant("B9"));
    db_.Execute("INSERT INTO \"temp-Blast\" (\"Name\") VALUES (?)", {Variant("T")});
    db_.Execute("INSERT INTO \"temp-stdBlast\" (\"Name\") VALUES (?)", {Variant("T")});
    db_.Execute("DELETE FROM \"temp-Blast\"");
    EXPECT_EQ(db_.QueryValue("SELECT count(*) FROM \"temp-stdBlast\""), Variant(0.0));
}

TEST_F(PgSchemaTest, RowOrderFollowsInsertion) {
    for (const char* name : {"c", "a", "b"})
        db_.Execute("INSERT INTO \"Crude\" (\"Name\") VALUES (?)", {Variant(name)});
    // PostgreSQL stores an updated row as a new version, so a read without ORDER BY could return c
    // last; kv_row keeps its first place.
    db_.Execute("UPDATE \"Crude\" SET \"Quantity\" = 5 WHERE \"Name\" = 'c'");
    EXPECT_EQ(db_.QueryValue("SELECT string_agg(\"Name\", ',' ORDER BY kv_row) FROM \"Crude\""),
              Variant("c,a,b"));
}

} // namespace
} // namespace kalvera::test
