#include "database/PgDatabase.h"
#include "database/PgTypeOids.h"

#include <libpq-fe.h>

#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <functional>
#include <memory>

namespace kalvera {

namespace {

using namespace pg;

// The SQLite code for a full disk, so that callers tell it apart the same way on either engine.
constexpr int kDiskFullCode = 13;
// The SQLite code for a database another program holds: a lock not granted in time, a deadlock or a
// serialization failure, so that callers say "busy" the same way on either engine.
constexpr int kBusyCode = 5;
// The SQLite code for a record that breaks a rule of the schema (a unique name, a relation, a check).
constexpr int kConstraintCode = 19;

struct ResultDeleter {
    void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

std::string Trimmed(const char* text) {
    std::string out = text ? text : "";
    while (!out.empty() && std::isspace(static_cast<unsigned char>(out.back())))
        out.pop_back();
    return out;
}

} // namespace

DatabaseError PgResultError(PGconn* conn, const PGresult* result) {
    const char* primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const std::string_view sqlState = state ? state : "";
    const int code = sqlState == "53100"                                                 ? kDiskFullCode
                     : sqlState == "55P03" || sqlState == "40001" || sqlState == "40P01" ? kBusyCode
                     : sqlState.substr(0, 2) == "23"                                     ? kConstraintCode
                                                                                         : 0;
    if (primary)
        return DatabaseError(primary, code);
    return DatabaseError(Trimmed(PQerrorMessage(conn)), code);
}

namespace {

// Throws for a result that is not a success; the result is freed either way by its owner.
void Check(PGconn* conn, const Result& result) {
    const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && status != PGRES_EMPTY_QUERY)
        throw PgResultError(conn, result.get());
}

// A whole number below 1e15: its digits, exact, are how it goes to the server.
template <typename T> bool WrittenInDigits(T value) {
    return std::fabs(value) < T(1e15) && std::trunc(value) == value;
}

// Numbers go as the shortest text that reads back to the same value, so nothing is lost on the way;
// a whole number in its digits, as an integer column or parameter reads it (the shortest text of
// 100000 is "1e+05", which the server refuses for a record number).
template <typename T> std::to_chars_result WriteNumber(char* first, char* last, T value) {
    return WrittenInDigits(value) ? std::to_chars(first, last, value, std::chars_format::fixed)
                                  : std::to_chars(first, last, value);
}

template <typename T> T ReadNumber(std::string_view text) {
    T value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size())
        throw DatabaseError("The server gave a number that does not read: " + std::string(text));
    return value;
}

// A double that lies exactly half-way between two singles: its shortest text may round to either
// single on the server, while the file engine rounds the double itself (to even).
bool HalfwayBetweenSingles(double value) {
    if (!std::isfinite(value) || static_cast<double>(static_cast<float>(value)) == value)
        return false;
    int exponent = 0;
    const double scaled = std::ldexp(std::frexp(value, &exponent), 25);
    return scaled == std::floor(scaled);
}

} // namespace

Variant PgCellValue(const PGresult* result, int row, int column) {
    if (PQgetisnull(result, row, column))
        return Variant();
    const std::string_view text(PQgetvalue(result, row, column),
                                static_cast<size_t>(PQgetlength(result, row, column)));
    switch (PQftype(result, column)) {
    case kFloat4Oid:
        return Variant(ReadNumber<float>(text));
    case kFloat8Oid:
    case kNumericOid:
    case kInt2Oid:
    case kInt4Oid:
    case kInt8Oid:
        return Variant(ReadNumber<double>(text));
    case kBoolOid:
        return Variant(text == "t" ? 1.0 : 0.0);
    default:
        return Variant(std::string(text));
    }
}

std::string NumberedParameters(std::string_view sql) {
    std::string out;
    out.reserve(sql.size() + 16);
    int number = 0;
    size_t i = 0;
    // Copies a quoted part (its closing quote doubled inside it) as it is.
    auto copyQuoted = [&](char quote) {
        out += sql[i++];
        while (i < sql.size()) {
            out += sql[i];
            if (sql[i++] == quote) {
                if (i < sql.size() && sql[i] == quote) {
                    out += sql[i++];
                    continue;
                }
                return;
            }
        }
    };
    while (i < sql.size()) {
        const char c = sql[i];
        if (c == '\'' || c == '"') {
            copyQuoted(c);
        } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            const size_t end = sql.find('\n', i);
            const size_t stop = end == std::string_view::npos ? sql.size() : end;
            out += sql.substr(i, stop - i);
            i = stop;
        } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
            const size_t end = sql.find("*/", i + 2);
            const size_t stop = end == std::string_view::npos ? sql.size() : end + 2;
            out += sql.substr(i, stop - i);
            i = stop;
        } else if (c == '?') {
            out += '$' + std::to_string(++number);
            ++i;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

std::string PgQuoteName(std::string_view name) {
    std::string quoted = "\"";
    for (char c : name) {
        if (c == '\0')
            throw DatabaseError("Invalid name: " + std::string(name));
        quoted += c;
        if (c == '"')
            quoted += c;
    }
    return quoted + '"';
}

PgDatabase::PgDatabase() = default;

PgDatabase::~PgDatabase() {
    Close();
}

void PgDatabase::Open(const std::string& uri) {
    Open(uri, std::string());
}

void PgDatabase::Open(const std::string& uri, const std::string& password) {
    Close();
    // Defaults first: what the URI itself sets overrides them, and a password after it overrides the
    // URI's (libpq skips an empty value).
    const char* keywords[] = {"connect_timeout", "client_encoding", "fallback_application_name",
                              "dbname",          "password",        nullptr};
    const char* values[] = {"10", "UTF8", "kalvera", uri.c_str(), password.c_str(), nullptr};
    PGconn* conn = PQconnectdbParams(keywords, values, 1);
    if (!conn)
        throw DatabaseError("out of memory");
    if (PQstatus(conn) != CONNECTION_OK) {
        std::string message = Trimmed(PQerrorMessage(conn));
        const bool needsPassword = PQconnectionNeedsPassword(conn) != 0;
        if (needsPassword)
            message = "The server asks for a password, and none was given (put it in the password file or "
                      "the PGPASSWORD environment variable): " +
                      message;
        PQfinish(conn);
        throw DatabaseError(message, needsPassword ? DatabaseError::kPasswordNeededCode : 0);
    }
    conn_ = conn;
    // The server's notices ("does not exist, skipping") are no failures, and are not printed.
    PQsetNoticeProcessor(
        conn_, [](void*, const char*) {}, nullptr);
    try {
        // Float output that reads back to the same value, whatever the server's own setting.
        Execute("SET extra_float_digits = 3");
    } catch (...) {
        Close();
        throw;
    }
}

void PgDatabase::Close() {
    if (conn_) {
        PQfinish(conn_);
        conn_ = nullptr;
    }
}

void AppendPgValueText(const Variant& value, std::string& out) {
    std::array<char, 200> buffer{};
    char* const first = buffer.data();
    char* const last = first + buffer.size();
    std::to_chars_result written{first, std::errc()};
    switch (value.GetKind()) {
    case Variant::Kind::Null:
        throw DatabaseError("A missing value has no text.");
    case Variant::Kind::Text:
        out += value.Text();
        return;
    case Variant::Kind::Single:
        written = WriteNumber(first, last, value.ToFloat());
        break;
    case Variant::Kind::Double: {
        const double number = value.ToDouble();
        // Written out exactly, so that a single column rounds it as the file engine does. A whole
        // number's digits are exact already, and the one form a record number reads in.
        written = HalfwayBetweenSingles(number) && !WrittenInDigits(number)
                      ? std::to_chars(first, last, number, std::chars_format::scientific, 150)
                      : WriteNumber(first, last, number);
        break;
    }
    }
    if (written.ec != std::errc())
        throw DatabaseError("A number could not be written as text.");
    out.append(first, written.ptr);
}

void AppendCopyTextField(const Variant& value, std::string& out) {
    if (value.IsNull()) {
        out += "\\N";
        return;
    }
    if (value.GetKind() != Variant::Kind::Text)
        return AppendPgValueText(value, out);
    const std::string& text = value.Text();
    std::size_t plain = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const char* escaped = c == '\\'   ? "\\\\"
                              : c == '\t' ? "\\t"
                              : c == '\n' ? "\\n"
                              : c == '\r' ? "\\r"
                                          : nullptr;
        if (!escaped)
            continue;
        out.append(text, plain, i - plain);
        out += escaped;
        plain = i + 1;
    }
    out.append(text, plain, std::string::npos);
}

std::vector<const char*> PgParameterTexts(const std::vector<Variant>& values,
                                          std::vector<std::string>& texts) {
    texts.assign(values.size(), std::string());
    std::vector<const char*> pointers(values.size(), nullptr);
    for (size_t i = 0; i < values.size(); ++i) {
        if (values[i].IsNull())
            continue;
        AppendPgValueText(values[i], texts[i]);
        pointers[i] = texts[i].c_str();
    }
    return pointers;
}

int PgDatabase::CopyIn(std::string_view copySql, const std::function<bool(std::string&)>& nextRows) {
    if (!conn_)
        throw DatabaseError("The database is not open.");
    Result started(PQexec(conn_, std::string(copySql).c_str()));
    if (!started || PQresultStatus(started.get()) != PGRES_COPY_IN) {
        Check(conn_, started);
        throw DatabaseError("The server did not take the rows: the statement is no COPY FROM STDIN.");
    }
    // Whatever goes wrong here, the copy is ended, so that the connection reads the server's answer.
    const auto end = [this](const char* failure) {
        const bool ended = PQputCopyEnd(conn_, failure) == 1;
        Result result(PQgetResult(conn_));
        while (PGresult* more = PQgetResult(conn_))
            PQclear(more);
        return std::pair{ended, std::move(result)};
    };
    bool sent = true;
    try {
        std::string piece;
        for (bool more = true; more && sent;) {
            piece.clear();
            more = nextRows(piece);
            sent = piece.empty() || PQputCopyData(conn_, piece.data(), static_cast<int>(piece.size())) == 1;
        }
    } catch (...) {
        end("the rows could not be written");
        throw;
    }
    auto [ended, result] = end(sent ? nullptr : "the rows could not be sent");
    Check(conn_, result);
    if (!sent || !ended)
        throw DatabaseError(Trimmed(PQerrorMessage(conn_)));
    const char* taken = PQcmdTuples(result.get());
    lastChanges_ = taken && *taken ? std::atoi(taken) : 0;
    return lastChanges_;
}

int PgDatabase::ExecuteEach(std::string_view sql, const std::vector<std::vector<Variant>>& rows) {
    if (!conn_)
        throw DatabaseError("The database is not open.");
    if (rows.empty())
        return 0;
    const int count = static_cast<int>(rows.front().size());
    // Parsed and planned once, as the unnamed statement of the connection.
    Result prepared(PQprepare(conn_, "", NumberedParameters(sql).c_str(), count, nullptr));
    Check(conn_, prepared);
    std::vector<std::string> texts;
    int changed = 0;
    for (const std::vector<Variant>& row : rows) {
        if (static_cast<int>(row.size()) != count)
            throw DatabaseError("Too few or too many parameters for the query text.");
        const std::vector<const char*> pointers = PgParameterTexts(row, texts);
        Result result(PQexecPrepared(conn_, "", count, pointers.data(), nullptr, nullptr, 0));
        Check(conn_, result);
        const char* rowChanges = PQcmdTuples(result.get());
        changed += rowChanges && *rowChanges ? std::atoi(rowChanges) : 0;
    }
    lastChanges_ = changed;
    return changed;
}

PgRows PgDatabase::Query(std::string_view sql, const std::vector<Variant>& values) {
    if (!conn_)
        throw DatabaseError("The database is not open.");
    Result result;
    if (values.empty()) {
        result.reset(PQexec(conn_, std::string(sql).c_str()));
    } else {
        std::vector<std::string> texts;
        const std::vector<const char*> pointers = PgParameterTexts(values, texts);
        result.reset(PQexecParams(conn_, NumberedParameters(sql).c_str(), static_cast<int>(values.size()),
                                  nullptr, pointers.data(), nullptr, nullptr, 0));
    }
    Check(conn_, result);
    PgRows rows;
    const int columns = PQnfields(result.get());
    for (int c = 0; c < columns; ++c)
        rows.columns.emplace_back(PQfname(result.get(), c));
    const int count = PQntuples(result.get());
    rows.rows.reserve(static_cast<size_t>(count));
    for (int r = 0; r < count; ++r) {
        std::vector<Variant>& row = rows.rows.emplace_back();
        row.reserve(static_cast<size_t>(columns));
        for (int c = 0; c < columns; ++c)
            row.push_back(PgCellValue(result.get(), r, c));
    }
    const char* changed = PQcmdTuples(result.get());
    lastChanges_ = changed && *changed ? std::atoi(changed) : 0;
    return rows;
}

int PgDatabase::Execute(std::string_view sql, const std::vector<Variant>& values) {
    Query(sql, values);
    return lastChanges_;
}

Variant PgDatabase::QueryValue(std::string_view sql, const std::vector<Variant>& values) {
    PgRows rows = Query(sql, values);
    if (rows.rows.empty() || rows.rows.front().empty())
        return Variant();
    return rows.rows.front().front();
}

std::vector<std::string> PgDatabase::TableNames() {
    // The oid of a table grows with its creation on a server that has not wrapped its counter.
    PgRows rows = Query("SELECT c.relname FROM pg_catalog.pg_class c WHERE c.relkind = 'r' AND "
                        "c.relnamespace = (SELECT n.oid FROM pg_catalog.pg_namespace n WHERE n.nspname = "
                        "current_schema()) ORDER BY c.oid");
    std::vector<std::string> names;
    for (const auto& row : rows.rows)
        names.push_back(row.front().Text());
    return names;
}

bool PgDatabase::HasTable(std::string_view table) {
    return !QueryValue("SELECT 1 FROM pg_catalog.pg_class c WHERE c.relkind = 'r' AND "
                       "c.relnamespace = (SELECT n.oid FROM pg_catalog.pg_namespace n WHERE n.nspname = "
                       "current_schema()) AND lower(c.relname) = lower(?)",
                       {Variant(std::string(table))})
                .IsNull();
}

PgTransaction::PgTransaction(PgDatabase& db) : db_(db) {
    db_.Execute("BEGIN");
}

PgTransaction::~PgTransaction() {
    if (done_ || !db_.IsOpen())
        return;
    try {
        db_.Execute("ROLLBACK");
    } catch (const DatabaseError&) {
        // The server drops the transaction with the connection.
    }
}

void PgTransaction::Commit() {
    db_.Execute("COMMIT");
    done_ = true;
}

} // namespace kalvera
