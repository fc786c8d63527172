#pragma once

#include "database/DatabaseError.h"
#include "database/ServerDialect.h"
#include "database/Variant.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace kalvera {

class PgDatabase;
class Statement;

// One field of a table definition, as read back from the database.
struct FieldInfo {
    std::string name;
    FieldType type = FieldType::Text;
    int size = 0;             // characters for text, bytes for numbers (4 single, 8 double)
    std::string defaultValue; // the default expression as stored, e.g. "-1" or "'NewBlast'"
};

// A table definition: the fields in table order.
struct TableDef {
    std::string name;
    std::vector<FieldInfo> fields;

    // Index of the field with that name (without regard to case), or -1.
    int FindField(std::string_view fieldName) const;
};

// The project database: one SQLite file, or a schema on a PostgreSQL server when the path is a server
// URI. The callers write one dialect (the file engine's); on the server each statement is translated by
// ToServerDialect. Every failure throws DatabaseError with the engine's message.
class Database {
public:
    Database();
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Creates a new database file and leaves it open; fails if the file exists. On a server the database
    // must exist and its schema hold no project tables.
    void Create(const std::string& path);
    // Opens an existing database shared and writable. When requiredTables is given, the file is checked
    // for them before anything is written to it, so that a file of another kind is left untouched.
    void Open(const std::string& path, const std::vector<std::string>& requiredTables = {});
    // Opens (or, with create, creates as Create does) a database on a server with a password the user
    // typed, handed to the connection only; an empty one is none.
    void OpenServer(const std::string& uri, const std::string& password, bool create);
    void Close();
    bool IsOpen() const { return db_ != nullptr || pg_ != nullptr; }
    // Whether the database is on a server (opened from a URI).
    bool IsServer() const { return pg_ != nullptr; }
    // The server connection, for the layer's own server statements; nullptr for a file.
    PgDatabase* Server() const { return pg_.get(); }
    // Whether a transaction is open on the connection.
    bool InTransaction() const;
    const std::string& Path() const { return path_; }

    // Runs query text; values go to its "?" parameters. Without values the text may hold several
    // statements. Returns the number of records changed by the last statement.
    int Execute(std::string_view sql, const std::vector<Variant>& values = {});
    // Runs a query and returns the first column of its first row (Null when there is none).
    Variant QueryValue(std::string_view sql, const std::vector<Variant>& values = {});

    // The names of the tables in creation order.
    std::vector<std::string> TableNames();
    bool HasTable(std::string_view table);
    // The definition of a table, read back from the database (throws when there is no such table).
    const TableDef& GetTableDef(std::string_view table);

    // Whether the query text prepares; a failure leaves a transaction open as it was.
    bool CanPrepare(std::string_view sql);

    // A statement kept prepared for reuse; reset before it is handed out.
    Statement& Cached(const std::string& sql);
    // Changes whenever the statements handed out by Cached are finalized, so that a caller may keep one.
    std::uint64_t CachedGeneration() const { return cachedGeneration_; }

    // How long a statement waits for another program's lock before it fails.
    void SetBusyTimeout(int milliseconds);

    sqlite3* Handle() const { return db_; }
    // Inside a transaction about to write: waits until no other connection writes to the project. The file
    // engine has one writer by itself (BEGIN IMMEDIATE); on a server every write transaction takes one
    // lock of the project's schema for the rest of the transaction.
    // wholeTransaction: the lock is taken by the outermost level, so that it is held to the end of the
    // transaction and the levels within need not take it again.
    void LockForWriting(bool wholeTransaction = false);
    std::int64_t LastInsertRowid() const;
    // The number of records changed by the last statement that wrote.
    int Changes() const;
    // Set by the layer around a statement whose single values it rounded before binding them.
    void SetBoundValuesRounded(bool rounded) { boundValuesRounded_ = rounded; }
    bool BoundValuesRounded() const { return boundValuesRounded_; }

    // Forgets the table definitions read so far (after the schema changed).
    void InvalidateTableDefs();

private:
    // A statement's text as the server runs it, kept per connection for the texts that read or write
    // records, and prepared under its name once it has run twice (or was probed).
    struct ServerText {
        ServerQuery query;
        std::string name; // the prepared statement's name on the server, once prepared
        int runs = 0;
        bool cached = false;
    };
    std::shared_ptr<ServerText> ServerTextOf(std::string_view sql);
    // Prepares the text under a new name; throws with the server's text.
    void PrepareOnServer(ServerText& text);
    // Forgets what the server caches say of the schema: which tables exist, which texts prepare, the
    // prepared statements (whose result columns may have changed).
    void SchemaChanged();
    void DeallocateRetired();
    // A statement reports the end of each run, so that the records it wrote are rounded (or, after a
    // failure, forgotten); nothing else may.
    friend class Statement;
    // Rounds the single fields of the records that the statement just run wrote with values the layer
    // did not round itself. A failed statement wrote nothing.
    void RoundWrittenRecords();
    void ForgetWrittenRecords() { written_.clear(); }

    static void RecordWrite(void* self, int operation, const char* schema, const char* table,
                            long long rowid);
    void OpenHandle(const std::string& path, int flags);
    void Configure();
    void OpenServer(const std::string& uri, const std::vector<std::string>& requiredTables, bool create,
                    const std::string& password);
    void ExecuteOnServer(const std::string& statement);
    const TableDef& ReadServerTableDef(std::string_view table);
    std::string NextStatementName() { return "kv_s" + std::to_string(++statementNames_); }
    std::unique_ptr<PgDatabase> pg_;
    std::string schema_;         // the server schema that holds the project
    std::int64_t schemaOid_ = 0; // its number, the key of the project's write lock
    std::string savepointBegun_; // the savepoint that began the server transaction, when one did
    std::int64_t lastInsertRowid_ = 0;
    std::uint64_t statementNames_ = 0;
    sqlite3* db_ = nullptr;
    std::string path_;
    int busyTimeoutMs_ = 2000;
    bool boundValuesRounded_ = false;
    bool rounding_ = false;
    int changes_ = 0;
    std::vector<std::pair<std::string, std::int64_t>> written_; // records written by the running statement
    std::map<std::string, std::unique_ptr<TableDef>, std::less<>> tableDefs_;
    std::map<std::string, std::unique_ptr<Statement>, std::less<>> statements_;
    std::uint64_t cachedGeneration_ = 0;
    std::map<std::string, std::shared_ptr<ServerText>, std::less<>> serverTexts_;
    std::vector<std::shared_ptr<ServerText>> retired_;            // prepared texts to deallocate once unused
    std::map<std::string, bool, std::less<>> serverHasTable_;     // by lower-case name
    std::map<std::string, bool, std::less<>> serverUnpreparable_; // texts a probe found not to prepare
    bool schemaChangedInTransaction_ = false;
    bool writeLocked_ = false; // the write lock is held to the end of the server transaction
};

// Quotes a table or field name for query text. Used only for names of the schema, never for values.
std::string QuoteName(std::string_view name);

} // namespace kalvera
