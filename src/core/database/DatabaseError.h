#pragma once

#include <stdexcept>
#include <string>

namespace kalvera {

// Every failure of the database engine. what() is the engine's own message text, shown to the user as is.
class DatabaseError : public std::runtime_error {
public:
    explicit DatabaseError(const std::string& message, int code = 0)
        : std::runtime_error(message), code_(code) {}
    // The SQLite result code (0 when the layer itself refused the operation).
    int Code() const { return code_; }
    // The disk (or the quota) is full: SQLITE_FULL, whether a write or the open met it.
    bool DiskFull() const { return code_ == 13; }
    // A server refused the connection because it wants a password and none was given.
    bool PasswordNeeded() const { return code_ == kPasswordNeededCode; }

    // No SQLite code is negative.
    static constexpr int kPasswordNeededCode = -1;

private:
    int code_;
};

} // namespace kalvera
