#pragma once

#include <string>
#include <string_view>

namespace kalvera {

// Whether a database name is a PostgreSQL connection URI (postgresql://… or postgres://…) rather than
// the path of a database file.
bool IsServerUri(std::string_view name);

// A database name fit to show or log: a URI's password (user:password@ or a password parameter) is
// replaced by "***"; a file path is returned as it is.
std::string DisplayedDatabaseName(std::string_view name);

// A database name fit to keep in a project file: a URI without its password, which libpq then takes
// from the password file or the environment; a file path is returned as it is.
std::string KeptDatabaseName(std::string_view name);

} // namespace kalvera
