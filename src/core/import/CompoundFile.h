#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kalvera {

// Reads one stream out of a compound file (the container of .xls workbooks), checking every sector
// reference against the file so that a damaged or crafted file cannot loop or read outside it.
// nullopt when the file holds no stream of that name (compared without regard to case); throws
// ImportError when the container itself is damaged.
std::optional<std::string> ReadCompoundStream(std::string_view file, std::string_view streamName);

} // namespace kalvera
