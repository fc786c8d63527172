#include "database/Database.h"

#include "database/ServerUri.h"
#include "database/Statement.h"
#include "database/Transaction.h"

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

// A server URI is no file name: say so rather than look for a file of that name, and never show the
// URI's password.
void RefuseServerUri(const std::string& path) {
    if (IsServerUri(path))
        throw DatabaseError("This command does not work on a PostgreSQL server database yet: " +
                                DisplayedDatabaseName(path),
                            SQLITE_CANTOPEN);
}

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

void Database::Create(const std::string& path) {
    RefuseServerUri(path);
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
    RefuseServerUri(path);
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
}

void Database::SetBusyTimeout(int milliseconds) {
    busyTimeoutMs_ = milliseconds;
    if (db_)
        sqlite3_busy_timeout(db_, milliseconds);
}

int Database::Execute(std::string_view sql, const std::vector<Variant>& values) {
    if (!db_)
        throw DatabaseError("The database is not open.");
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
    Statement statement(*this,
                        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' "
                        "ESCAPE '\\' ORDER BY rowid");
    std::vector<std::string> names;
    while (statement.Step())
        names.push_back(statement.ColumnText(0));
    return names;
}

bool Database::HasTable(std::string_view table) {
    Statement statement(*this,
                        "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE");
    statement.Bind(1, Variant(std::string(table)));
    return statement.Step();
}

const TableDef& Database::GetTableDef(std::string_view table) {
    if (auto it = tableDefs_.find(table); it != tableDefs_.end())
        return *it->second;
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

Statement& Database::Cached(const std::string& sql) {
    auto it = statements_.find(sql);
    if (it == statements_.end())
        it = statements_.emplace(sql, std::make_unique<Statement>(*this, sql)).first;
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
    return sqlite3_last_insert_rowid(db_);
}
int Database::Changes() const {
    return changes_;
}

void Database::InvalidateTableDefs() {
    tableDefs_.clear();
    statements_.clear();
    ++cachedGeneration_;
}

// ---- Transaction

Transaction::Transaction(Database& db) : db_(db) {
    if (!db.IsOpen())
        throw DatabaseError("The database is not open.");
    if (sqlite3_get_autocommit(db.Handle())) {
        // IMMEDIATE takes the write lock now, so that a second program makes us wait here rather than
        // fail half-way through.
        db.Execute("BEGIN IMMEDIATE");
    } else {
        static int counter = 0;
        savepoint_ = "kv_savepoint_" + std::to_string(++counter);
        db.Execute("SAVEPOINT " + savepoint_);
    }
}

Transaction::~Transaction() {
    if (done_ || !db_.IsOpen())
        return;
    try {
        if (savepoint_.empty()) {
            if (!sqlite3_get_autocommit(db_.Handle()))
                db_.Execute("ROLLBACK");
        } else {
            db_.Execute("ROLLBACK TO " + savepoint_ + "; RELEASE " + savepoint_);
        }
    } catch (const DatabaseError&) {
        // Nothing more can be done from a destructor; the engine drops the transaction with the connection.
    }
}

void Transaction::Commit() {
    if (done_)
        return;
    db_.Execute(savepoint_.empty() ? "COMMIT" : "RELEASE " + savepoint_);
    done_ = true;
}

ReadTransaction::ReadTransaction(Database& db) : db_(db) {
    if (!db.IsOpen())
        throw DatabaseError("The database is not open.");
    if (sqlite3_get_autocommit(db.Handle())) {
        // DEFERRED takes no lock until the first read, and never the write lock.
        db.Execute("BEGIN DEFERRED");
        own_ = true;
    }
}

ReadTransaction::~ReadTransaction() {
    if (!own_ || !db_.IsOpen() || sqlite3_get_autocommit(db_.Handle()))
        return;
    try {
        db_.Execute("COMMIT");
    } catch (const DatabaseError&) {
        // Nothing was written: the engine drops the read with the connection.
    }
}

} // namespace kalvera
