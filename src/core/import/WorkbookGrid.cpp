#include "import/WorkbookGrid.h"

#include <algorithm>
#include <climits>
#include <cstdio>

namespace kalvera {

std::string HeadingText(const Variant& value) {
    if (value.IsNull())
        return "";
    if (value.GetKind() == Variant::Kind::Text)
        return value.Text();
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.15g", value.ToDouble());
    return buffer;
}

SourcePlace PlaceOf(const std::string& path, const WorkbookSource& source,
                    const std::function<NameLookup(std::string& sheet, CellArea& area)>& lookupName) {
    SourcePlace place;
    switch (source.kind) {
    case WorkbookSource::Kind::Worksheet:
        place.sheet = source.text;
        place.what = "The worksheet " + source.text;
        return place;
    case WorkbookSource::Kind::NamedRange:
        switch (lookupName(place.sheet, place.area)) {
        case NameLookup::NotFound:
            throw ImportError("The workbook " + path + " has no named range " + source.text + ".");
        case NameLookup::NotARange:
            throw ImportError("The named range " + source.text + " does not name a range of cells.");
        case NameLookup::Found:
            break;
        }
        place.what = "The named range " + source.text;
        break;
    case WorkbookSource::Kind::CellRange:
        if (!ParseSheetRange(source.text, place.sheet, place.area))
            throw ImportError("The cell range " + source.text +
                              " is not a range of cells (for example [SheetName$]A1:F19).");
        place.what = "The cell range " + source.text;
        break;
    }
    place.hasArea = true;
    return place;
}

void SheetCells::Add(int row, int column, Variant value) {
    if (value.IsNull())
        return;
    cells_.push_back({row, column, std::move(value)});
}

namespace {

class GridRows : public RowSource {
public:
    struct Row {
        int sheetRow;
        std::vector<std::pair<int, Variant>> cells; // (column within the area, value)
    };
    GridRows(std::vector<std::string> columns, std::vector<Row> rows)
        : columns_(std::move(columns)), rows_(std::move(rows)) {}

    const std::vector<std::string>& Columns() const override { return columns_; }
    bool Next(std::vector<Variant>& values) override {
        if (next_ >= rows_.size())
            return false;
        Row& row = rows_[next_++];
        values.assign(columns_.size(), Variant());
        for (auto& [column, value] : row.cells)
            values[static_cast<size_t>(column)] = std::move(value);
        row.cells = {};
        where_ = row.sheetRow + 1;
        return true;
    }
    std::string Where() const override { return "Row " + std::to_string(where_); }

private:
    std::vector<std::string> columns_;
    std::vector<Row> rows_;
    size_t next_ = 0;
    int where_ = 0;
};

} // namespace

std::unique_ptr<RowSource> SheetCells::Rows(const CellArea* area, const WorkbookLimits& limits,
                                            const std::string& what) {
    CellArea bounds;
    if (area) {
        bounds = *area;
    } else if (cells_.empty()) {
        return std::make_unique<GridRows>(std::vector<std::string>{}, std::vector<GridRows::Row>{});
    } else {
        bounds = {INT_MAX, INT_MAX, -1, -1};
        for (const Cell& c : cells_) {
            bounds.firstRow = std::min(bounds.firstRow, c.row);
            bounds.firstColumn = std::min(bounds.firstColumn, c.column);
            bounds.lastRow = std::max(bounds.lastRow, c.row);
            bounds.lastColumn = std::max(bounds.lastColumn, c.column);
        }
    }
    const long long width = static_cast<long long>(bounds.lastColumn) - bounds.firstColumn + 1;
    if (width > limits.maxColumns)
        throw ImportError(what + " is " + std::to_string(width) + " columns wide; at most " +
                          std::to_string(limits.maxColumns) + " columns can be imported.");
    std::stable_sort(cells_.begin(), cells_.end(), [](const Cell& a, const Cell& b) {
        return a.row != b.row ? a.row < b.row : a.column < b.column;
    });
    std::vector<std::string> columns(static_cast<size_t>(width));
    std::vector<GridRows::Row> rows;
    for (Cell& c : cells_) {
        if (c.row < bounds.firstRow || c.row > bounds.lastRow || c.column < bounds.firstColumn ||
            c.column > bounds.lastColumn)
            continue;
        const int column = c.column - bounds.firstColumn;
        if (c.row == bounds.firstRow) {
            columns[static_cast<size_t>(column)] = HeadingText(c.value);
            continue;
        }
        if (rows.empty() || rows.back().sheetRow != c.row)
            rows.push_back({c.row, {}});
        auto& cells = rows.back().cells;
        if (!cells.empty() && cells.back().first == column)
            cells.back().second = std::move(c.value); // a cell given twice: the later one stands
        else
            cells.emplace_back(column, std::move(c.value));
    }
    cells_.clear();
    return std::make_unique<GridRows>(std::move(columns), std::move(rows));
}

} // namespace kalvera
