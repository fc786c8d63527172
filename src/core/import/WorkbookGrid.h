#pragma once

#include "import/RowSource.h"
#include "import/Workbook.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace kalvera {

// The cells of a sheet that hold values, row after row (the cells of one row in any order; a cell given
// twice counts as its later one).
class CellFeed {
public:
    virtual ~CellFeed() = default;
    // The next cell; false at the end. May throw ImportError.
    virtual bool Next(int& row, int& column, Variant& value) = 0;
};

// The rows of a worksheet or a range over its cells: a range is exactly its area, a whole worksheet
// (area null) the used area, the area of its cells (no cells: no columns, no rows). The first row gives
// the column names; the rows are formed one at a time as they are read. Throws ImportError when the
// source is wider than limits allow, before anything is read.
std::unique_ptr<RowSource> SheetRows(std::unique_ptr<CellFeed> cells, const CellArea* area,
                                     const CellArea* used, const WorkbookLimits& limits,
                                     const std::string& what);

// The cells of one sheet as a reader found them, kept sparse (a sheet may be wide and mostly empty);
// turned into rows of a worksheet or a range. Shared by the workbook readers for cells that do not come
// row after row.
class SheetCells {
public:
    void Add(int row, int column, Variant value);
    // The source rows: a whole worksheet covers its used cells, a range exactly its area. The first row
    // gives the column names. Throws ImportError when the source is wider than limits allow. The cells
    // move into the rows.
    std::unique_ptr<RowSource> Rows(const CellArea* area, const WorkbookLimits& limits,
                                    const std::string& what);

    struct Cell {
        int row, column;
        Variant value;
    };

private:
    std::vector<Cell> cells_;
};

// Where a data source lies: its sheet (empty for the first), and the area of a range.
struct SourcePlace {
    std::string sheet;
    CellArea area;
    bool hasArea = false;
    std::string what; // "The worksheet Blasts", for messages
};
enum class NameLookup { Found, NotFound, NotARange };
// Resolves the source; a named range through the reader's own lookup of the workbook's defined names.
// Throws ImportError for a name the workbook lacks or a range that is not one.
SourcePlace PlaceOf(const std::string& path, const WorkbookSource& source,
                    const std::function<NameLookup(std::string& sheet, CellArea& area)>& lookupName);

// The text a heading cell names its column with.
std::string HeadingText(const Variant& value);

} // namespace kalvera
