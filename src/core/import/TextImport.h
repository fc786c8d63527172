#pragma once

#include "import/ImportRecords.h"
#include "import/ImportSpec.h"
#include "import/RowSource.h"

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kalvera {

class Database;
struct TableDef;

// The lines of a fixed-column text file as rows: one column per layout field of length above 0, named
// by the field, read as text or as a number after the receiving table field's type.
class FixedTextRows : public RowSource {
public:
    FixedTextRows(std::istream& file, const IMPORTSPEC& layout, const TableDef& table);
    const std::vector<std::string>& Columns() const override { return columns_; }
    bool Next(std::vector<Variant>& values) override;
    std::string Where() const override;

private:
    struct Field {
        int position;
        int length;
        FieldType type;
    };
    std::istream& file_;
    std::vector<std::string> columns_;
    std::vector<Field> fields_;
    long line_ = 0;
};

// A text of a file as UTF-8: kept when it is UTF-8 already, else read as Windows-1252, the code page the
// laboratory systems that write these files use.
std::string FileText(std::string_view bytes);

// Imports a text file with a layout and returns the number of lines imported; nullopt when the file
// cannot be opened. A line that the table refuses, or one that holds characters no text file has, ends
// the import with its error thrown; the lines before it stay stored.
std::optional<int> ImportTextFile(Database& db, ImportTarget target, const std::string& path,
                                  const IMPORTSPEC& layout);

// The preview of the layout dialog: the two column rulers and up to 100 lines of the file in pieces of
// at most 511 characters, each followed by "\r\n". nullopt when the file cannot be opened.
std::optional<std::string> BuildImportPreview(const std::string& path);

// The tens and units rulers of the preview (200 columns each).
const std::string& TensRuler();
const std::string& UnitsRuler();

// "Select" of the layout dialog: the columns selected in the preview (offsets from 0 within their lines,
// end exclusive) as a field's position and length; nullopt when nothing usable is selected.
struct ColumnSelection {
    int position;
    int length;
};
std::optional<ColumnSelection> SelectedColumns(int startOffset, int endOffset);

} // namespace kalvera
