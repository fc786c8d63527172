#pragma once

#include "database/DatabaseError.h"
#include "database/DatabaseLink.h"
#include "messages/UserInterface.h"

#include <string>
#include <vector>

namespace kalvera {

class Database;

// Opens the database at link.path shared and writable; sets the connected flag and shows the status,
// or shows message 28502 with the reason and clears the flag (the path keeps the refused name). A
// database lacking some of the project tables connects; one holding none of them is refused untouched.
// Returns whether it connected; failure, when given, receives the engine's reason for a refusal.
bool OpenProjectDatabase(DatabaseLink& link, UserInterface& ui, DatabaseError* failure = nullptr);

// Opens a project database file shared and writable. One lacking some of the project tables opens; a
// file holding none of them is refused untouched. Throws DatabaseError with the reason.
void OpenProjectDatabaseFile(Database& db, const std::string& path);

// The tables of a project database that this one lacks (an older database), in creation order.
std::vector<std::string> MissingProjectTables(Database& db);

// Shows the status text when connected; nothing otherwise.
void ShowDatabaseStatus(const DatabaseLink& link, UserInterface& ui);
// The status text of an open database on either engine, shown under the given path (a URI without its
// password); it names the tables the database lacks.
std::string DatabaseStatusText(Database& db, const std::string& path);

// Asks for a file name, replaces that file by a new project database, leaves it open and connected.
// False when the user cancelled or the old file could not be removed (message 28001). Engine failures
// while the new file is built are thrown as DatabaseError.
bool CreateProjectDatabase(DatabaseLink& link, UserInterface& ui);

// The Create command: question 28000 when connected, then CreateProjectDatabase and the status.
// Returns whether the document must be marked modified.
bool RunCreateCommand(DatabaseLink& link, UserInterface& ui);
// The Connect command: question 28000 when connected, the file prompt, then OpenProjectDatabase.
// Returns whether the document must be marked modified.
bool RunConnectCommand(DatabaseLink& link, UserInterface& ui);

// Puts a database file built elsewhere (closed, in the same folder) in the place of `path`, in one
// rename, so that `path` is at every moment either the old file or the whole new one. False when the
// old database is open in another program: removing it would not stop that program.
bool ReplaceDatabaseFile(const std::string& built, const std::string& path);
// Removes a database file with its write-ahead log and shared-memory index; false as above.
bool RemoveDatabaseFiles(const std::string& path);

// Closes the database object and clears the connected flag.
void DisconnectProjectDatabase(DatabaseLink& link);

} // namespace kalvera
