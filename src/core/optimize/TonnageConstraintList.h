#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kalvera {

// One stockpile tonnage constraint: take between min and max tonnes from the stockpile of that name.
struct TonnageLine {
    double min = 0.0;
    std::string name;
    double max = 0.0;
    bool operator==(const TonnageLine&) const = default;
};

// "%.2lf<=%s<=%.2lf", no blanks: the text shown in the list and stored in the parameters.
std::string FormatTonnageLine(double min, std::string_view name, double max);
// The minimum is the number at the start, the name the text between the first "=" and the "<" before
// the second "=", the maximum the number after the second "=". Nullopt without two "=".
std::optional<TonnageLine> ParseTonnageLine(std::string_view line);

// The rules of a dialog's tonnage-constraint list. The list shown and the stored lines are kept apart:
// Modify and Remove change the line at the selected position in the list but the first stored line
// equal to its text, so with repeated lines the two orders may differ.
class TonnageConstraintList {
public:
    // What the two tonnage fields and the stockpile list show.
    struct View {
        double min = 0.0;
        double max = 0.0;
        int stockpile = 0; // position in the stockpile list
        bool operator==(const View&) const = default;
    };

    explicit TonnageConstraintList(std::vector<std::string> stockpileNames = {});

    // Refills the list with the stored lines and selects the first; returns what the fields show: the
    // first line (when its stockpile is listed), otherwise 0, 0 and the first stockpile.
    View Load(const std::vector<std::string>& storedLines);

    // Each needs a chosen stockpile (a position in the stockpile list); Modify and Remove a selected
    // line. They return whether anything changed. Several lines may name one stockpile.
    bool Add(std::optional<int> stockpile, double min, double max);
    bool Modify(std::optional<int> stockpile, double min, double max);
    bool Remove();
    // Selects a line; the view when its stockpile is in the list, nullopt otherwise (the line stays
    // selected when it exists).
    std::optional<View> Select(int line);
    void ClearSelection() { selected_.reset(); }

    const std::vector<std::string>& Lines() const { return lines_; }
    const std::vector<std::string>& StoredLines() const { return stored_; }
    std::optional<int> SelectedLine() const { return selected_; }
    const std::vector<std::string>& StockpileNames() const { return names_; }

private:
    bool ValidStockpile(std::optional<int> stockpile) const;

    std::vector<std::string> names_;
    std::vector<std::string> lines_;
    std::vector<std::string> stored_;
    std::optional<int> selected_;
};

} // namespace kalvera
