/*
 * Wraps the ODBC C calls in owning objects whose failed calls are turned into OdbcError
 * exceptions. Control runs from an environment to a connection to a statement, each allocated on
 * its parent's handle, so a parent must outlive what is made from it. A statement is executed,
 * then fetched row by row, with the columns of the current row read between fetches. Passwords in
 * a connection string can be masked separately, without touching a connection.
 */
#include "database/Odbc.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cctype>

namespace kalvera::odbc {

namespace {

bool Succeeded(SQLRETURN rc) {
    return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
}

// Collects the handle's diagnostic records, numbered from 1, until the driver manager has no more
// to give. A handle without records gives an empty string, which the callers test for. Call it
// right after the failure, since the next ODBC call on the handle clears the records.
std::string Diagnostics(SQLSMALLINT type, SQLHANDLE handle) {
    std::string text;
    for (SQLSMALLINT record = 1;; ++record) {
        SQLCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        std::vector<SQLCHAR> message(1024);
        SQLRETURN rc = SQLGetDiagRec(type, handle, record, state, &native, message.data(),
                                     static_cast<SQLSMALLINT>(message.size()), &length);
        // The length reported is that of the whole message, even when it was cut. A message of
        // 1500 characters is therefore asked for again under the same record number, with a buffer
        // of 1501 to hold the terminator.
        if (rc == SQL_SUCCESS_WITH_INFO && length >= static_cast<SQLSMALLINT>(message.size())) {
            message.resize(static_cast<size_t>(length) + 1);
            rc = SQLGetDiagRec(type, handle, record, state, &native, message.data(),
                               static_cast<SQLSMALLINT>(message.size()), &length);
        }
        if (!Succeeded(rc))
            break;
        if (!text.empty())
            text += "\n";
        text += "[";
        text += reinterpret_cast<const char*>(state);
        text += "] ";
        text.append(
            reinterpret_cast<const char*>(message.data()),
            std::min<size_t>(static_cast<size_t>(std::max<SQLSMALLINT>(length, 0)), message.size() - 1));
    }
    return text;
}

} // namespace

// A failed allocation leaves no handle of its own to question, so the diagnostics come from the
// parent: the connection for a statement, the environment otherwise. An environment has no parent
// and gets the bare text.
OdbcHandle::OdbcHandle(short type, void* parent) : type_(type) {
    const SQLRETURN rc = SQLAllocHandle(type, parent ? parent : SQL_NULL_HANDLE, &handle_);
    if (!Succeeded(rc)) {
        std::string text = "Cannot allocate an ODBC handle";
        if (parent) {
            const SQLSMALLINT parentType = type == SQL_HANDLE_STMT ? SQL_HANDLE_DBC : SQL_HANDLE_ENV;
            const std::string diagnostics = Diagnostics(parentType, parent);
            if (!diagnostics.empty())
                text += ": " + diagnostics;
        }
        handle_ = nullptr;
        throw OdbcError(text);
    }
}

OdbcHandle::~OdbcHandle() {
    if (handle_)
        SQLFreeHandle(type_, handle_);
}

// The text in `what` appears only when the driver left no diagnostics. SQL_NO_DATA counts as a
// failure here, so callers for whom it means the end must test for it first.
void OdbcHandle::Check(short rc, std::string_view what) const {
    if (Succeeded(rc))
        return;
    std::string text = Diagnostics(type_, handle_);
    if (text.empty())
        text = std::string(what) + " failed (ODBC return code " + std::to_string(rc) + ")";
    throw OdbcError(text);
}

// The version has to be declared before a connection handle is allocated on this environment; the
// driver manager refuses the allocation otherwise.
OdbcEnvironment::OdbcEnvironment() : env_(SQL_HANDLE_ENV, nullptr) {
    env_.Check(
        SQLSetEnvAttr(env_.Get(), SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
        "Setting the ODBC version");
}

std::vector<DataSource> OdbcEnvironment::DataSources() {
    std::vector<DataSource> sources;
    // Starting with SQL_FETCH_FIRST restarts the listing on each call, even if an earlier one
    // stopped halfway.
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    for (;;) {
        SQLCHAR name[SQL_MAX_DSN_LENGTH + 1] = {};
        SQLCHAR description[512] = {};
        SQLSMALLINT nameLength = 0, descriptionLength = 0;
        const SQLRETURN rc = SQLDataSources(env_.Get(), direction, name, sizeof name, &nameLength,
                                            description, sizeof description, &descriptionLength);
        if (rc == SQL_NO_DATA)
            break;
        env_.Check(rc, "Listing the data sources");
        sources.push_back({reinterpret_cast<const char*>(name), reinterpret_cast<const char*>(description)});
        direction = SQL_FETCH_NEXT;
    }
    return sources;
}

std::vector<std::string> OdbcEnvironment::Drivers() {
    std::vector<std::string> drivers;
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    for (;;) {
        SQLCHAR description[512] = {};
        // The attributes are received but not returned.
        SQLCHAR attributes[2048] = {};
        SQLSMALLINT descriptionLength = 0, attributesLength = 0;
        const SQLRETURN rc = SQLDrivers(env_.Get(), direction, description, sizeof description,
                                        &descriptionLength, attributes, sizeof attributes, &attributesLength);
        if (rc == SQL_NO_DATA)
            break;
        env_.Check(rc, "Listing the drivers");
        drivers.emplace_back(reinterpret_cast<const char*>(description));
        direction = SQL_FETCH_NEXT;
    }
    return drivers;
}

OdbcConnection::OdbcConnection(OdbcEnvironment& env, const std::string& connectionString, bool readOnly)
    : dbc_(SQL_HANDLE_DBC, env.Get()) {
    // Set before connecting, so that the driver knows the mode when it opens the connection.
    if (readOnly) {
        dbc_.Check(SQLSetConnectAttr(dbc_.Get(), SQL_ATTR_ACCESS_MODE,
                                     reinterpret_cast<SQLPOINTER>(SQL_MODE_READ_ONLY), 0),
                   "Setting read-only access");
    }
    // The ODBC call takes a non-const buffer, hence the copy. The length passed leaves out the
    // terminator added here.
    std::vector<SQLCHAR> in(connectionString.begin(), connectionString.end());
    in.push_back(0);
    std::vector<SQLCHAR> out(4096);
    SQLSMALLINT outLength = 0;
    SQLRETURN rc =
        SQLDriverConnect(dbc_.Get(), nullptr, in.data(), static_cast<SQLSMALLINT>(connectionString.size()),
                         out.data(), static_cast<SQLSMALLINT>(out.size()), &outLength, SQL_DRIVER_NOPROMPT);
    dbc_.Check(rc, "Connecting to the data source");
    // Set only after success, because the destructor must not disconnect a connection that was
    // never made.
    connected_ = true;
    // The driver reports the full length even if the text was cut: 5000 reported for a buffer of
    // 4096 keeps 4095 characters.
    const size_t length = std::min(static_cast<size_t>(std::max<SQLSMALLINT>(outLength, 0)), out.size() - 1);
    connectString_.assign(reinterpret_cast<const char*>(out.data()), length);
}

// Disconnects before the member dbc_ frees its handle; ODBC refuses to free a handle that is still
// connected.
OdbcConnection::~OdbcConnection() {
    if (connected_)
        SQLDisconnect(dbc_.Get());
}

std::string OdbcConnection::DatabaseName() const {
    SQLCHAR name[1024] = {};
    SQLSMALLINT length = 0;
    dbc_.Check(SQLGetInfo(dbc_.Get(), SQL_DATABASE_NAME, name, sizeof name, &length),
               "Reading the database name");
    return reinterpret_cast<const char*>(name);
}

OdbcStatement::OdbcStatement(OdbcConnection& connection) : stmt_(SQL_HANDLE_STMT, connection.Get()) {
    // A read-only, forward-only result: the driver is never asked for anything it could write with.
    SQLSetStmtAttr(stmt_.Get(), SQL_ATTR_CONCURRENCY, reinterpret_cast<SQLPOINTER>(SQL_CONCUR_READ_ONLY), 0);
}

OdbcStatement::~OdbcStatement() {
    if (open_)
        SQLCloseCursor(stmt_.Get());
}

// The cursor of a result stays open until the destructor, so take a new OdbcStatement for each
// query that returns rows.
void OdbcStatement::Execute(const std::string& sql) {
    std::vector<SQLCHAR> text(sql.begin(), sql.end());
    text.push_back(0);
    stmt_.Check(SQLExecDirect(stmt_.Get(), text.data(), static_cast<SQLINTEGER>(sql.size())),
                "Running the query");
    open_ = true;
}

bool OdbcStatement::Fetch() {
    const SQLRETURN rc = SQLFetch(stmt_.Get());
    if (rc == SQL_NO_DATA)
        return false;
    stmt_.Check(rc, "Reading a row");
    return true;
}

// Repeated SQLGetData calls on one column continue where the last stopped. A text of 1200
// characters reports 1200, 689 and 178 remaining, and is joined from pieces of 511, 511 and 178.
// An empty text gives an empty string, not nullopt.
std::optional<std::string> OdbcStatement::GetText(int column) {
    std::string value;
    for (;;) {
        char chunk[512];
        SQLLEN indicator = 0;
        const SQLRETURN rc = SQLGetData(stmt_.Get(), static_cast<SQLUSMALLINT>(column), SQL_C_CHAR, chunk,
                                        sizeof chunk, &indicator);
        if (rc == SQL_NO_DATA)
            break;
        stmt_.Check(rc, "Reading a value");
        if (indicator == SQL_NULL_DATA)
            return std::nullopt;
        // A long text comes in chunks, each but the last filling the buffer less its terminator.
        const bool truncated = indicator == SQL_NO_TOTAL || indicator >= static_cast<SQLLEN>(sizeof chunk);
        value += truncated ? std::string(chunk, sizeof chunk - 1)
                           : std::string(chunk, static_cast<size_t>(indicator));
        if (!truncated)
            break;
    }
    return value;
}

namespace {

// The C type code must match T, as the driver writes the value straight into it. A Null is told by
// the indicator alone, not by the zero left in `value`.
template <class T> std::optional<T> GetNumber(const OdbcHandle& stmt, int column, SQLSMALLINT type) {
    T value{};
    SQLLEN indicator = 0;
    stmt.Check(
        SQLGetData(stmt.Get(), static_cast<SQLUSMALLINT>(column), type, &value, sizeof value, &indicator),
        "Reading a value");
    if (indicator == SQL_NULL_DATA)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<double> OdbcStatement::GetDouble(int column) {
    return GetNumber<double>(stmt_, column, SQL_C_DOUBLE);
}

std::optional<float> OdbcStatement::GetSingle(int column) {
    return GetNumber<float>(stmt_, column, SQL_C_FLOAT);
}

// Walks the string one key=value pair at a time, copying all but the password values.
// "Pwd={a;b}}c};UID=u" becomes "Pwd=*****;UID=u": the ';' and the doubled brace stay inside the
// value.
std::string MaskPasswords(std::string_view text) {
    std::string masked;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t equals = text.find('=', pos);
        if (equals == std::string_view::npos) {
            masked.append(text.substr(pos));
            break;
        }
        std::string key(text.substr(pos, equals - pos));
        masked.append(text.substr(pos, equals + 1 - pos));
        // The value runs to the next ';', or is braced with "}}" standing for a '}' inside it.
        size_t end = equals + 1;
        if (end < text.size() && text[end] == '{') {
            ++end;
            while (end < text.size()) {
                if (text[end] == '}') {
                    if (end + 1 < text.size() && text[end + 1] == '}') {
                        end += 2;
                        continue;
                    }
                    ++end;
                    break;
                }
                ++end;
            }
        }
        // With no further ';', or a brace never closed, the value runs to the end of the text.
        end = std::min(text.find(';', end), text.size());
        std::string trimmed;
        for (char c : key) {
            if (!std::isspace(static_cast<unsigned char>(c)))
                trimmed += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        // Keys are compared without spaces and in upper case, but are copied as written. The fixed
        // number of stars hides the password's length, and an empty value stays visibly empty.
        if ((trimmed == "PWD" || trimmed == "PASSWORD") && end > equals + 1)
            masked += "*****";
        else
            masked.append(text.substr(equals + 1, end - equals - 1));
        if (end < text.size())
            masked += ';';
        pos = end + 1;
    }
    return masked;
}

} // namespace kalvera::odbc
