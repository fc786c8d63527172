#pragma once

#include "database/DatabaseError.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kalvera::odbc {

// A failure of the driver manager or a driver: the text of every diagnostic record, one per line
// ("[state] message").
class OdbcError : public DatabaseError {
public:
    using DatabaseError::DatabaseError;
};

// One configured data source, user or system.
struct DataSource {
    std::string name;
    std::string description; // the driver's description
};

// Owns one ODBC handle of a type and frees it when it goes.
class OdbcHandle {
public:
    OdbcHandle(short type, void* parent);
    ~OdbcHandle();
    OdbcHandle(const OdbcHandle&) = delete;
    OdbcHandle& operator=(const OdbcHandle&) = delete;

    void* Get() const { return handle_; }
    short Type() const { return type_; }
    // Throws OdbcError with the diagnostics of this handle when rc is not a success.
    void Check(short rc, std::string_view what) const;

private:
    short type_;
    void* handle_ = nullptr;
};

// The ODBC environment (version 3).
class OdbcEnvironment {
public:
    OdbcEnvironment();
    void* Get() const { return env_.Get(); }
    // The data sources configured for the user and for the system, in the driver manager's order.
    std::vector<DataSource> DataSources();
    // The names of the installed drivers.
    std::vector<std::string> Drivers();

private:
    OdbcHandle env_;
};

class OdbcStatement;

// A connection opened from a connection string without prompting; read-only unless told otherwise.
class OdbcConnection {
public:
    OdbcConnection(OdbcEnvironment& env, const std::string& connectionString, bool readOnly = true);
    ~OdbcConnection();
    OdbcConnection(const OdbcConnection&) = delete;
    OdbcConnection& operator=(const OdbcConnection&) = delete;

    // The connection string completed by the driver manager and the driver.
    const std::string& ConnectString() const { return connectString_; }
    // The name of the database the driver reports for the connection.
    std::string DatabaseName() const;
    void* Get() const { return dbc_.Get(); }

private:
    OdbcHandle dbc_;
    std::string connectString_;
    bool connected_ = false;
};

// One statement on a connection; the result is read forward only, column by column from 1.
class OdbcStatement {
public:
    explicit OdbcStatement(OdbcConnection& connection);
    ~OdbcStatement();
    OdbcStatement(const OdbcStatement&) = delete;
    OdbcStatement& operator=(const OdbcStatement&) = delete;

    void Execute(const std::string& sql);
    // Moves to the next row; false at the end of the result.
    bool Fetch();
    // Values of the current row; nullopt for a Null. Each column is read once, in increasing order.
    std::optional<std::string> GetText(int column);
    std::optional<double> GetDouble(int column);
    std::optional<float> GetSingle(int column);

private:
    OdbcHandle stmt_;
    bool open_ = false;
};

// The connection string with every non-empty password value (PWD, PASSWORD) replaced by stars, so
// that it can be shown.
std::string MaskPasswords(std::string_view connectionString);

} // namespace kalvera::odbc
