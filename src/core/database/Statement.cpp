/*
 * Runs one SQL statement against either SQLite or a PostgreSQL server, behind the same bind, step
 * and read calls. The constructor picks the engine, and from then on a set server_ sends a call
 * down the libpq path and an empty one to the sqlite3 calls. SQLite takes each bound value and
 * each step directly, whereas the server path only collects values until the first step sends
 * them, then keeps the entire result and moves a row index through it. Steps also report back to
 * the owning Database: change count, last inserted record, schema changes and records to round.
 * The order is bind, step, read the columns of the current row, then Reset before the statement is
 * bound for another run.
 */
#include "database/Statement.h"

#include "database/Database.h"
#include "database/PgDatabase.h"
#include "database/PgTypeOids.h"
#include "database/ServerDialect.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <functional>

namespace kalvera {

namespace {

using namespace pg;

// Decides whether ColumnValue hands out a double or a text. Types left out here, dates for
// example, reach the caller as the server's text.
bool IsNumberType(Oid type) {
    // A truth value is the number 1 or 0, as the file engine gives it.
    return type == kBoolOid || type == kInt8Oid || type == kInt2Oid || type == kInt4Oid ||
           type == kFloat4Oid || type == kFloat8Oid || type == kNumericOid;
}

// Whether the text changes the schema (its first word creates, drops or alters).
bool IsSchemaChange(std::string_view sql) {
    // Leading blanks and signs are skipped up to the first letter. The casts matter because
    // isalpha is undefined for a negative char, which a byte of a UTF-8 text can be.
    size_t i = 0;
    while (i < sql.size() && !std::isalpha(static_cast<unsigned char>(sql[i])))
        ++i;
    std::string word;
    while (i < sql.size() && std::isalpha(static_cast<unsigned char>(sql[i])))
        word += static_cast<char>(std::tolower(static_cast<unsigned char>(sql[i++])));
    return word == "create" || word == "drop" || word == "alter";
}

// The code the file engine gives a parameter index out of range.
constexpr int kRangeCode = 25;

} // namespace

// The state of one run on the server. A result belongs to this struct and is freed by Clear alone,
// since there is no destructor. The row is -1 before the first row and equals the row count once
// the rows are used up.
struct Statement::ServerPart {
    PGconn* conn = nullptr;
    std::shared_ptr<Database::ServerText> text; // kept by the connection for the texts of records
    std::vector<Variant> values;
    bool changesSchema = false;
    PGresult* result = nullptr;
    int row = -1;
    bool executed = false;

    // Leaves the values alone, so that StepOnServer can call it just before a run without losing
    // what was bound.
    void Clear() {
        if (result)
            PQclear(result);
        result = nullptr;
        executed = false;
        row = -1;
    }
    // Guards the accessors below, which do not check for themselves: with no row or a column out
    // of range PQgetvalue would return a null pointer. It also refuses a read after the last row,
    // when row equals PQntuples.
    void Check(int column) const {
        if (!result || row < 0 || row >= PQntuples(result) || column < 0 || column >= PQnfields(result))
            throw DatabaseError("No current row.");
    }
    // The view points into the result and dies with it in Clear. A null cell reads as an empty
    // text.
    std::string_view Text(int column) const {
        return {PQgetvalue(result, row, column), static_cast<size_t>(PQgetlength(result, row, column))};
    }
    bool IsNumber(int column) const { return IsNumberType(PQftype(result, column)); }
    // A null cell is an empty text to libpq and so reads as 0, which is also what SQLite gives for
    // a null read as a number.
    double Double(int column) const {
        // The server's texts end in a zero, so they are read in place.
        const char* cell = PQgetvalue(result, row, column);
        // In the text format a boolean arrives as t or f, which strtod would read as 0 in both
        // cases.
        if (PQftype(result, column) == kBoolOid)
            return *cell == 't' ? 1.0 : 0.0;
        // A real is read as the single it is: its shortest text read as a double would be another number.
        if (PQftype(result, column) == kFloat4Oid)
            return static_cast<double>(std::strtof(cell, nullptr));
        return std::strtod(cell, nullptr);
    }
};

// Must be called before anything else is called on db, because the text and the system error are
// those of the latest failure.
DatabaseError EngineError(sqlite3* db, int rc) {
    // An extended code keeps its primary code in the low byte: SQLITE_IOERR_WRITE is 778, and 778
    // & 0xff is 10, SQLITE_IOERR.
    if (db && (rc & 0xff) == SQLITE_IOERR) {
        const int error = sqlite3_system_errno(db);
        // Growing the shared-memory index at open fails this way on a full disk.
        if (error == ENOSPC || error == EDQUOT)
            return DatabaseError(sqlite3_errstr(SQLITE_FULL), SQLITE_FULL);
    }
    return DatabaseError(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc), rc);
}

Statement::Statement(Database& db, std::string_view sql) : owner_(&db), db_(db.Handle()) {
    if (db.IsServer()) {
        server_ = std::make_unique<ServerPart>();
        server_->conn = db.Server()->Connection();
        server_->text = db.ServerTextOf(sql);
        // The two checks on the text are made only when the connection does not keep it; a kept
        // text goes straight on to its values.
        if (!server_->text->cached) {
            if (SplitStatements(sql).empty())
                throw DatabaseError("The query text holds no statement.");
            server_->changesSchema = IsSchemaChange(sql);
        }
        // One null for each parameter, so that a parameter nobody binds is sent as null, just as
        // SQLite treats an unbound one.
        server_->values.assign(static_cast<size_t>(server_->text->query.parameters), Variant());
        return;
    }
    if (!db_)
        throw DatabaseError("The database is not open.");
    const char* tail = nullptr;
    // The length is passed because a string_view need not end in a zero. On failure SQLite leaves
    // stmt_ null, so nothing leaks although no destructor runs for a constructor that throws.
    const int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt_, &tail);
    if (rc != SQLITE_OK)
        Fail(rc);
    // SQLite reports success with a null statement for a text of only blanks or comments, so this
    // needs a test of its own.
    if (!stmt_)
        throw DatabaseError("The query text holds no statement.");
}

// The unique_ptr frees the ServerPart but not the PGresult in it, hence the explicit Clear. After
// a move both members are null, and finalizing a null statement does nothing.
Statement::~Statement() {
    if (server_)
        server_->Clear();
    sqlite3_finalize(stmt_);
}

Statement::Statement(Statement&& other) noexcept
    : owner_(other.owner_), server_(std::move(other.server_)), db_(other.db_), stmt_(other.stmt_) {
    // The unique_ptr empties itself when moved, but the raw pointer has to be cleared by hand, or
    // both objects would finalize the same statement.
    other.stmt_ = nullptr;
}

Statement& Statement::operator=(Statement&& other) noexcept {
    // Without this test a self-assignment would finalize the very statement it is about to keep.
    if (this != &other) {
        if (server_)
            server_->Clear();
        sqlite3_finalize(stmt_);
        db_ = other.db_;
        stmt_ = other.stmt_;
        owner_ = other.owner_;
        server_ = std::move(other.server_);
        other.stmt_ = nullptr;
    }
    return *this;
}

void Statement::Fail(int rc) const {
    throw EngineError(db_, rc);
}

// On the server the value is only stored here, parameter 1 in values[0], and sent by the first
// step. Binding after that step does not change the rows being walked, and Reset drops the value
// again.
void Statement::Bind(int index, const Variant& value) {
    if (server_) {
        if (index < 1 || index > static_cast<int>(server_->values.size()))
            throw DatabaseError("column index out of range", kRangeCode);
        server_->values[static_cast<size_t>(index - 1)] = value;
        return;
    }
    int rc = SQLITE_OK;
    switch (value.GetKind()) {
    case Variant::Kind::Null:
        rc = sqlite3_bind_null(stmt_, index);
        break;
    case Variant::Kind::Text:
        // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's value may go as soon as
        // this returns.
        rc = sqlite3_bind_text(stmt_, index, value.Text().data(), static_cast<int>(value.Text().size()),
                               SQLITE_TRANSIENT);
        break;
    case Variant::Kind::Single:
    case Variant::Kind::Double:
        rc = sqlite3_bind_double(stmt_, index, value.ToDouble());
        break;
    }
    if (rc != SQLITE_OK)
        Fail(rc);
}

// Saves the copy for texts on SQLite only. Numbers, nulls and everything on the server take the
// copying path of Bind.
void Statement::BindKept(int index, const Variant& value) {
    if (server_ || value.GetKind() != Variant::Kind::Text)
        return Bind(index, value);
    const int rc = sqlite3_bind_text(stmt_, index, value.Text().data(), static_cast<int>(value.Text().size()),
                                     SQLITE_STATIC);
    if (rc != SQLITE_OK)
        Fail(rc);
}

// The server path carries the number as a double, which holds every integer up to 2^53 exactly.
void Statement::Bind(int index, std::int64_t value) {
    if (server_)
        return Bind(index, Variant(static_cast<double>(value)));
    const int rc = sqlite3_bind_int64(stmt_, index, value);
    if (rc != SQLITE_OK)
        Fail(rc);
}

// The counts are compared before the first bind, so a wrong list throws with the earlier bindings
// untouched.
void Statement::BindAll(const std::vector<Variant>& values) {
    const int count = server_ ? server_->text->query.parameters : sqlite3_bind_parameter_count(stmt_);
    if (static_cast<int>(values.size()) != count)
        throw DatabaseError("Too few or too many parameters for the query text.");
    for (size_t i = 0; i < values.size(); ++i)
        Bind(static_cast<int>(i) + 1, values[i]);
}

namespace {

// The result of each query sent in a pipeline, in order; the pipeline's end is consumed.
std::vector<PGresult*> PipelineResults(PGconn* conn, int queries) {
    // In pipeline mode PQgetResult returns null after the results of each query, so a null marks
    // the step to the next query. A query without a result still gets a null entry, which keeps
    // positions in step with the queries. The caller owns what is returned.
    std::vector<PGresult*> results;
    for (int i = 0; i < queries; ++i) {
        PGresult* kept = nullptr;
        while (PGresult* result = PQgetResult(conn)) {
            if (kept)
                PQclear(kept);
            kept = result;
        }
        results.push_back(kept);
    }
    // The sync marker has to be read as well: PQexitPipelineMode fails while results are still
    // waiting.
    while (PGresult* result = PQgetResult(conn)) {
        const bool end = PQresultStatus(result) == PGRES_PIPELINE_SYNC;
        PQclear(result);
        if (end)
            break;
    }
    return results;
}

bool Succeeded(const PGresult* result) {
    const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_EMPTY_QUERY;
}

} // namespace

// A write inside a transaction, in a savepoint of its own sent with it in one exchange: a refused write
// leaves the transaction as it was, as the file engine undoes only the statement that failed, where the
// server would otherwise give up the whole transaction.
PGresult* Statement::ExecuteInSavepoint(PGconn* conn, const std::function<int()>& send) {
    // A null return, here or below, counts as failure in StepOnServer, which then builds the error
    // from the connection.
    if (PQenterPipelineMode(conn) != 1)
        return nullptr;
    // The order fixes the positions read below: 0 is the savepoint, 1 the caller's statement, 2
    // the release.
    const bool sent =
        PQsendQueryParams(conn, "SAVEPOINT kv_statement", 0, nullptr, nullptr, nullptr, nullptr, 0) &&
        send() && PQsendQueryParams(conn, "RELEASE kv_statement", 0, nullptr, nullptr, nullptr, nullptr, 0) &&
        PQpipelineSync(conn);
    std::vector<PGresult*> results = sent ? PipelineResults(conn, 3) : std::vector<PGresult*>{};
    PQexitPipelineMode(conn);
    if (results.size() != 3) {
        for (PGresult* result : results)
            PQclear(result);
        return nullptr;
    }
    PGresult* statement = results[1];
    // When the savepoint itself failed, the server skipped the statement, whose result says only
    // that the pipeline was aborted. The savepoint's result holds the real error and is returned
    // in its place.
    if (!Succeeded(results[0])) {
        PQclear(statement);
        statement = results[0];
    } else {
        PQclear(results[0]);
        // After a failed statement the server skips the release up to the sync, so the savepoint
        // still stands. Rolling back to it makes the transaction usable again, and releasing it
        // keeps savepoints from piling up. PQexec is not allowed in pipeline mode, so this has to
        // follow the exit above.
        if (!Succeeded(statement))
            PQclear(PQexec(conn, "ROLLBACK TO SAVEPOINT kv_statement; RELEASE SAVEPOINT kv_statement"));
    }
    PQclear(results[2]);
    return statement;
}

// The first call runs the query and takes in the whole result; later calls only move the row index
// until Clear.
bool Statement::StepOnServer() {
    ServerPart& part = *server_;
    if (!part.executed) {
        part.Clear();
        std::vector<std::string> texts;
        const std::vector<const char*> pointers = PgParameterTexts(part.values, texts);
        const int count = static_cast<int>(pointers.size());
        Database::ServerText& text = *part.text;
        // A text run once may never run again; from its second run it is parsed and planned once for the
        // connection. Only a text that ran is prepared, so that a failing one fails in its run (where a
        // write's savepoint undoes it) and not in a prepare that would give up the transaction.
        if (text.cached && text.name.empty() && text.runs > 0)
            owner_->PrepareOnServer(text);
        PGresult* result = nullptr;
        const auto send = [&] {
            // No parameter types are given, so the server infers them, and the final 0 asks for
            // results as text, the format that Text and Double read.
            return text.name.empty() ? PQsendQueryParams(part.conn, text.query.text.c_str(), count, nullptr,
                                                         pointers.data(), nullptr, nullptr, 0)
                                     : PQsendQueryPrepared(part.conn, text.name.c_str(), count,
                                                           pointers.data(), nullptr, nullptr, 0);
        };
        // A savepoint exists only inside a transaction. Outside one, the server undoes a failed
        // statement by itself.
        if (text.query.writes && PQtransactionStatus(part.conn) == PQTRANS_INTRANS)
            result = ExecuteInSavepoint(part.conn, send);
        else if (text.name.empty())
            result = PQexecParams(part.conn, text.query.text.c_str(), count, nullptr, pointers.data(),
                                  nullptr, nullptr, 0);
        else
            result =
                PQexecPrepared(part.conn, text.name.c_str(), count, pointers.data(), nullptr, nullptr, 0);
        const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && status != PGRES_EMPTY_QUERY) {
            // The error is built first because it reads the result that the next line frees.
            DatabaseError error = PgResultError(part.conn, result);
            PQclear(result);
            throw error;
        }
        part.result = result;
        part.executed = true;
        // Counted only after success: the first run finds 0 and goes unprepared, the second finds
        // 1 and is prepared if the text is cached.
        ++text.runs;
        const char* changed = PQcmdTuples(result);
        // Commands that touch no rows, such as CREATE TABLE, give an empty text here, which counts
        // as 0.
        owner_->changes_ = changed && *changed ? std::atoi(changed) : 0;
        if (part.changesSchema)
            owner_->SchemaChanged();
        if (text.query.returnsRowOrder) {
            // The record numbers an insert returns are the layer's, not rows for the caller.
            const int rows = PQntuples(result);
            if (rows > 0)
                owner_->lastInsertRowid_ = std::strtoll(PQgetvalue(result, rows - 1, 0), nullptr, 10);
            // An insert that returns 7, 8 and 9 leaves 9 as the last record number and row at 3,
            // so the caller's first Step already returns false.
            part.row = rows;
        }
    }
    // With two rows the index goes from -1 to 0, 1 and 2, and the step that reaches 2 returns
    // false. The test stops it there, so further steps also return false until Reset.
    if (part.row < PQntuples(part.result))
        ++part.row;
    return part.row < PQntuples(part.result);
}

bool Statement::Step() {
    if (server_)
        return StepOnServer();
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE) {
        // Single fields are rounded when the statement is done, not row by row while it still
        // runs.
        owner_->RoundWrittenRecords();
        return false;
    }
    // The statement must be reset before the next use, and the error read first.
    DatabaseError error = EngineError(db_, rc);
    sqlite3_reset(stmt_);
    // The records noted during the failed run are dropped, so that a later statement does not
    // round them.
    owner_->ForgetWrittenRecords();
    throw error;
}

void Statement::Reset() {
    if (server_) {
        server_->Clear();
        server_->values.assign(server_->values.size(), Variant());
        return;
    }
    sqlite3_reset(stmt_);
    // sqlite3_reset keeps the bindings, so they are cleared separately. After this SQLite no
    // longer points at a text given to BindKept, and both engines are back to nulls.
    sqlite3_clear_bindings(stmt_);
}

// On the server the columns are known only from a result, so this is 0 before the first step,
// while SQLite knows them once the text is prepared.
int Statement::ColumnCount() const {
    if (server_)
        return server_->result ? PQnfields(server_->result) : 0;
    return sqlite3_column_count(stmt_);
}

std::string Statement::ColumnName(int column) const {
    if (server_) {
        const char* name = server_->result ? PQfname(server_->result, column) : nullptr;
        return name ? name : "";
    }
    const char* name = sqlite3_column_name(stmt_, column);
    return name ? name : "";
}

std::string Statement::ColumnDeclType(int column) const {
    if (server_) {
        // A column of a table, named by its type as the file engine's schema declares it.
        const PGresult* result = server_->result;
        if (!result || column < 0 || column >= PQnfields(result) || PQftable(result, column) == InvalidOid)
            return "";
        // Types outside this list give an empty name, the boolean among them although it is read
        // as a number.
        switch (PQftype(result, column)) {
        case kFloat4Oid:
            return "FLOAT";
        case kFloat8Oid:
        case kNumericOid:
            return "DOUBLE";
        case kTextOid:
        case kVarcharOid:
            return "TEXT";
        case kInt2Oid:
        case kInt4Oid:
        case kInt8Oid:
            return "INTEGER";
        default:
            return "";
        }
    }
    const char* type = sqlite3_column_decltype(stmt_, column);
    return type ? type : "";
}

bool Statement::ColumnIsNull(int column) const {
    if (server_) {
        // Checked first because PQgetisnull answers 1 for a row or column out of range, which
        // would pass for a real null.
        server_->Check(column);
        return PQgetisnull(server_->result, server_->row, column) == 1;
    }
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}
std::int64_t Statement::ColumnInt64(int column) const {
    if (server_) {
        server_->Check(column);
        const std::string_view text = server_->Text(column);
        std::int64_t value = 0;
        // Whole numbers are parsed exactly, beyond what a double can hold. Any other text falls
        // through to Double: 2.5 becomes 2, t becomes 1, and a null, being empty, becomes 0.
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (ec == std::errc() && end == text.data() + text.size())
            return value;
        return static_cast<std::int64_t>(server_->Double(column));
    }
    return sqlite3_column_int64(stmt_, column);
}
double Statement::ColumnDouble(int column) const {
    if (server_) {
        server_->Check(column);
        return server_->Double(column);
    }
    return sqlite3_column_double(stmt_, column);
}

std::string Statement::ColumnText(int column) const {
    if (server_) {
        server_->Check(column);
        return std::string(server_->Text(column));
    }
    // The text is fetched before its byte count, since fetching may convert the value and so
    // change the length.
    const unsigned char* text = sqlite3_column_text(stmt_, column);
    return text ? std::string(reinterpret_cast<const char*>(text),
                              static_cast<size_t>(sqlite3_column_bytes(stmt_, column)))
                : std::string();
}

std::string_view Statement::ColumnView(int column) const {
    if (server_) {
        server_->Check(column);
        return server_->Text(column);
    }
    const unsigned char* text = sqlite3_column_text(stmt_, column);
    return text ? std::string_view(reinterpret_cast<const char*>(text),
                                   static_cast<size_t>(sqlite3_column_bytes(stmt_, column)))
                : std::string_view();
}

Variant Statement::ColumnValue(int column, FieldType type) const {
    if (server_) {
        // ColumnIsNull also makes the check for a current row, which the unchecked calls after it
        // rely on.
        if (ColumnIsNull(column))
            return Variant();
        if (type == FieldType::Text || !server_->IsNumber(column))
            return Variant(ColumnText(column));
        if (type == FieldType::Single)
            return Variant(static_cast<float>(server_->Double(column)));
        return Variant(server_->Double(column));
    }
    // The storage class is read before any column value, because SQLite leaves it undefined once a
    // read has converted the value.
    const int storage = sqlite3_column_type(stmt_, column);
    if (storage == SQLITE_NULL)
        return Variant();
    switch (type) {
    case FieldType::Text:
        return Variant(ColumnText(column));
    case FieldType::Single:
        if (storage == SQLITE_TEXT)
            return Variant(ColumnText(column)); // a value stored by another program; shown as it is
        return Variant(static_cast<float>(ColumnDouble(column)));
    case FieldType::Double:
        if (storage == SQLITE_TEXT)
            return Variant(ColumnText(column));
        return Variant(ColumnDouble(column));
    }
    return Variant();
}

Variant Statement::ColumnValue(int column) const {
    if (server_) {
        if (ColumnIsNull(column))
            return Variant();
        if (server_->IsNumber(column))
            return Variant(server_->Double(column));
        return Variant(ColumnText(column));
    }
    switch (sqlite3_column_type(stmt_, column)) {
    case SQLITE_NULL:
        return Variant();
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        return Variant(ColumnDouble(column));
    // Blobs also end up here, their bytes taken as text.
    default:
        return Variant(ColumnText(column));
    }
}

void StepRounded(Database& db, Statement& statement) {
    // The destructor does the cleaning up, so it happens as well when Step throws. The scope is
    // set up before the flag is raised, which means the flag cannot stay raised.
    struct Scope {
        Database& db;
        Statement& statement;
        ~Scope() {
            statement.Reset();
            db.SetBoundValuesRounded(false);
        }
    } scope{db, statement};
    db.SetBoundValuesRounded(true);
    statement.Step();
}

} // namespace kalvera
