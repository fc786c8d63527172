#pragma once

#include <string>

namespace kalvera {

// Copies the twelve project tables with every record, in stored order, from one project database to
// another; either may be a database file or a PostgreSQL URI. The destination must hold no project
// tables (a file that does not exist is created); everything is written in one transaction there, and
// a file created for the copy is removed again when the copy fails. Failures throw DatabaseError.
void CopyProjectDatabase(const std::string& source, const std::string& destination);

} // namespace kalvera
