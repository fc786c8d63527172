#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace kalvera::cli {

// Runs one command line (without the program name) and returns the exit status.
int Run(const std::vector<std::string>& words, std::ostream& out, std::ostream& err);

} // namespace kalvera::cli
