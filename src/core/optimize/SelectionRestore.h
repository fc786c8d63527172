#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kalvera {

// Whether text begins with prefix, compared without regard to case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix);

// Positions of a list to select from a stored selection: for each stored text the first entry that
// begins with it, compared without regard to case. Each position appears once, in list order; stored
// texts that match nothing are ignored.
std::vector<int> RestoreSelection(const std::vector<std::string>& listEntries,
                                  const std::vector<std::string>& storedTexts);

// The first entry that begins with the text (case-insensitive), as a drop-down list finds a stored
// choice; nullopt when none does.
std::optional<int> FindFirstByPrefix(const std::vector<std::string>& listEntries, std::string_view text);

} // namespace kalvera
