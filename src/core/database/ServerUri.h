#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// A server database as the desktop program asks for it. Empty fields are left to libpq's defaults.
struct ServerFields {
    std::string host; // a host name or address, or a socket folder (an absolute path)
    std::string port;
    std::string database;
    std::string schema; // the one schema the project's tables live in; empty: the server's search path
    std::string user;
    std::string sslmode = "prefer";
    // Further parameters of a URI the fields were read from (connect_timeout, application_name, …), kept
    // so that composing the fields again loses none of them; decoded names and values, in URI order.
    std::vector<std::pair<std::string, std::string>> otherParameters;

    bool operator==(const ServerFields&) const = default;
};

// libpq's sslmode values, weakest first.
const std::vector<std::string>& SslModes();

// The postgresql:// URI of the fields, every part percent-encoded so that no character of a field can
// change what the URI means. A socket folder goes into the host parameter, with the port and the user
// beside it; the schema becomes options=-csearch_path=<schema>, quoted when it is not a plain lower-case
// name so that its case and any comma or space stay part of the one name. Never holds a password.
std::string ComposeServerUri(const ServerFields& fields);

// The fields of a server URI (postgresql:// or postgres://), for a dialog to start from; nullopt for
// anything else. A password in the URI is left out.
std::optional<ServerFields> ParseServerUri(std::string_view uri);

} // namespace kalvera
