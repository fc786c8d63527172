/*
 * Keeps a dialog's tonnage constraints as text lines and edits them through one selected position.
 * FormatTonnageLine builds the text and ParseTonnageLine takes it apart again, so a line is its
 * own record and no parsed copy is held. Load, Add, Modify and Remove act on the shown and the
 * stored lines together, while Select only moves the selection and reads a line back into the
 * fields.
 */
#include "optimize/TonnageConstraintList.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace kalvera {

// The first snprintf only measures the text; the second writes it, with room for the terminator
// that the string keeps past its size.
std::string FormatTonnageLine(double min, std::string_view name, double max) {
    const std::string text(name);
    const int size = std::snprintf(nullptr, 0, "%.2lf<=%s<=%.2lf", min, text.c_str(), max);
    std::string line(static_cast<size_t>(size), '\0');
    std::snprintf(line.data(), line.size() + 1, "%.2lf<=%s<=%.2lf", min, text.c_str(), max);
    return line;
}

std::optional<TonnageLine> ParseTonnageLine(std::string_view line) {
    const size_t first = line.find('=');
    if (first == std::string_view::npos)
        return std::nullopt;
    const size_t second = line.find('=', first + 1);
    if (second == std::string_view::npos || second == 0)
        return std::nullopt;
    // In "10.00<=A<=20.00" the two "=" are at 6 and 9, and the search backwards from 8 finds the
    // "<" at 8, so the name is the one character at 7. Without a "<" between them the search lands
    // before the first "=" and the line is refused.
    const size_t less = line.rfind('<', second - 1);
    if (less == std::string_view::npos || less <= first)
        return std::nullopt;
    TonnageLine parsed;
    const std::string text(line);
    parsed.min = std::strtod(text.c_str(), nullptr);
    parsed.name = text.substr(first + 1, less - first - 1);
    parsed.max = std::strtod(text.c_str() + second + 1, nullptr);
    return parsed;
}

TonnageConstraintList::TonnageConstraintList(std::vector<std::string> stockpileNames)
    : names_(std::move(stockpileNames)) {}

TonnageConstraintList::View TonnageConstraintList::Load(const std::vector<std::string>& storedLines) {
    lines_ = storedLines;
    stored_ = storedLines;
    selected_.reset();
    if (lines_.empty())
        return View{};
    return Select(0).value_or(View{});
}

bool TonnageConstraintList::ValidStockpile(std::optional<int> stockpile) const {
    return stockpile && *stockpile >= 0 && *stockpile < static_cast<int>(names_.size());
}

bool TonnageConstraintList::Add(std::optional<int> stockpile, double min, double max) {
    if (!ValidStockpile(stockpile))
        return false;
    const std::string line = FormatTonnageLine(min, names_[static_cast<size_t>(*stockpile)], max);
    lines_.push_back(line);
    stored_.push_back(line);
    return true;
}

bool TonnageConstraintList::Modify(std::optional<int> stockpile, double min, double max) {
    if (!selected_ || !ValidStockpile(stockpile))
        return false;
    std::string& shown = lines_[static_cast<size_t>(*selected_)];
    const std::string line = FormatTonnageLine(min, names_[static_cast<size_t>(*stockpile)], max);
    // The stored line is looked up by the old text, so this must come before the shown line is
    // overwritten.
    const auto stored = std::find(stored_.begin(), stored_.end(), shown);
    if (stored != stored_.end())
        *stored = line;
    shown = line;
    return true;
}

bool TonnageConstraintList::Remove() {
    if (!selected_)
        return false;
    const auto shown = lines_.begin() + *selected_;
    const auto stored = std::find(stored_.begin(), stored_.end(), *shown);
    if (stored != stored_.end())
        stored_.erase(stored);
    lines_.erase(shown);
    // The positions after the removed line have moved up, so the old selection would now mean
    // another line.
    selected_.reset();
    return true;
}

std::optional<TonnageConstraintList::View> TonnageConstraintList::Select(int line) {
    if (line < 0 || line >= static_cast<int>(lines_.size())) {
        selected_.reset();
        return std::nullopt;
    }
    // Set before the parsing, so a line that cannot be read or names an unlisted stockpile can
    // still be modified or removed.
    selected_ = line;
    const std::optional<TonnageLine> parsed = ParseTonnageLine(lines_[static_cast<size_t>(line)]);
    if (!parsed)
        return std::nullopt;
    const auto name = std::find(names_.begin(), names_.end(), parsed->name);
    if (name == names_.end())
        return std::nullopt;
    return View{parsed->min, parsed->max, static_cast<int>(name - names_.begin())};
}

} // namespace kalvera
