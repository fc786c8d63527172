#include "database/Database.h"

#include "database/PgDatabase.h"
#include "database/PgSchema.h"
#include "database/Schema.h"
#include "database/ServerDialect.h"
#include "database/ServerUri.h"
#include "database/Statement.h"
#include "database/Transaction.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <cctype>
#include <cstring>
#include <filesystem>

namespace kalvera {

namespace {

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// kv_single(x): x rounded to single precision.
void SingleFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const int type = sqlite3_value_type(argv[0]);
    if (type == SQLITE_INTEGER || type == SQLITE_FLOAT)
        sqlite3_result_double(ctx, static_cast<double>(static_cast<float>(sqlite3_value_double(argv[0]))));
    else
        sqlite3_result_value(ctx, argv[0]);
}

// kv_unrounded(x, ...): 1 when one of the numbers is not already a single-precision value, so that a
// record is rewritten only when it has to be.
void UnroundedFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    for (int i = 0; i < argc; ++i) {
        const int type = sqlite3_value_type(argv[i]);
        if (type != SQLITE_INTEGER && type != SQLITE_FLOAT)
            continue;
        const double value = sqlite3_value_double(argv[i]);
        if (static_cast<double>(static_cast<float>(value)) != value) {
            sqlite3_result_int(ctx, 1);
            return;
        }
    }
    sqlite3_result_int(ctx, 0);
}

FieldInfo FieldFromDeclaration(std::string name, std::string declType, std::string defaultValue) {
    FieldInfo field;
    field.name = std::move(name);
    field.defaultValue = std::move(defaultValue);
    std::string upper;
    for (char c : declType)
        upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper.rfind("FLOAT", 0) == 0 || upper.rfind("SINGLE", 0) == 0) {
        field.type = FieldType::Single;
        field.size = 4;
    } else if (upper.rfind("TEXT", 0) == 0 || upper.find("CHAR") != std::string::npos) {
        field.type = FieldType::Text;
        field.size = 255;
        const size_t open = upper.find('(');
        if (open != std::string::npos)
            field.size = std::atoi(upper.c_str() + open + 1);
    } else {
        field.type = FieldType::Double;
        field.size = 8;
    }
    return field;
}

// The default as the server gives it ("'-1'::integer", "'NewBlast'::text") in the form the file engine
// keeps it ("-1", "'NewBlast'").
std::string FileFormDefault(std::string text, FieldType type) {
    for (;;) {
        const size_t cast = text.rfind("::");
        if (cast == std::string::npos || text.find('\'', cast) != std::string::npos)
            break;
        text.erase(cast);
    }
    while (text.size() >= 2 && text.front() == '(' && text.back() == ')')
        text = text.substr(1, text.size() - 2);
    if (type != FieldType::Text && text.size() >= 2 && text.front() == '\'' && text.back() == '\'')
        text = text.substr(1, text.size() - 2);
    return text;
}

// The first word of a statement in lower case, and the word after it.
std::pair<std::string, std::string> LeadingWords(const std::string& statement) {
    std::pair<std::string, std::string> words;
    size_t i = 0;
    for (std::string* word : {&words.first, &words.second}) {
        while (i < statement.size() && !std::isalnum(static_cast<unsigned char>(statement[i])) &&
               statement[i] != '_')
            ++i;
        while (i < statement.size() &&
               (std::isalnum(static_cast<unsigned char>(statement[i])) || statement[i] == '_'))
            *word += static_cast<char>(std::tolower(static_cast<unsigned char>(statement[i++])));
    }
    return words;
}

// Whether the statement reads or writes records: the texts worth keeping prepared on a server.
bool IsRecordStatement(const std::string& first) {
    return first == "select" || first == "insert" || first == "update" || first == "delete" ||
           first == "with" || first == "values";
}

// Texts kept per connection at most; past it they are all given up, so that texts built with names
// spliced in cannot grow the connection without bound.
constexpr size_t kMaxServerTexts = 2000;

// An arbitrary number of this program's own, the first key of its write locks on a server.
constexpr int kWriteLockClass = 0x4b76;

} // namespace

int TableDef::FindField(std::string_view fieldName) const {
    for (size_t i = 0; i < fields.size(); ++i) {
        if (EqualNoCase(fields[i].name, fieldName))
            return static_cast<int>(i);
    }
    return -1;
}

std::string QuoteName(std::string_view name) {
    std::string quoted = "[";
    for (char c : name) {
        if (c == ']')
            throw DatabaseError("Invalid name: " + std::string(name));
        quoted += c;
    }
    quoted += ']';
    return quoted;
}

Database::Database() = default;

Database::~Database() {
    Close();
}

void Database::OpenHandle(const std::string& path, int flags) {
    Close();
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        DatabaseError error = EngineError(db, rc);
        sqlite3_close_v2(db);
        throw error;
    }
    db_ = db;
    path_ = path;
    sqlite3_update_hook(db_, &Database::RecordWrite, this);
    sqlite3_extended_result_codes(db_, 0);
    sqlite3_busy_timeout(db_, busyTimeoutMs_);
    const int fnFlags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    sqlite3_create_function_v2(db_, "kv_single", 1, fnFlags, nullptr, SingleFunction, nullptr, nullptr,
                               nullptr);
    sqlite3_create_function_v2(db_, "kv_unrounded", -1, fnFlags, nullptr, UnroundedFunction, nullptr, nullptr,
                               nullptr);
}

void Database::Configure() {
    // WAL lets a second program read and write the same file; it waits for a lock for the busy timeout.
    QueryValue("PRAGMA journal_mode=WAL");
    // A save the planner saw succeed must survive a power cut, so every commit is synced to the disk.
    Execute("PRAGMA synchronous=FULL");
    Execute("PRAGMA cache_size=-65536");
    Execute("PRAGMA temp_store=MEMORY");
    Execute("PRAGMA foreign_keys=ON");
}

void Database::OpenServer(const std::string& uri, const std::string& password, bool create) {
    OpenServer(uri, {}, create, password);
}

void Database::OpenServer(const std::string& uri, const std::vector<std::string>& requiredTables, bool create,
                          const std::string& password) {
    Close();
    auto server = std::make_unique<PgDatabase>();
    server->Open(uri, password);
    const PgRows schema =
        server->Query("SELECT current_schema(), (SELECT n.oid FROM pg_catalog.pg_namespace n "
                      "WHERE n.nspname = current_schema())::bigint");
    if (schema.rows.empty() || schema.rows.front()[0].IsNull())
        throw DatabaseError("The server's search path names no schema that exists.");
    pg_ = std::move(server);
    path_ = uri;
    try {
        schema_ = schema.rows.front()[0].Text();
        schemaOid_ = static_cast<std::int64_t>(schema.rows.front()[1].ToDouble());
        if (create) {
            for (const std::string& table : ProjectTableNames())
                if (HasTable(table))
                    throw DatabaseError("Database already exists.");
        }
        for (const std::string& table : requiredTables) {
            if (!HasTable(table))
                throw DatabaseError("not a project database: the table " + table + " is missing",
                                    SQLITE_NOTADB);
        }
        SetBusyTimeout(busyTimeoutMs_);
    } catch (...) {
        Close();
        throw;
    }
}

void Database::Create(const std::string& path) {
    if (IsServerUri(path))
        return OpenServer(path, {}, true, std::string());
    std::error_code ec;
    if (std::filesystem::exists(path, ec))
        throw DatabaseError("Database already exists.");
    try {
        OpenHandle(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        // Set before the first write fixes it: larger pages make a large project's file shallower and
        // its commits and checkpoints take a quarter of the writes.
        Execute("PRAGMA page_size=16384");
        Configure();
    } catch (...) {
        Close();
        throw;
    }
}

void Database::Open(const std::string& path, const std::vector<std::string>& requiredTables) {
    if (IsServerUri(path))
        return OpenServer(path, requiredTables, false, std::string());
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        throw DatabaseError("Could not find file '" + path + "'.", SQLITE_CANTOPEN);
    try {
        OpenHandle(path, SQLITE_OPEN_READWRITE);
        if (sqlite3_db_readonly(db_, "main") == 1)
            throw DatabaseError("attempt to write a readonly database", SQLITE_READONLY);
        // Reading the schema makes the engine check the file header: a text file fails here.
        QueryValue("SELECT count(*) FROM sqlite_master");
        for (const std::string& table : requiredTables) {
            if (!HasTable(table))
                throw DatabaseError("not a project database: the table " + table + " is missing",
                                    SQLITE_NOTADB);
        }
        Configure();
    } catch (...) {
        Close();
        throw;
    }
}

void Database::Close() {
    statements_.clear();
    ++cachedGeneration_;
    tableDefs_.clear();
    written_.clear();
    if (db_) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
    serverTexts_.clear();
    retired_.clear();
    serverHasTable_.clear();
    serverUnpreparable_.clear();
    schemaChangedInTransaction_ = false;
    writeLocked_ = false;
    pg_.reset();
    schema_.clear();
    savepointBegun_.clear();
}

void Database::SetBusyTimeout(int milliseconds) {
    busyTimeoutMs_ = milliseconds;
    if (db_)
        sqlite3_busy_timeout(db_, milliseconds);
    // The server's wait for a lock, as the file engine's for another program's.
    if (pg_)
        pg_->Execute("SET lock_timeout = " + std::to_string(std::max(milliseconds, 1)));
}

bool Database::InTransaction() const {
    if (pg_)
        return PQtransactionStatus(pg_->Connection()) != PQTRANS_IDLE;
    return db_ && !sqlite3_get_autocommit(db_);
}

// Writers on a server are serialised by one lock per project, held to the end of the transaction: the
// save rule reads what a source holds and then reduces it, and that holds under several planners only
// when no other planner writes in between, as the file engine's single writer ensures. Each statement of
// the (read-committed) transaction then sees every save committed before the lock was granted.
void Database::LockForWriting(bool wholeTransaction) {
    if (!pg_)
        return;
    if (writeLocked_ && PQtransactionStatus(pg_->Connection()) == PQTRANS_INTRANS)
        return;
    Statement lock(*this, "SELECT pg_advisory_xact_lock(?, ?)");
    lock.Bind(1, Variant(static_cast<double>(kWriteLockClass)));
    lock.Bind(2, Variant(static_cast<double>(static_cast<std::int32_t>(schemaOid_))));
    lock.Step();
    // Taken within a savepoint, the lock would go with the savepoint's rollback.
    if (wholeTransaction)
        writeLocked_ = true;
}

// The file engine's savepoint outside a transaction begins one, and releasing it commits; the server
// refuses savepoints outside a transaction, so the transaction is begun and ended around it here.
void Database::ExecuteOnServer(const std::string& statement) {
    const auto [first, second] = LeadingWords(statement);
    if (first == "savepoint" && !InTransaction()) {
        pg_->Execute("BEGIN");
        savepointBegun_ = second;
        writeLocked_ = false;
    }
    Statement run(*this, statement);
    while (run.Step()) {
    }
    if (first == "release") {
        const std::string name =
            second == "savepoint"
                ? LeadingWords(statement.substr(statement.find(second) + second.size())).first
                : second;
        if (!savepointBegun_.empty() && name == savepointBegun_) {
            savepointBegun_.clear();
            pg_->Execute("COMMIT");
            writeLocked_ = false;
        }
    } else if (first == "commit" || first == "end" || (first == "rollback" && second != "to") ||
               first == "begin") {
        savepointBegun_.clear();
        writeLocked_ = false;
    }
    // What the caches learnt of the schema inside the transaction may have been undone with it (a failed
    // transaction's commit rolls it back) or with a savepoint.
    if (schemaChangedInTransaction_ && (first == "rollback" || !InTransaction()))
        SchemaChanged();
}

int Database::Execute(std::string_view sql, const std::vector<Variant>& values) {
    if (!IsOpen())
        throw DatabaseError("The database is not open.");
    if (pg_ && values.empty()) {
        for (const std::string& statement : SplitStatements(sql))
            ExecuteOnServer(statement);
        return changes_;
    }
    if (!values.empty()) {
        Statement statement(*this, sql);
        statement.BindAll(values);
        while (statement.Step()) {
        }
        return changes_;
    }
    std::string_view rest = sql;
    while (!rest.empty()) {
        sqlite3_stmt* stmt = nullptr;
        const char* tail = nullptr;
        const int rc = sqlite3_prepare_v2(db_, rest.data(), static_cast<int>(rest.size()), &stmt, &tail);
        if (rc != SQLITE_OK)
            throw EngineError(db_, rc);
        rest.remove_prefix(static_cast<size_t>(tail - rest.data()));
        if (!stmt)
            continue; // white space or a comment
        int step;
        while ((step = sqlite3_step(stmt)) == SQLITE_ROW) {
        }
        if (step != SQLITE_DONE) {
            DatabaseError error = EngineError(db_, step);
            sqlite3_finalize(stmt);
            ForgetWrittenRecords();
            throw error;
        }
        sqlite3_finalize(stmt);
        RoundWrittenRecords();
    }
    return changes_;
}

Variant Database::QueryValue(std::string_view sql, const std::vector<Variant>& values) {
    Statement statement(*this, sql);
    statement.BindAll(values);
    if (!statement.Step())
        return Variant();
    return statement.ColumnValue(0);
}

std::vector<std::string> Database::TableNames() {
    if (pg_)
        return pg_->TableNames();
    Statement statement(*this,
                        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' "
                        "ESCAPE '\\' ORDER BY rowid");
    std::vector<std::string> names;
    while (statement.Step())
        names.push_back(statement.ColumnText(0));
    return names;
}

bool Database::HasTable(std::string_view table) {
    if (pg_) {
        std::string key(table);
        for (char& c : key)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (const auto found = serverHasTable_.find(key); found != serverHasTable_.end())
            return found->second;
        const bool has = pg_->HasTable(table);
        serverHasTable_.emplace(std::move(key), has);
        return has;
    }
    Statement statement(*this,
                        "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE");
    statement.Bind(1, Variant(std::string(table)));
    return statement.Step();
}

const TableDef& Database::GetTableDef(std::string_view table) {
    if (auto it = tableDefs_.find(table); it != tableDefs_.end())
        return *it->second;
    if (pg_)
        return ReadServerTableDef(table);
    Statement statement(*this, "SELECT name, type, dflt_value FROM pragma_table_info(?) ORDER BY cid");
    statement.Bind(1, Variant(std::string(table)));
    auto def = std::make_unique<TableDef>();
    def->name = std::string(table);
    while (statement.Step())
        def->fields.push_back(
            FieldFromDeclaration(statement.ColumnText(0), statement.ColumnText(1), statement.ColumnText(2)));
    if (def->fields.empty())
        throw DatabaseError("no such table: " + std::string(table), SQLITE_ERROR);
    const TableDef& result = *def;
    tableDefs_.emplace(std::string(table), std::move(def));
    return result;
}

bool Database::CanPrepare(std::string_view sql) {
    if (!pg_) {
        try {
            Statement probe(*this, sql);
            return true;
        } catch (const DatabaseError&) {
            return false;
        }
    }
    // A text is probed once per connection (and schema): a prepared one is kept for its runs.
    const std::shared_ptr<ServerText> text = ServerTextOf(sql);
    if (!text->name.empty())
        return true;
    if (text->cached && serverUnpreparable_.count(sql) > 0)
        return false;
    // A failed statement ends the server's transaction, unless inside a savepoint given up after it.
    const bool guarded = InTransaction();
    if (guarded)
        pg_->Execute("SAVEPOINT kv_probe");
    const std::string name = text->cached ? NextStatementName() : std::string();
    PGresult* result = PQprepare(pg_->Connection(), name.c_str(), text->query.text.c_str(), 0, nullptr);
    const bool prepared = result && PQresultStatus(result) == PGRES_COMMAND_OK;
    PQclear(result);
    if (guarded)
        pg_->Execute(prepared ? "RELEASE kv_probe" : "ROLLBACK TO kv_probe; RELEASE kv_probe");
    if (prepared)
        text->name = name;
    else if (text->cached)
        serverUnpreparable_.emplace(std::string(sql), false);
    return prepared;
}

std::shared_ptr<Database::ServerText> Database::ServerTextOf(std::string_view sql) {
    const std::string first = LeadingWords(std::string(sql)).first;
    if (!IsRecordStatement(first)) {
        auto text = std::make_shared<ServerText>();
        text->query = ToServerDialect(sql, schema_);
        return text;
    }
    if (const auto found = serverTexts_.find(sql); found != serverTexts_.end())
        return found->second;
    if (serverTexts_.size() >= kMaxServerTexts) {
        for (auto& [unused, text] : serverTexts_)
            retired_.push_back(std::move(text));
        serverTexts_.clear();
        serverUnpreparable_.clear();
    }
    auto text = std::make_shared<ServerText>();
    text->query = ToServerDialect(sql, schema_);
    text->cached = true;
    serverTexts_.emplace(std::string(sql), text);
    return text;
}

void Database::PrepareOnServer(ServerText& text) {
    DeallocateRetired();
    const std::string name = NextStatementName();
    PGresult* prepared =
        PQprepare(pg_->Connection(), name.c_str(), text.query.text.c_str(), text.query.parameters, nullptr);
    if (!prepared || PQresultStatus(prepared) != PGRES_COMMAND_OK) {
        DatabaseError error = PgResultError(pg_->Connection(), prepared);
        PQclear(prepared);
        throw error;
    }
    PQclear(prepared);
    text.name = name;
}

void Database::DeallocateRetired() {
    // Not in a failed transaction, which refuses every statement until it ends.
    if (retired_.empty() || PQtransactionStatus(pg_->Connection()) == PQTRANS_INERROR)
        return;
    std::string deallocate;
    std::vector<std::shared_ptr<ServerText>> inUse;
    for (std::shared_ptr<ServerText>& text : retired_) {
        if (text.use_count() > 1)
            inUse.push_back(std::move(text)); // a statement still runs it
        else if (!text->name.empty())
            deallocate += "DEALLOCATE " + text->name + ";";
    }
    retired_.swap(inUse);
    if (!deallocate.empty())
        PQclear(PQexec(pg_->Connection(), deallocate.c_str()));
}

void Database::SchemaChanged() {
    for (auto& [unused, text] : serverTexts_)
        retired_.push_back(std::move(text));
    serverTexts_.clear();
    serverHasTable_.clear();
    serverUnpreparable_.clear();
    schemaChangedInTransaction_ = pg_ && InTransaction();
}

// A table's definition on a server: a temporary table of the connection first, as the file engine finds
// it, then the project's schema; the row order column is none of the fields.
const TableDef& Database::ReadServerTableDef(std::string_view table) {
    const PgRows rows = pg_->Query(
        "SELECT c.relname, a.attname, format_type(a.atttypid, a.atttypmod), pg_get_expr(d.adbin, d.adrelid) "
        "FROM pg_catalog.pg_class c JOIN pg_catalog.pg_attribute a ON a.attrelid = c.oid "
        "LEFT JOIN pg_catalog.pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum "
        "WHERE c.oid = (SELECT k.oid FROM pg_catalog.pg_class k WHERE k.relkind = 'r' AND lower(k.relname) = "
        "lower(?) AND (k.relnamespace = pg_my_temp_schema() OR k.relnamespace = ?::oid) "
        "ORDER BY k.relnamespace = pg_my_temp_schema() DESC LIMIT 1) "
        "AND a.attnum > 0 AND NOT a.attisdropped AND a.attname <> ? ORDER BY a.attnum",
        {Variant(std::string(table)), Variant(static_cast<double>(schemaOid_)), Variant(kRowOrderColumn)});
    if (rows.rows.empty())
        throw DatabaseError("no such table: " + std::string(table));
    auto def = std::make_unique<TableDef>();
    def->name = rows.rows.front()[0].Text();
    for (const std::vector<Variant>& row : rows.rows) {
        const std::string type = row[2].Text();
        FieldInfo field;
        field.name = row[1].Text();
        if (type == "real") {
            field.type = FieldType::Single;
            field.size = 4;
        } else if (type == "text" || type.find("char") != std::string::npos) {
            field.type = FieldType::Text;
            // The project's texts hold at most 50 characters, as the file engine declares them.
            const size_t open = type.find('(');
            field.size = open != std::string::npos ? std::atoi(type.c_str() + open + 1) : 50;
        } else {
            field.type = FieldType::Double;
            field.size = 8;
        }
        field.defaultValue = row[3].IsNull() ? "" : FileFormDefault(row[3].Text(), field.type);
        def->fields.push_back(std::move(field));
    }
    const TableDef& result = *def;
    tableDefs_.emplace(std::string(table), std::move(def));
    return result;
}

Statement& Database::Cached(const std::string& sql) {
    auto it = statements_.find(sql);
    if (it == statements_.end()) {
        it = statements_.emplace(sql, std::make_unique<Statement>(*this, sql)).first;
    }
    it->second->Reset();
    return *it->second;
}

// Single fields hold float values whichever statement writes them. Values set through a recordset are
// rounded before they are bound; every other write is noted here, record by record, and its single
// fields are rounded as soon as the statement is done.
void Database::RecordWrite(void* self, int operation, const char* schema, const char* table,
                           long long rowid) {
    auto* db = static_cast<Database*>(self);
    if (operation == SQLITE_DELETE || db->boundValuesRounded_ || std::strcmp(schema, "main") != 0 ||
        std::strncmp(table, "sqlite_", 7) == 0)
        return;
    db->written_.emplace_back(table, rowid);
}

void Database::RoundWrittenRecords() {
    if (rounding_)
        return;
    changes_ = sqlite3_changes(db_); // what the caller's statement changed, not the rounding
    if (written_.empty())
        return;
    std::vector<std::pair<std::string, std::int64_t>> written;
    written.swap(written_);
    struct Scope {
        Database& db;
        ~Scope() {
            db.rounding_ = false;
            db.boundValuesRounded_ = false;
        }
    } scope{*this};
    rounding_ = true;
    for (const auto& [table, rowid] : written) {
        const TableDef& def = GetTableDef(table);
        std::string args, sets;
        for (const FieldInfo& field : def.fields) {
            if (field.type != FieldType::Single)
                continue;
            const std::string name = QuoteName(field.name);
            args += (args.empty() ? "" : ", ") + name;
            sets += (sets.empty() ? "" : ", ") + name + " = kv_single(" + name + ")";
        }
        if (args.empty())
            continue;
        Statement& statement = Cached("UPDATE " + QuoteName(def.name) + " SET " + sets +
                                      " WHERE rowid = ? AND kv_unrounded(" + args + ")");
        statement.Bind(1, static_cast<std::int64_t>(rowid));
        boundValuesRounded_ = true; // the rounding itself is not noted again
        statement.Step();
        statement.Reset();
        boundValuesRounded_ = false;
    }
}

std::int64_t Database::LastInsertRowid() const {
    if (pg_)
        return lastInsertRowid_;
    return sqlite3_last_insert_rowid(db_);
}
int Database::Changes() const {
    return changes_;
}

void Database::InvalidateTableDefs() {
    tableDefs_.clear();
    statements_.clear();
    ++cachedGeneration_;
    if (pg_)
        SchemaChanged();
}

// ---- Transaction

Transaction::Transaction(Database& db) : db_(db) {
    if (!db.IsOpen())
        throw DatabaseError("The database is not open.");
    if (!db.InTransaction()) {
        // IMMEDIATE takes the write lock now, so that a second program makes us wait here rather than
        // fail half-way through.
        db.Execute(db.IsServer() ? "BEGIN" : "BEGIN IMMEDIATE");
    } else {
        static int counter = 0;
        savepoint_ = "kv_savepoint_" + std::to_string(++counter);
        db.Execute("SAVEPOINT " + savepoint_);
    }
    // Also nested: the outer transaction may be one begun for reading only.
    try {
        db.LockForWriting(savepoint_.empty());
    } catch (...) {
        Rollback();
        throw;
    }
}

void Transaction::Rollback() noexcept {
    done_ = true;
    try {
        if (savepoint_.empty()) {
            if (db_.InTransaction())
                db_.Execute("ROLLBACK");
        } else {
            db_.Execute("ROLLBACK TO " + savepoint_ + "; RELEASE " + savepoint_);
        }
    } catch (const DatabaseError&) {
        // Nothing more can be done here; the engine drops the transaction with the connection.
    }
}

Transaction::~Transaction() {
    if (done_ || !db_.IsOpen())
        return;
    Rollback();
}

void Transaction::Commit() {
    if (done_)
        return;
    // A server gives up the whole transaction at a failed statement, and its COMMIT then only ends it.
    if (db_.IsServer() && PQtransactionStatus(db_.Server()->Connection()) == PQTRANS_INERROR)
        throw DatabaseError("The transaction was rolled back: one of its statements failed.");
    db_.Execute(savepoint_.empty() ? "COMMIT" : "RELEASE " + savepoint_);
    done_ = true;
}

ReadTransaction::ReadTransaction(Database& db) : db_(db) {
    if (!db.IsOpen())
        throw DatabaseError("The database is not open.");
    if (!db.InTransaction()) {
        // DEFERRED takes no lock until the first read, and never the write lock. On a server a repeatable
        // read gives the statements one snapshot, as the file engine's read does.
        db.Execute(db.IsServer() ? "BEGIN ISOLATION LEVEL REPEATABLE READ" : "BEGIN DEFERRED");
        own_ = true;
    }
}

ReadTransaction::~ReadTransaction() {
    if (!own_ || !db_.IsOpen() || !db_.InTransaction())
        return;
    try {
        db_.Execute("COMMIT");
    } catch (const DatabaseError&) {
        // Nothing was written: the engine drops the read with the connection.
    }
}

} // namespace kalvera
