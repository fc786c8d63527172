#include "database/Connection.h"

#include "database/Database.h"
#include "database/Schema.h"
#include "messages/MessageTable.h"

#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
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

void DisconnectProjectDatabase(DatabaseLink& link) {
    if (link.db)
        link.db->Close();
    link.connected = false;
}

bool OpenProjectDatabase(DatabaseLink& link, UserInterface& ui, DatabaseError* failure) {
    Database& db = EnsureDatabase(link);
    db.Close();
    try {
        // A file without the twelve tables is not a project database, whatever the engine thinks of it.
        db.Open(link.path, ProjectTableNames());
    } catch (const DatabaseError& e) {
        link.connected = false;
        if (failure)
            *failure = e;
        ui.Warn(msg::CannotConnect);
        return false;
    }
    link.connected = true;
    ShowDatabaseStatus(link, ui);
    return true;
}

std::string DatabaseStatusText(Database& db, const std::string& path) {
    long counts[6] = {};
    const char* tables[6] = {"Blast", "Stockpile", "Crude", "Clinker", "Additives", "Coal"};
    for (int i = 0; i < 6; ++i)
        counts[i] =
            static_cast<long>(db.QueryValue("SELECT count(*) FROM " + QuoteName(tables[i])).ToDouble());
    const char* format =
        "Connected database name: %s\nNumber of records in Blast table: %ld\n"
        "Number of records in Stockpile table: %ld\nNumber of records in Crude table: %ld\n"
        "Number of records in Clinker table: %ld\nNumber of records in Additives table: %ld\n"
        "Number of records in Coal table: %ld";
    const int size = std::snprintf(nullptr, 0, format, path.c_str(), counts[0], counts[1], counts[2],
                                   counts[3], counts[4], counts[5]);
    std::string text(static_cast<size_t>(size) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, path.c_str(), counts[0], counts[1], counts[2], counts[3],
                  counts[4], counts[5]);
    text.resize(static_cast<size_t>(size));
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
