#include "optimize/SelectionRestore.h"

#include <cctype>
#include <set>
#include <unordered_map>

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

namespace {

std::string Folded(std::string_view text) {
    std::string folded(text);
    for (char& c : folded)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return folded;
}

} // namespace

std::vector<int> RestoreSelection(const std::vector<std::string>& listEntries,
                                  const std::vector<std::string>& storedTexts) {
    // A whole quarry stored and listed again would be millions of prefix comparisons one by one. Each
    // entry's prefixes as long as some stored text, folded, are keyed to the first entry having them,
    // which is the entry a search from the top finds.
    std::set<size_t> lengths;
    for (const std::string& stored : storedTexts)
        lengths.insert(stored.size());
    std::unordered_map<std::string, int> firstWithPrefix;
    for (size_t i = 0; i < listEntries.size() && !lengths.empty(); ++i) {
        const std::string entry = Folded(listEntries[i]);
        for (size_t length : lengths) {
            if (length > entry.size())
                break;
            firstWithPrefix.try_emplace(entry.substr(0, length), static_cast<int>(i));
        }
    }
    std::vector<bool> selected(listEntries.size(), false);
    for (const std::string& stored : storedTexts)
        if (const auto it = firstWithPrefix.find(Folded(stored)); it != firstWithPrefix.end())
            selected[static_cast<size_t>(it->second)] = true;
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
