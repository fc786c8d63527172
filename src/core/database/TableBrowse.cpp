#include "database/TableBrowse.h"

#include "chemistry/DerivedElements.h"

#include <algorithm>
#include <cstdio>

namespace kalvera {

void ListRow::Append(std::string_view text) {
    text_.append(text);
    ends_.push_back(static_cast<std::uint32_t>(text_.size()));
}

void ListRow::SetCell(std::size_t column, std::string_view text) {
    while (ends_.size() <= column)
        Append({});
    const std::size_t begin = column == 0 ? 0 : ends_[column - 1];
    const std::size_t oldLength = ends_[column] - begin;
    text_.replace(begin, oldLength, text);
    const auto shift = static_cast<std::int64_t>(text.size()) - static_cast<std::int64_t>(oldLength);
    for (std::size_t i = column; i < ends_.size(); ++i)
        ends_[i] = static_cast<std::uint32_t>(ends_[i] + shift);
}

std::string_view ListRow::Cell(std::size_t column) const {
    if (column >= ends_.size())
        return {};
    const std::size_t begin = column == 0 ? 0 : ends_[column - 1];
    return std::string_view(text_).substr(begin, ends_[column] - begin);
}

std::string FormatListNumber(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f", value);
    return buffer;
}

namespace {

// Reads a quoted literal at the start of text ("'it''s'"), returning its value and the rest.
std::optional<std::string> ReadQuoted(std::string_view& text) {
    if (text.empty() || text.front() != '\'')
        return std::nullopt;
    std::string value;
    std::size_t i = 1;
    for (;;) {
        if (i >= text.size())
            return std::nullopt;
        if (text[i] == '\'') {
            if (i + 1 < text.size() && text[i + 1] == '\'') {
                value += '\'';
                i += 2;
                continue;
            }
            text.remove_prefix(i + 1);
            return value;
        }
        value += text[i++];
    }
}

bool Consume(std::string_view& text, std::string_view prefix) {
    if (text.substr(0, prefix.size()) != prefix)
        return false;
    text.remove_prefix(prefix.size());
    return true;
}

} // namespace

std::optional<SourceSelector> ParseSourceEntry(std::string_view entry) {
    SourceSelector selector;
    if (!Consume(entry, "[Name]="))
        return std::nullopt;
    auto name = ReadQuoted(entry);
    if (!name)
        return std::nullopt;
    selector.name = std::move(*name);
    if (entry.empty())
        return selector;
    if (!Consume(entry, " and[Source]="))
        return std::nullopt;
    auto source = ReadQuoted(entry);
    if (!source || !entry.empty())
        return std::nullopt;
    selector.source = std::move(*source);
    return selector;
}

WeightedTotal::WeightedTotal(std::string label, int columnCount, int quantityColumn, int firstElementColumn)
    : label_(std::move(label)), columnCount_(columnCount), quantityColumn_(quantityColumn),
      firstElementColumn_(firstElementColumn) {}

void WeightedTotal::Add(double quantity, const Composition& values) {
    tonnes_ += quantity;
    for (int i = 0; i < kElementCount; ++i)
        sums_[i] = static_cast<float>(sums_[i] + values[i] * quantity);
}

ListRow WeightedTotal::Row() const {
    ListRow row;
    row.SetCell(static_cast<std::size_t>(columnCount_ - 1), {});
    row.SetCell(0, label_);
    if (tonnes_ <= 0.0)
        return row;
    row.SetCell(static_cast<std::size_t>(quantityColumn_), FormatListNumber(tonnes_));
    std::array<double, kElementCount> means{};
    for (int i = 0; i < kElementCount; ++i)
        means[i] = sums_[i] / tonnes_;
    // The derived elements come from the plain quotients, before a negative sum is shown as missing.
    std::array<double, kElementCount> derived = means;
    ComputeDerivedElements(derived, 0.0);
    for (int i = 0; i < kElementCount; ++i) {
        const double shown =
            IsDerivedElement(i) ? static_cast<float>(derived[i]) : (sums_[i] < 0 ? -1.0 : means[i]);
        row.SetCell(static_cast<std::size_t>(firstElementColumn_ + i), FormatListNumber(shown));
    }
    return row;
}

namespace {

// Positions in CoalValues (field index - 2).
constexpr int kCoalBtu = 0;
constexpr int kCoalFirstOxide = 5;    // SiO2 .. P2O5 follow, in element order 1..11
constexpr int kCoalFirstDerived = 16; // MS .. NaEq, element order 12..18
constexpr int kCoalCostFactor = 23;
constexpr int kCoalC4AF = 24;
constexpr int kCoalColumns = 28;

} // namespace

CoalTotal::CoalTotal() = default;

void CoalTotal::Add(double quantity, const CoalValues& values) {
    tonnes_ += quantity;
    btu_ += values[kCoalBtu] * quantity;
    for (int k = 1; k < kCoalValueCount; ++k)
        sums_[k] = static_cast<float>(sums_[k] + values[k] * quantity);
}

ListRow CoalTotal::Row() const {
    ListRow row;
    row.SetCell(kCoalColumns - 1, {});
    row.SetCell(0, "Total");
    if (tonnes_ <= 0.0)
        return row;
    row.SetCell(1, FormatListNumber(tonnes_));
    row.SetCell(2, FormatListNumber(btu_ / tonnes_));
    std::array<double, kElementCount> oxides{};
    for (int k = 1; k < kCoalValueCount; ++k) {
        const bool derived = (k >= kCoalFirstDerived && k < kCoalCostFactor) || k == kCoalC4AF;
        if (!derived)
            row.SetCell(static_cast<std::size_t>(k + 2), FormatListNumber(sums_[k] / tonnes_));
    }
    for (int e = SiO2; e <= P2O5; ++e)
        oxides[e] = sums_[kCoalFirstOxide + e - 1] / tonnes_;
    ComputeDerivedElements(oxides, 0.0);
    for (int e = MS; e <= NaEq; ++e)
        row.SetCell(static_cast<std::size_t>(kCoalFirstDerived + e - MS + 2),
                    FormatListNumber(static_cast<float>(oxides[e])));
    row.SetCell(kCoalC4AF + 2, FormatListNumber(static_cast<float>(oxides[C4AF])));
    return row;
}

void MeanTotal::Add(const Composition& values) {
    ++count_;
    for (int i = 0; i < kElementCount; ++i)
        sums_[i] += values[i];
}

ListRow MeanTotal::Row() const {
    constexpr int kColumns = 25, kFirstElement = 3;
    ListRow row;
    row.SetCell(kColumns - 1, {});
    row.SetCell(0, "Total");
    const double n = count_ == 0 ? 1.0 : count_;
    std::array<double, kElementCount> means{};
    for (int i = 0; i < kElementCount; ++i)
        means[i] = sums_[i] / n;
    std::array<double, kElementCount> derived = means;
    ComputeDerivedElements(derived, 0.0);
    for (int i = 0; i < kElementCount; ++i) {
        const double shown = IsDerivedElement(i) ? static_cast<float>(derived[i]) : means[i];
        row.SetCell(static_cast<std::size_t>(kFirstElement + i), FormatListNumber(shown));
    }
    return row;
}

std::string AdditiveSelectionCaption(bool additives, bool crude, bool stockpiles) {
    std::string caption;
    if (additives)
        caption += "Additives";
    if (crude)
        caption += " Crude";
    if (stockpiles)
        caption += " Stockpiles";
    return caption;
}

StockpileDeletion SplitStockpileDeletion(std::vector<int> selectedRows) {
    std::sort(selectedRows.begin(), selectedRows.end());
    selectedRows.erase(std::unique(selectedRows.begin(), selectedRows.end()), selectedRows.end());
    StockpileDeletion result;
    for (int row : selectedRows)
        (row < kActualStockpileRows ? result.refused : result.deleted).push_back(row);
    return result;
}

} // namespace kalvera
