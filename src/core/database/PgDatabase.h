#pragma once

#include "database/DatabaseError.h"
#include "database/Variant.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct pg_conn;
struct pg_result;

namespace kalvera {

// The rows a query gave: real columns as single values, other numbers as doubles, the rest as text.
struct PgRows {
    std::vector<std::string> columns;
    std::vector<std::vector<Variant>> rows;
};

// A project database on a PostgreSQL server, reached through libpq with a connection URI. Every value
// reaches the server bound, never spliced into the text; every failure throws DatabaseError with the
// server's own text.
class PgDatabase {
public:
    PgDatabase();
    ~PgDatabase();
    PgDatabase(const PgDatabase&) = delete;
    PgDatabase& operator=(const PgDatabase&) = delete;

    // Connects as libpq reads the URI. A server that wants a password the user did not provide (in the
    // URI, the password file or the environment) is refused at once, never prompted for; a server that
    // does not answer is given up after connect_timeout (10 s unless the URI sets it). The refusal for a
    // missing password says PasswordNeeded(), so that a caller that can ask the user may try again.
    void Open(const std::string& uri);
    // The same with a password the user typed, handed to libpq beside the URI so that it never becomes
    // part of a text that is kept or shown; it overrides one the URI may hold. An empty one is none.
    void Open(const std::string& uri, const std::string& password);
    void Close();
    bool IsOpen() const { return conn_ != nullptr; }

    // Runs query text with "?" parameters. Without values the text may hold several statements. Returns
    // the number of records the (last) statement changed.
    int Execute(std::string_view sql, const std::vector<Variant>& values = {});
    // Runs a COPY ... FROM STDIN and sends it the rows nextRows appends to the text it is given (in
    // COPY's text form, AppendCopyTextField), piece by piece until it returns false, so that the server
    // reads the first while the next are made. Returns the number of rows the server took; a refused row
    // refuses them all.
    int CopyIn(std::string_view copySql, const std::function<bool(std::string&)>& nextRows);
    // Runs one statement once for each list of values, parsed once; returns the records changed in all.
    int ExecuteEach(std::string_view sql, const std::vector<std::vector<Variant>>& rows);
    PgRows Query(std::string_view sql, const std::vector<Variant>& values = {});
    // The first column of the first row, Null when there is none.
    Variant QueryValue(std::string_view sql, const std::vector<Variant>& values = {});

    // The tables of the connection's current schema in creation order.
    std::vector<std::string> TableNames();
    // Whether the current schema holds the table (the name compared without regard to case).
    bool HasTable(std::string_view table);

    // The connection, for the statements of the project database layer.
    pg_conn* Connection() const { return conn_; }

private:
    pg_conn* conn_ = nullptr;
    int lastChanges_ = 0;
};

// All of it or none of it on a server database: rolled back in the destructor unless committed.
class PgTransaction {
public:
    explicit PgTransaction(PgDatabase& db);
    ~PgTransaction();
    PgTransaction(const PgTransaction&) = delete;
    PgTransaction& operator=(const PgTransaction&) = delete;
    void Commit();

private:
    PgDatabase& db_;
    bool done_ = false;
};

// The failure of a result (or of the connection when there is no result), with the server's text.
DatabaseError PgResultError(pg_conn* conn, const pg_result* result);

// The values as the texts the server reads (nullptr for Null); texts keeps them alive.
std::vector<const char*> PgParameterTexts(const std::vector<Variant>& values,
                                          std::vector<std::string>& texts);

// Appends a value as the server reads it from text: a number as the shortest text that reads back to the
// same value, a text as it is. Not for Null.
void AppendPgValueText(const Variant& value, std::string& out);

// Appends a value as a field of COPY's text form: Null as \N, a backslash, tab, line feed or carriage
// return of a text escaped, so that no value ends its field or its row.
void AppendCopyTextField(const Variant& value, std::string& out);

// A cell of a result: real columns as single values, other numbers as doubles, the rest as text.
Variant PgCellValue(const pg_result* result, int row, int column);

// The query text with its "?" parameters numbered as the server reads them ($1, $2, …); question marks
// inside quoted texts, quoted names and comments are left alone.
std::string NumberedParameters(std::string_view sql);

// Quotes a table or field name for server query text (double quotes, an inner one doubled). Used only
// for names of the schema, never for values.
std::string PgQuoteName(std::string_view name);

} // namespace kalvera
