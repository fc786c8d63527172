#pragma once

#include "database/DatabaseLink.h"
#include "messages/UserInterface.h"

namespace kalvera {

// Opens the database at link.path shared and writable; sets the connected flag and shows the status,
// or shows message 28502 and clears the flag (the path keeps the refused name).
void OpenProjectDatabase(DatabaseLink& link, UserInterface& ui);

// Shows the status text when connected; nothing otherwise.
void ShowDatabaseStatus(const DatabaseLink& link, UserInterface& ui);

} // namespace kalvera
