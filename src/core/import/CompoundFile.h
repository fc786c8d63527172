#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kalvera {

// Damage found inside a file by a reader that does not know the file's name; the text says what.
class DamagedFile : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads one stream out of a compound file (the container of .xls workbooks), checking every sector
// reference against the file so that a damaged or crafted file cannot loop or read outside it.
// nullopt when the file holds no stream of that name (compared without regard to case); throws
// DamagedFile when the container itself is damaged.
std::optional<std::string> ReadCompoundStream(std::string_view file, std::string_view streamName);

} // namespace kalvera
