/*
 * Opens an Excel workbook as a RowSource and imports its rows, and parses the texts that name a
 * part of a workbook. OpenWorkbookRows reads the file into memory under a size limit, picks a
 * reader by the leading bytes and hands the bytes over; ImportWorkbookFile passes the resulting
 * rows to ImportRows. The range parsers build on each other: ParseSheetRange splits off the sheet
 * name and gives the rest to ParseCellArea, which reads one or two cells with ParseCell. Rows and
 * columns are counted from 0 once parsed.
 */
#include "import/Workbook.h"

#include "base/InputFile.h"
#include "import/TextImport.h"
#include "import/WorkbookFormats.h"

#include <cctype>
#include <iterator>
#include <stdexcept>

namespace kalvera {

// Keeps the one text that belongs to the chosen kind and ignores the other two. Trailing spaces
// are dropped, leading ones stay, and a text of spaces becomes empty.
WorkbookSource FormWorkbookSource(WorkbookSource::Kind kind, const std::string& worksheet,
                                  const std::string& namedRange, const std::string& cellRange) {
    WorkbookSource source;
    source.kind = kind;
    source.text = kind == WorkbookSource::Kind::Worksheet    ? worksheet
                  : kind == WorkbookSource::Kind::NamedRange ? namedRange
                                                             : cellRange;
    while (!source.text.empty() && source.text.back() == ' ')
        source.text.pop_back();
    return source;
}

// Compares byte by byte without regard to case; names of different length are never equal. The
// casts matter because tolower is undefined for negative char values.
bool SameName(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

namespace {

// One cell reference such as "B12" or "$B$12"; advances pos.
bool ParseCell(std::string_view text, size_t& pos, int& row, int& column) {
    if (pos < text.size() && text[pos] == '$')
        ++pos;
    long col = 0;
    size_t letters = 0;
    while (pos < text.size() && std::isalpha(static_cast<unsigned char>(text[pos]))) {
        // Letters are digits of base 26 with A as 1: "AB" gives 1 * 26 + 2 = 28, stored below as
        // column 27.
        col = col * 26 + (std::toupper(static_cast<unsigned char>(text[pos])) - 'A' + 1);
        ++pos;
        // Stopping at the fourth letter, like the eighth digit below, keeps the sum far from
        // overflow on long input.
        if (++letters > 3)
            return false;
    }
    if (letters == 0)
        return false;
    if (pos < text.size() && text[pos] == '$')
        ++pos;
    long r = 0;
    size_t digits = 0;
    while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) {
        r = r * 10 + (text[pos] - '0');
        ++pos;
        if (++digits > 7)
            return false;
    }
    // The limits are the size of an .xlsx sheet: 1048576 rows and 16384 columns, the last being
    // "XFD".
    if (digits == 0 || r < 1 || r > 1048576 || col > 16384)
        return false;
    row = static_cast<int>(r - 1);
    column = static_cast<int>(col - 1);
    return true;
}

} // namespace

// Takes "B3" as an area of one cell and "A1:F19" as a block with both ends included. On false,
// area may already be partly filled.
bool ParseCellArea(std::string_view text, CellArea& area) {
    size_t pos = 0;
    if (!ParseCell(text, pos, area.firstRow, area.firstColumn))
        return false;
    if (pos == text.size()) {
        area.lastRow = area.firstRow;
        area.lastColumn = area.firstColumn;
        return true;
    }
    if (text[pos] != ':')
        return false;
    ++pos;
    // Both cells must use up the text; anything after the second one refuses the range.
    if (!ParseCell(text, pos, area.lastRow, area.lastColumn) || pos != text.size())
        return false;
    // Rows and columns are put in order separately, so "B1:A3" becomes rows 0 to 2 and columns 0
    // to 1.
    if (area.lastRow < area.firstRow)
        std::swap(area.lastRow, area.firstRow);
    if (area.lastColumn < area.firstColumn)
        std::swap(area.lastColumn, area.firstColumn);
    return true;
}

// A range must be present: "Sheet1$" alone gives false. The sheet is assigned last and keeps its
// old value on failure.
bool ParseSheetRange(std::string_view text, std::string& sheet, CellArea& area) {
    std::string whole(text);
    // "[Sheet1$A1:F19]" and "[Sheet1$]A1:F19" both lose their brackets.
    if (!whole.empty() && whole.front() == '[') {
        const size_t close = whole.find(']');
        if (close == std::string::npos)
            return false;
        whole = whole.substr(1, close - 1) + whole.substr(close + 1);
    }
    std::string name;
    // A view into whole, which must therefore not change from here on.
    std::string_view rest = whole;
    // The last "!" is taken, as a sheet name may hold one and a cell range cannot.
    if (const size_t bang = whole.rfind('!'); bang != std::string::npos) {
        name = whole.substr(0, bang);
        rest = std::string_view(whole).substr(bang + 1);
    } else {
        // The sheet ends at the first "$" after which a range follows ("Sheet1$$A$1:$F$19" too).
        for (size_t dollar = whole.find('$'); dollar != std::string::npos;
             dollar = whole.find('$', dollar + 1)) {
            CellArea probe;
            // The probe skips a "$" inside the name: in "Price$2$A1" the text "2$A1" is no range
            // but "A1" is, so the sheet is "Price$2".
            if (dollar > 0 && ParseCellArea(std::string_view(whole).substr(dollar + 1), probe)) {
                name = whole.substr(0, dollar);
                rest = std::string_view(whole).substr(dollar + 1);
                break;
            }
        }
    }
    if (name.size() >= 2 && name.front() == '\'' && name.back() == '\'') {
        name = name.substr(1, name.size() - 2);
        size_t quote = 0;
        // Each doubled quote becomes one, so 'Bob''s' gives Bob's. Stepping past the kept quote
        // stops it from pairing with the next.
        while ((quote = name.find("''", quote)) != std::string::npos)
            name.erase(quote++, 1);
    }
    if (!ParseCellArea(rest, area))
        return false;
    sheet = name;
    return true;
}

namespace {

// Tells the container and not the content: a zip that is no workbook passes too.
bool IsZip(std::string_view bytes) {
    return bytes.size() >= 4 && bytes.substr(0, 4) == std::string_view("PK\x03\x04", 4);
}

bool IsCompoundFile(std::string_view bytes) {
    return bytes.size() >= 8 && bytes.substr(0, 8) == std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
}

// Pairs each test with its reader. The loop in OpenWorkbookRows takes the first match, so a new
// format needs just a row here; the file's extension plays no part.
constexpr WorkbookFormat kFormats[] = {
    {"Excel workbook (.xlsx)", IsZip, ReadXlsxRows},
    {"Excel 97 workbook (.xls)", IsCompoundFile, ReadXlsRows},
};

} // namespace

std::unique_ptr<RowSource> OpenWorkbookRows(const std::string& path, const WorkbookSource& source,
                                            const WorkbookLimits& limits) {
    InputFile file(path);
    if (!file.IsOpen())
        throw ImportError("Cannot open the workbook " + path + ".");
    // Two failures are kept apart: an exception means the read failed, an empty optional that the
    // file exceeds the limit.
    std::optional<std::string> read;
    try {
        read = file.ReadAll(limits.maxFileBytes);
    } catch (const std::runtime_error&) {
        throw ImportError("Cannot read the workbook " + path + ".");
    }
    if (!read)
        throw ImportError("The workbook " + path + " is larger than " +
                          std::to_string(limits.maxFileBytes >> 20) + " MB; it cannot be imported.");
    for (const WorkbookFormat& format : kFormats) {
        if (format.supportsFile(*read))
            return format.read(path, std::move(*read), source, limits);
    }
    throw ImportError("The file " + path + " is not an Excel workbook (.xls or .xlsx).");
}

// Unlike ImportTextFile, a file that cannot be opened throws ImportError instead of giving an
// empty result.
ImportCount ImportWorkbookFile(Database& db, ImportTarget target, const std::string& path,
                               const WorkbookSource& source) {
    // The source is checked whole before the first record is written, then read as it is stored: a
    // damaged file writes nothing.
    std::unique_ptr<RowSource> rows = OpenWorkbookRows(path, source);
    return ImportRows(db, target, *rows, ImportRules::Workbook);
}

} // namespace kalvera
