#include "import/CompoundFile.h"
#include "import/WorkbookFormats.h"
#include "import/WorkbookGrid.h"

#include <freexl.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace kalvera {

namespace {

// What the workbook stream declares, read before the file is handed to FreeXL: the sheets' extents (so a
// crafted extent cannot make it allocate without bound), whether it is encrypted, and its defined names.
struct WorkbookGlobals {
    bool biff8 = false;
    bool encrypted = false;
    unsigned long long largestSheetCells = 0;
    std::vector<std::string> sheets; // in workbook order
    struct Name {
        std::string name;
        int sheetScope = 0; // 0 for the whole workbook, else 1 + sheet index
        std::vector<unsigned char> formula;
    };
    std::vector<Name> names;
    std::vector<int> externSheets; // sheet index of each EXTERNSHEET entry, -1 for another workbook's
};

std::uint16_t Get16(const std::string& d, size_t at) {
    std::uint16_t v = 0;
    if (at + 2 <= d.size())
        std::memcpy(&v, d.data() + at, 2);
    return v;
}

std::uint32_t Get32(const std::string& d, size_t at) {
    std::uint32_t v = 0;
    if (at + 4 <= d.size())
        std::memcpy(&v, d.data() + at, 4);
    return v;
}

void AppendUtf8(std::string& out, unsigned code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// A BIFF8 string without its length: a flag byte, then one or two bytes per character.
std::string ReadChars(const std::string& d, size_t& at, size_t count) {
    std::string text;
    if (at >= d.size())
        return text;
    const bool wide = d[at++] & 1;
    for (size_t i = 0; i < count && at + (wide ? 2 : 1) <= d.size(); ++i) {
        AppendUtf8(text, wide ? Get16(d, at) : static_cast<unsigned char>(d[at]));
        at += wide ? 2 : 1;
    }
    return text;
}

WorkbookGlobals ScanWorkbook(const std::string& stream) {
    WorkbookGlobals g;
    size_t at = 0;
    bool first = true;
    while (at + 4 <= stream.size()) {
        const std::uint16_t type = Get16(stream, at);
        const std::uint16_t length = Get16(stream, at + 2);
        at += 4;
        if (at + length > stream.size())
            break; // a cut record: FreeXL reports the damage
        const std::string data = stream.substr(at, length);
        at += length;
        if (first) {
            first = false;
            g.biff8 = type == 0x0809 && Get16(data, 0) == 0x0600;
        }
        switch (type) {
        case 0x002F: // FILEPASS
            g.encrypted = true;
            break;
        case 0x0085: // BOUNDSHEET
            if (g.biff8 && data.size() >= 8) {
                size_t pos = 7;
                g.sheets.push_back(ReadChars(data, pos, static_cast<unsigned char>(data[6])));
            } else {
                g.sheets.emplace_back();
            }
            break;
        case 0x0017: // EXTERNSHEET
            if (g.biff8) {
                const size_t count = Get16(data, 0);
                for (size_t i = 0; i < count && 2 + 6 * (i + 1) <= data.size(); ++i)
                    g.externSheets.push_back(Get16(data, 2 + 6 * i + 2));
            }
            break;
        case 0x0018: // NAME
            if (g.biff8 && data.size() >= 15 && !(Get16(data, 0) & 0x0020)) {
                WorkbookGlobals::Name name;
                const size_t chars = static_cast<unsigned char>(data[3]);
                const size_t formulaBytes = Get16(data, 4);
                name.sheetScope = Get16(data, 8);
                size_t pos = 14;
                name.name = ReadChars(data, pos, chars);
                if (pos + formulaBytes <= data.size())
                    name.formula.assign(data.begin() + static_cast<long>(pos),
                                        data.begin() + static_cast<long>(pos + formulaBytes));
                g.names.push_back(std::move(name));
            }
            break;
        case 0x0200: { // DIMENSIONS
            const unsigned long long rows = g.biff8 ? Get32(data, 4) : Get16(data, 2);
            const unsigned long long columns = g.biff8 ? Get16(data, 10) : Get16(data, 6);
            g.largestSheetCells = std::max(g.largestSheetCells, rows * columns);
            break;
        }
        default:
            break;
        }
    }
    return g;
}

// The range a defined name stands for: a 3-D area or cell reference (tAreas3d, tRef3d, any class).
bool NameArea(const WorkbookGlobals& g, const WorkbookGlobals::Name& name, std::string& sheet,
              CellArea& area) {
    const std::vector<unsigned char>& f = name.formula;
    if (f.empty())
        return false;
    auto u16 = [&](size_t at) { return static_cast<int>(f[at] | (f[at + 1] << 8)); };
    const int ptg = f[0] & 0x1F;
    int externIndex = -1;
    if (ptg == 0x1B && f.size() >= 11) { // area
        externIndex = u16(1);
        area = {u16(3), u16(7) & 0x3FFF, u16(5), u16(9) & 0x3FFF};
    } else if (ptg == 0x1A && f.size() >= 7) { // one cell
        externIndex = u16(1);
        area = {u16(3), u16(5) & 0x3FFF, u16(3), u16(5) & 0x3FFF};
    } else {
        return false;
    }
    if (externIndex < 0 || static_cast<size_t>(externIndex) >= g.externSheets.size())
        return false;
    const int index = g.externSheets[static_cast<size_t>(externIndex)];
    if (index < 0 || static_cast<size_t>(index) >= g.sheets.size())
        return false;
    sheet = g.sheets[static_cast<size_t>(index)];
    return true;
}

std::string FreeXlReason(int rc) {
    switch (rc) {
    case FREEXL_FILE_NOT_FOUND:
        return "it cannot be opened";
    case FREEXL_INSUFFICIENT_MEMORY:
        return "there is not enough memory to read it";
    case FREEXL_CRAFTED_FILE:
        return "it is severely damaged";
    default:
        return "it is damaged (FreeXL error " + std::to_string(rc) + ")";
    }
}

} // namespace

std::unique_ptr<RowSource> ReadXlsRows(const std::string& path, const std::string& bytes,
                                       const WorkbookSource& source, const WorkbookLimits& limits) {
    std::optional<std::string> stream = ReadCompoundStream(bytes, "Workbook");
    if (!stream)
        stream = ReadCompoundStream(bytes, "Book");
    if (!stream)
        throw ImportError("The file " + path + " holds no workbook.");
    const WorkbookGlobals globals = ScanWorkbook(*stream);
    stream.reset();
    if (globals.encrypted)
        throw ImportError("The workbook " + path + " is protected with a password; save it without one.");
    if (globals.largestSheetCells > limits.maxCells)
        throw ImportError("The workbook " + path + " declares a sheet of " +
                          std::to_string(globals.largestSheetCells) +
                          " cells; it is damaged or too large to import.");

    const SourcePlace place = PlaceOf(path, source, [&](std::string& sheet, CellArea& area) {
        const WorkbookGlobals::Name* found = nullptr;
        for (const WorkbookGlobals::Name& n : globals.names)
            if (SameName(n.name, source.text) && (!found || n.sheetScope == 0))
                found = &n;
        if (!found)
            return NameLookup::NotFound;
        return NameArea(globals, *found, sheet, area) ? NameLookup::Found : NameLookup::NotARange;
    });
    const std::string& sheetName = place.sheet;
    const CellArea& area = place.area;
    const bool hasArea = place.hasArea;

    const void* handle = nullptr;
    const int rc = freexl_open(path.c_str(), &handle);
    std::unique_ptr<const void, int (*)(const void*)> closer(handle, freexl_close);
    // FreeXL reports some damaged files as read but hands back no workbook.
    if (rc != FREEXL_OK || !handle)
        throw ImportError("The workbook " + path + " cannot be read: " +
                          FreeXlReason(rc == FREEXL_OK ? FREEXL_CRAFTED_FILE : rc) + ".");
    unsigned int sheetCount = 0;
    freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheetCount);
    int sheet = -1;
    for (unsigned int i = 0; i < sheetCount && sheet < 0; ++i) {
        const char* name = nullptr;
        if (freexl_get_worksheet_name(handle, static_cast<unsigned short>(i), &name) == FREEXL_OK && name &&
            (sheetName.empty() || SameName(name, sheetName)))
            sheet = static_cast<int>(i);
    }
    if (sheet < 0)
        throw ImportError("The workbook " + path + " has no worksheet " +
                          (sheetName.empty() ? std::string("at all") : sheetName) + ".");
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_select_active_worksheet(handle, static_cast<unsigned short>(sheet)) != FREEXL_OK ||
        freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK)
        throw ImportError("The workbook " + path + " cannot be read: its sheet " + sheetName +
                          " is damaged.");
    if (static_cast<unsigned long long>(rows) * columns > limits.maxCells)
        throw ImportError("The workbook " + path + " has a sheet too large to import.");

    unsigned int firstRow = 0, lastRow = rows, firstColumn = 0, lastColumn = columns; // end exclusive
    if (hasArea) {
        firstRow = static_cast<unsigned>(area.firstRow);
        firstColumn = static_cast<unsigned>(area.firstColumn);
        lastRow = std::min<unsigned>(rows, static_cast<unsigned>(area.lastRow) + 1);
        lastColumn = std::min<unsigned>(columns, static_cast<unsigned>(area.lastColumn) + 1);
    }
    SheetCells cells;
    for (unsigned int r = firstRow; r < lastRow; ++r) {
        for (unsigned int c = firstColumn; c < lastColumn; ++c) {
            FreeXL_CellValue value;
            if (freexl_get_cell_value(handle, r, static_cast<unsigned short>(c), &value) != FREEXL_OK)
                continue;
            switch (value.type) {
            case FREEXL_CELL_INT:
                cells.Add(static_cast<int>(r), static_cast<int>(c),
                          Variant(static_cast<double>(value.value.int_value)));
                break;
            case FREEXL_CELL_DOUBLE:
                cells.Add(static_cast<int>(r), static_cast<int>(c), Variant(value.value.double_value));
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME:
                if (value.value.text_value)
                    cells.Add(static_cast<int>(r), static_cast<int>(c),
                              Variant(std::string(value.value.text_value)));
                break;
            default:
                break;
            }
        }
    }
    return cells.Rows(hasArea ? &area : nullptr, limits, place.what);
}

} // namespace kalvera
