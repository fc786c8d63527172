#pragma once

#include "import/RefreshActual.h"

namespace kalvera {

class Database;
class QtUserInterface;

// "Refresh Actual" of the stockpile optimization dialog: the refresh through the desktop's port (our
// data-source dialog, then question 29113). Outside rows without a local stockpile of their name are
// named afterwards in one warning; an engine or driver error is shown with its text and writes nothing.
RefreshActualResult RefreshActualCommand(Database& db, QtUserInterface& ui);

} // namespace kalvera
