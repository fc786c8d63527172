#pragma once

#include "database/Odbc.h"

#include <sqlite3.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace kalvera::test {

// Writes an SQLite file for the refresh tests, as a laboratory database would hold it.
inline void WriteOutsideDatabase(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        throw std::runtime_error("cannot create " + path);
    }
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    const std::string text = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    if (rc != SQLITE_OK)
        throw std::runtime_error(text);
}

inline const char* const kStkpilesTable =
    "create table stkpiles (Name text, Source text, Quantity double, Titration real, SiO2 real, "
    "Al2O3 real, Fe2O3 real, CaO real, MgO real, LOI real, SO3 real, K2O real, Na2O real, TiO2 real, "
    "P2O5 real, MS real, MA real, LSF real, C3S real, C2S real, C3A real, NaEq real, CostFactor real, "
    "C4AF real);";

// A DSN-less connection string for the SQLite ODBC driver that refuses to create a missing file.
inline std::string SqliteOdbcConnection(const std::string& path) {
    std::string driver = "SQLite3";
#ifdef KALVERA_SQLITE3_ODBC_DRIVER
    odbc::OdbcEnvironment env;
    const std::vector<std::string> drivers = env.Drivers();
    if (std::find(drivers.begin(), drivers.end(), "SQLite3") == drivers.end())
        driver = std::string("{") + KALVERA_SQLITE3_ODBC_DRIVER + "}";
#endif
    return "DRIVER=" + driver + ";Database=" + path + ";NoCreat=1";
}

} // namespace kalvera::test
