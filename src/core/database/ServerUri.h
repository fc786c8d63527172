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

} // namespace kalvera
