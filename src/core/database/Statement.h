#pragma once

#include "database/DatabaseError.h"
#include "database/Variant.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
struct pg_conn;
struct pg_result;

namespace kalvera {

class Database;

// The engine's failure of a call on db that returned rc, with the engine's text; an I/O error that the
// system gave because the disk (or the user's quota) is full says so, as a full disk during a write
// does.
DatabaseError EngineError(sqlite3* db, int rc);

// A prepared statement of one database; every value reaches the engine bound, never spliced into the
// text. The database must outlive it: the statement rounds the single fields it writes through it. On a
// server the translated text runs at the first step with the values bound so far, and the steps walk its
// rows; a text that reads or writes records is prepared on the server once per connection.
class Statement {
public:
    Statement(Database& db, std::string_view sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;

    // Binds to the 1-based parameter index.
    void Bind(int index, const Variant& value);
    // As Bind, but a text is not copied: the value must live until the statement is reset.
    void BindKept(int index, const Variant& value);
    void Bind(int index, std::int64_t value);
    void BindAll(const std::vector<Variant>& values);
    // Runs one step; true when a row is ready.
    bool Step();
    void Reset();

    int ColumnCount() const;
    std::string ColumnName(int column) const;
    // The declared type of a column that is a plain table column ("" otherwise).
    std::string ColumnDeclType(int column) const;
    bool ColumnIsNull(int column) const;
    std::int64_t ColumnInt64(int column) const;
    double ColumnDouble(int column) const;
    std::string ColumnText(int column) const;
    // The text in place, without a copy: valid until the next step or reset.
    std::string_view ColumnView(int column) const;
    // The value as a Variant of the given field type (Null stays Null).
    Variant ColumnValue(int column, FieldType type) const;
    // The value by its storage class (integers and reals as double).
    Variant ColumnValue(int column) const;

private:
    friend class Database;
    struct ServerPart;
    bool StepOnServer();
    static pg_result* ExecuteInSavepoint(pg_conn* conn, const std::function<int()>& send);
    [[noreturn]] void Fail(int rc) const;
    Database* owner_ = nullptr;
    std::unique_ptr<ServerPart> server_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
};

// Runs a write whose values took their field types when they were bound, so that the layer does not
// round single values again. The statement is reset also when the write is refused, so that it holds no
// texts of the record after it.
void StepRounded(Database& db, Statement& statement);

} // namespace kalvera
