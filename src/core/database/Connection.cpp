#include "database/Connection.h"

#include "database/Database.h"
#include "database/Schema.h"
#include "database/ServerLogin.h"
#include "database/ServerUri.h"
#include "messages/MessageTable.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>

namespace kalvera {

namespace {

FilePrompt DatabasePrompt(const DatabaseLink& link, bool save) {
    FilePrompt prompt;
    prompt.titleId = msg::OpenProjectDatabaseTitle;
    prompt.filterId = msg::ProjectDatabaseFilter;
    prompt.defaultExtension = kProjectDatabaseExtension;
    prompt.save = save;
    prompt.initialPath = link.path;
    prompt.serverChoice = true;
    return prompt;
}

Database& EnsureDatabase(DatabaseLink& link) {
    if (!link.db)
        link.db = std::make_unique<Database>();
    return *link.db;
}

// A database that another program has open: removing it would not stop that program, which would go on
// writing into the removed file and lose its work. The engine can leave its write-ahead mode only when no
// other connection is open, which tells us.
bool InUseByAnotherProgram(const std::string& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(db);
        return false;
    }
    sqlite3_busy_timeout(db, 0);
    const int rc = sqlite3_exec(db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
    sqlite3_close_v2(db);
    return rc == SQLITE_BUSY || rc == SQLITE_LOCKED;
}

} // namespace

// A new database must not pick up the log of the old one.
bool RemoveDatabaseFiles(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::is_regular_file(path, ec) && InUseByAnotherProgram(path))
        return false;
    if (fs::exists(fs::symlink_status(path, ec)) || fs::exists(path, ec)) {
        if (!fs::remove(path, ec) || ec)
            return false;
    }
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        fs::remove(path + suffix, ec);
        if (ec)
            return false;
    }
    return true;
}

bool ReplaceDatabaseFile(const std::string& built, const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::is_regular_file(path, ec) && InUseByAnotherProgram(path))
        return false;
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        fs::remove(path + suffix, ec);
        if (ec)
            return false;
    }
    fs::rename(built, path, ec);
    return !ec;
}

namespace {

bool SameTableName(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// The project tables that a file holds, read without writing to it; nullopt when the engine cannot read
// it as a database at all (the open then says why).
std::optional<std::vector<std::string>> PresentProjectTables(const std::string& path) {
    sqlite3* db = nullptr;
    std::optional<std::vector<std::string>> present;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table'", -1, &statement,
                               nullptr) == SQLITE_OK) {
            std::vector<std::string> names;
            int rc = SQLITE_ROW;
            while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
                names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
            if (rc == SQLITE_DONE) {
                present.emplace();
                for (const std::string& table : ProjectTableNames())
                    if (std::any_of(names.begin(), names.end(),
                                    [&](const std::string& name) { return SameTableName(name, table); }))
                        present->push_back(table);
            }
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close_v2(db);
    return present;
}

} // namespace

std::vector<std::string> MissingProjectTables(Database& db) {
    std::vector<std::string> missing;
    for (const std::string& table : ProjectTableNames())
        if (!db.HasTable(table))
            missing.push_back(table);
    return missing;
}

void DisconnectProjectDatabase(DatabaseLink& link) {
    if (link.db)
        link.db->Close();
    link.connected = false;
}

namespace {

// A server database lacking some of the project tables opens, as an older file does; one holding none
// of them is refused, and nothing is written to it.
void OpenProjectDatabaseOnServer(Database& db, const std::string& uri, const std::string& password) {
    db.OpenServer(uri, password, false);
    const std::vector<std::string> tables = ProjectTableNames();
    if (std::none_of(tables.begin(), tables.end(), [&](const std::string& t) { return db.HasTable(t); })) {
        db.Close();
        throw DatabaseError("The database holds none of the tables of a project database.", SQLITE_NOTADB);
    }
}

} // namespace

void OpenProjectDatabaseFile(Database& db, const std::string& path) {
    // An older project database lacks some tables (the blast backups came later): it opens, and only
    // the commands on the missing tables fail. A file holding none of them is not a project database,
    // whatever the engine thinks of it, and is refused before anything is written to it.
    std::vector<std::string> required = ProjectTableNames();
    if (IsServerUri(path))
        return OpenProjectDatabaseOnServer(db, path, std::string());
    if (std::error_code ec; std::filesystem::is_regular_file(path, ec)) {
        if (std::optional<std::vector<std::string>> present = PresentProjectTables(path)) {
            if (present->empty())
                throw DatabaseError("The file holds none of the tables of a project database.",
                                    SQLITE_NOTADB);
            required = std::move(*present);
        }
    }
    db.Open(path, required);
}

bool OpenProjectDatabase(DatabaseLink& link, UserInterface& ui, DatabaseError* failure) {
    Database& db = EnsureDatabase(link);
    db.Close();
    try {
        // A server may ask for a password that neither its password file nor the environment holds.
        if (IsServerUri(link.path))
            ConnectAskingPassword(link.path, ui, [&](const std::string& password) {
                OpenProjectDatabaseOnServer(db, link.path, password);
            });
        else
            OpenProjectDatabaseFile(db, link.path);
    } catch (const DatabaseError& e) {
        link.connected = false;
        if (failure)
            *failure = e;
        ui.WarnBecause(msg::CannotConnect, e.what());
        return false;
    }
    link.connected = true;
    ShowDatabaseStatus(link, ui);
    return true;
}

std::string DatabaseStatusText(Database& db, const std::string& path) {
    std::string text = "Connected database name: " + DisplayedDatabaseName(path);
    for (const char* table : {"Blast", "Stockpile", "Crude", "Clinker", "Additives", "Coal"}) {
        text += "\nNumber of records in " + std::string(table) + " table: ";
        // An older database may lack a table: say so rather than fail the whole status.
        if (!db.HasTable(table)) {
            text += "(table missing)";
            continue;
        }
        const double records = db.QueryValue("SELECT count(*) FROM " + QuoteName(table)).ToDouble();
        char count[32];
        std::snprintf(count, sizeof count, "%ld", static_cast<long>(records));
        text += count;
    }
    const std::vector<std::string> missing = MissingProjectTables(db);
    if (!missing.empty()) {
        text += "\n\nThis database lacks the table" + std::string(missing.size() > 1 ? "s " : " ");
        for (std::size_t i = 0; i < missing.size(); ++i)
            text += (i == 0 ? "" : i + 1 == missing.size() ? " and " : ", ") + missing[i];
        text += "; the commands that use " + std::string(missing.size() > 1 ? "them" : "it") + " will fail.";
    }
    return text;
}

void ShowDatabaseStatus(const DatabaseLink& link, UserInterface& ui) {
    if (!link.connected || !link.db || !link.db->IsOpen())
        return;
    ui.InformText(DatabaseStatusText(*link.db, link.path));
}

bool CreateProjectDatabase(DatabaseLink& link, UserInterface& ui) {
    std::string path = link.path;
    if (!ui.PromptForFileName(DatabasePrompt(link, true), path))
        return false;
    link.path = path;
    Database& db = EnsureDatabase(link);
    db.Close();
    if (IsServerUri(path)) {
        // A server database is never replaced: its schema must hold no project tables yet.
        ConnectAskingPassword(path, ui,
                              [&](const std::string& password) { db.OpenServer(path, password, true); });
        CreateProjectSchema(db);
        link.connected = true;
        return true;
    }
    if (!RemoveDatabaseFiles(path)) {
        ui.Warn(msg::CannotOverwriteDatabase);
        return false;
    }
    db.Create(path);
    CreateProjectSchema(db);
    link.connected = true;
    return true;
}

bool RunCreateCommand(DatabaseLink& link, UserInterface& ui) {
    if (link.connected) {
        if (!ui.Ask(msg::OverwriteDatabaseLink))
            return false;
        DisconnectProjectDatabase(link);
    }
    CreateProjectDatabase(link, ui);
    ShowDatabaseStatus(link, ui);
    return true;
}

bool RunConnectCommand(DatabaseLink& link, UserInterface& ui) {
    if (link.connected) {
        if (!ui.Ask(msg::OverwriteDatabaseLink))
            return false;
        DisconnectProjectDatabase(link);
    }
    std::string path = link.path;
    if (!ui.PromptForFileName(DatabasePrompt(link, false), path))
        return false;
    link.path = path;
    OpenProjectDatabase(link, ui);
    return true;
}

} // namespace kalvera
