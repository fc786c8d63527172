#pragma once

#include <memory>
#include <string>

namespace kalvera {

class Database;

// The project's link to its database: the path, the connected flag and the database object.
// The connected flag is true exactly when the last create or open succeeded and nothing closed it since.
struct DatabaseLink {
    DatabaseLink();
    ~DatabaseLink();
    DatabaseLink(DatabaseLink&&) noexcept;
    DatabaseLink& operator=(DatabaseLink&&) noexcept;

    std::string path;
    bool connected = false;
    std::unique_ptr<Database> db; // may be open while connected is false (a creation that failed half-way)
};

} // namespace kalvera
