/*
 * Turns the sparse cells of a sheet into rows with named columns. PlaceOf settles which sheet and
 * area a source means; the cells then go to SheetRows as a CellFeed, either directly or through
 * SheetCells, which sorts them first. GridRows pulls cells from the feed one by one, taking the
 * headings in its constructor and one row at each Next. A row's end shows only when a cell of a
 * later row arrives, so that cell is held back for the next call.
 */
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
    // Fifteen digits keep a numeric heading readable: 2019 becomes "2019" and 0.1 stays "0.1",
    // where 17 digits would give 0.10000000000000001.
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
    // Only ranges get here; a worksheet has returned with hasArea false, which leaves its used
    // cells to set the bounds.
    place.hasArea = true;
    return place;
}

void SheetCells::Add(int row, int column, Variant value) {
    // An empty cell must not widen the used area that Rows measures.
    if (value.IsNull())
        return;
    cells_.push_back({row, column, std::move(value)});
}

namespace {

class GridRows : public RowSource {
public:
    // Reads up to the first cell below the heading row and holds it for Next; cells above the area
    // are dropped. For the area B3:D9 there are three columns, and a heading in C3 (column 2)
    // lands at index 2 - 1 = 1. A heading without a cell leaves its name empty.
    GridRows(std::unique_ptr<CellFeed> feed, const CellArea& bounds)
        : feed_(std::move(feed)), bounds_(bounds),
          columns_(static_cast<size_t>(bounds.lastColumn - bounds.firstColumn + 1)) {
        while (Take()) {
            if (row_ > bounds_.firstRow) {
                held_ = true;
                break;
            }
            if (row_ == bounds_.firstRow && InArea())
                columns_[Column()] = HeadingText(value_);
        }
    }

    const std::vector<std::string>& Columns() const override { return columns_; }
    bool Next(std::vector<Variant>& values) override {
        // Rows without a cell in the area are passed over, not returned empty: with headings in
        // row 0 and cells in rows 1 and 4, Where gives "Row 2", then "Row 5".
        while (Take()) {
            if (row_ > bounds_.lastRow)
                break;
            if (row_ <= bounds_.firstRow || !InArea())
                continue;
            const int row = row_;
            values.assign(columns_.size(), Variant());
            values[Column()] = std::move(value_);
            while (Take()) {
                // Tested before the value is stored, or a cell of the next row would overwrite one
                // of this row.
                if (row_ != row) {
                    held_ = true;
                    break;
                }
                if (InArea())
                    values[Column()] = std::move(value_); // a cell given twice: the later one stands
            }
            where_ = row + 1;
            return true;
        }
        // Also reached by a cell below the area, so later calls stop without asking the feed
        // again.
        ended_ = true;
        return false;
    }
    std::string Where() const override { return "Row " + std::to_string(where_); }

private:
    // The held cell again, or the next one.
    bool Take() {
        if (held_) {
            held_ = false;
            return true;
        }
        if (ended_ || !feed_ || !feed_->Next(row_, column_, value_)) {
            ended_ = true;
            return false;
        }
        return true;
    }
    bool InArea() const { return column_ >= bounds_.firstColumn && column_ <= bounds_.lastColumn; }
    size_t Column() const { return static_cast<size_t>(column_ - bounds_.firstColumn); }

    std::unique_ptr<CellFeed> feed_;
    CellArea bounds_;
    std::vector<std::string> columns_;
    int row_ = 0, column_ = 0;
    Variant value_;
    bool held_ = false, ended_ = false;
    int where_ = 0;
};

// Cells already sorted by row and column, handed on in turn.
class SortedCells : public CellFeed {
public:
    using Cell = SheetCells::Cell;
    explicit SortedCells(std::vector<Cell> cells) : cells_(std::move(cells)) {}
    bool Next(int& row, int& column, Variant& value) override {
        if (next_ >= cells_.size())
            return false;
        Cell& c = cells_[next_++];
        row = c.row;
        column = c.column;
        value = std::move(c.value);
        return true;
    }

private:
    std::vector<Cell> cells_;
    size_t next_ = 0;
};

} // namespace

std::unique_ptr<RowSource> SheetRows(std::unique_ptr<CellFeed> cells, const CellArea* area,
                                     const CellArea* used, const WorkbookLimits& limits,
                                     const std::string& what) {
    if (!area && !used)
        return std::make_unique<GridRows>(nullptr, CellArea{0, 0, 0, -1});
    const CellArea bounds = area ? *area : *used;
    // Taken in long long so that the sum cannot overflow an int, and checked before GridRows
    // allocates a name for each column.
    const long long width = static_cast<long long>(bounds.lastColumn) - bounds.firstColumn + 1;
    if (width > limits.maxColumns)
        throw ImportError(what + " is " + std::to_string(width) + " columns wide; at most " +
                          std::to_string(limits.maxColumns) + " columns can be imported.");
    return std::make_unique<GridRows>(std::move(cells), bounds);
}

std::unique_ptr<RowSource> SheetCells::Rows(const CellArea* area, const WorkbookLimits& limits,
                                            const std::string& what) {
    // Starts inside out so that the first cell sets all four bounds: cells at (4, 2) and (1, 3)
    // give rows 1 to 4 and columns 2 to 3. Without cells it names no area, hence the null passed
    // below.
    CellArea used{INT_MAX, INT_MAX, -1, -1};
    for (const Cell& c : cells_) {
        used.firstRow = std::min(used.firstRow, c.row);
        used.firstColumn = std::min(used.firstColumn, c.column);
        used.lastRow = std::max(used.lastRow, c.row);
        used.lastColumn = std::max(used.lastColumn, c.column);
    }
    // Stable, so that two entries for one cell stay in the order they were added and the later one
    // wins in GridRows.
    std::stable_sort(cells_.begin(), cells_.end(), [](const Cell& a, const Cell& b) {
        return a.row != b.row ? a.row < b.row : a.column < b.column;
    });
    const bool any = !cells_.empty();
    return SheetRows(std::make_unique<SortedCells>(std::move(cells_)), area, any ? &used : nullptr, limits,
                     what);
}

} // namespace kalvera
