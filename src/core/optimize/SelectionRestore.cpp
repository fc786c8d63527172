#include "optimize/SelectionRestore.h"

#include <cctype>

namespace kalvera {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (prefix.size() > text.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

std::vector<int> RestoreSelection(const std::vector<std::string>& listEntries,
                                  const std::vector<std::string>& storedTexts) {
    std::vector<bool> selected(listEntries.size(), false);
    for (const std::string& stored : storedTexts)
        if (const std::optional<int> position = FindFirstByPrefix(listEntries, stored))
            selected[static_cast<size_t>(*position)] = true;
    std::vector<int> positions;
    for (size_t i = 0; i < selected.size(); ++i)
        if (selected[i])
            positions.push_back(static_cast<int>(i));
    return positions;
}

std::optional<int> FindFirstByPrefix(const std::vector<std::string>& listEntries, std::string_view text) {
    for (size_t i = 0; i < listEntries.size(); ++i)
        if (StartsWithNoCase(listEntries[i], text))
            return static_cast<int>(i);
    return std::nullopt;
}

} // namespace kalvera
