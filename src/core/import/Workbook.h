#pragma once

#include "import/ImportRecords.h"
#include "import/RowSource.h"

#include <memory>
#include <string>

namespace kalvera {

// Which part of a workbook holds the data, its first row naming the fields.
struct WorkbookSource {
    enum class Kind { Worksheet = 0, NamedRange = 1, CellRange = 2 };
    Kind kind = Kind::Worksheet;
    std::string text; // the sheet's name, the range's name, or a range such as "[Sheet1$]A1:F19"
};

// The source as the dialog's three texts give it: the chosen one with trailing blanks removed (leading
// blanks stay). Empty text means no valid source.
WorkbookSource FormWorkbookSource(WorkbookSource::Kind kind, const std::string& worksheet,
                                  const std::string& namedRange, const std::string& cellRange);

// Limits that keep a damaged or hostile workbook from taking the machine's memory.
struct WorkbookLimits {
    std::size_t maxFileBytes = 256u << 20;  // a workbook file
    std::size_t maxPartBytes = 100u << 20;  // one unpacked part of an .xlsx
    int maxColumns = 255;                   // columns of a data source, as many as a table may have
    std::size_t readChunkBytes = 64u << 10; // how much of an unpacked part is read at a time
};

// A cell range "A1:F19" (or one cell "B2") of a sheet, rows and columns counted from 0.
struct CellArea {
    int firstRow = 0, firstColumn = 0, lastRow = 0, lastColumn = 0;
};
// Reads "A1:F19", "$A$1:$F$19" or "B2"; false when the text is not a range.
bool ParseCellArea(std::string_view text, CellArea& area);
// Splits a range text into its sheet and its area: "[Sheet1$]A1:F19", "Sheet1$A1:F19", "[Sheet1$A1:F19]",
// "Sheet1!A1:F19", "'My sheet'!$A$1:$F$19" or a bare "A1:F19" (sheet left empty: the first sheet).
bool ParseSheetRange(std::string_view text, std::string& sheet, CellArea& area);

// Case-insensitive comparison of sheet and range names, as the workbook driver compares them.
bool SameName(std::string_view a, std::string_view b);

// Opens the data source of a workbook file (.xlsx or .xls, told apart by their contents). Throws
// ImportError with a message for the user when the file cannot be read, is damaged or too large, or
// does not hold the source.
std::unique_ptr<RowSource> OpenWorkbookRows(const std::string& path, const WorkbookSource& source,
                                            const WorkbookLimits& limits = {});

// Imports a workbook's data source under the workbook rules and returns the number of records written
// and of cells skipped. Nothing is written when the workbook or its source cannot be read (ImportError).
ImportCount ImportWorkbookFile(Database& db, ImportTarget target, const std::string& path,
                               const WorkbookSource& source);

} // namespace kalvera
