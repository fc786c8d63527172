/*
 * Reads a data source out of an .xls file. ReadXlsRows takes the workbook stream from the compound
 * file, cuts it into records, gathers sheets, names and shared texts from the leading ones,
 * resolves the source and collects the chosen sheet's cells in a SheetCells, which forms the rows.
 * The globals must be read before the cells, because cells refer to shared texts by index. Records
 * and the formulas of names are views into the stream, which must outlive them. Damage found on
 * the way is thrown as DamagedFile and leaves as an ImportError naming the path.
 */
#include "base/Cp1252.h"
#include "base/LittleEndian.h"
#include "import/CompoundFile.h"
#include "import/WorkbookFormats.h"
#include "import/WorkbookGrid.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace kalvera {

namespace {

// The workbook stream of an .xls file (BIFF5 or BIFF8) read record by record. Every length is checked
// against the record that holds it, so a damaged or crafted file ends in ImportError, never in a read
// outside the file; every cell costs bytes of the file, so memory stays in proportion to it.

[[noreturn]] void Damaged(const std::string& what) {
    throw DamagedFile(what);
}

struct Record {
    std::uint16_t type;
    std::string_view data;
};

constexpr std::uint16_t kBof = 0x0809, kEof = 0x000A, kContinue = 0x003C;

[[noreturn]] void ShortRecord() {
    Damaged("a record is shorter than its contents");
}

std::uint16_t Get16(std::string_view d, size_t at) {
    return LittleEndianReader(d, ShortRecord).U16(at);
}

std::uint32_t Get32(std::string_view d, size_t at) {
    return LittleEndianReader(d, ShortRecord).U32(at);
}

double GetDouble(std::string_view d, size_t at) {
    return LittleEndianReader(d, ShortRecord).F64(at);
}

// A record is a type and a length of two bytes each, then its data: one with 16 bytes of data at
// offset 0 puts the next at 20. Fewer than four bytes left at the end are ignored.
std::vector<Record> ReadRecords(const std::string& stream) {
    std::vector<Record> records;
    size_t at = 0;
    while (at + 4 <= stream.size()) {
        const std::uint16_t type = Get16(stream, at);
        const std::uint16_t length = Get16(stream, at + 2);
        if (at + 4 + length > stream.size())
            Damaged("a record runs past the end of the workbook");
        records.push_back({type, std::string_view(stream).substr(at + 4, length)});
        at += 4 + length;
    }
    return records;
}

// Three bytes are enough because callers pass at most 16 bits. For example 0xE9 gives C3 A9, and
// 0x20AC gives E2 82 AC.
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

// Data that may go on in CONTINUE records; a text cut there goes on with a flag byte of its own.
class Continued {
public:
    explicit Continued(std::vector<std::string_view> parts) : parts_(std::move(parts)) {}

    // Not a mere test: it steps over used-up and empty parts, so that afterwards part_ and pos_
    // name the next byte if there is one.
    bool AtEnd() {
        while (part_ < parts_.size() && pos_ == parts_[part_].size()) {
            ++part_;
            pos_ = 0;
        }
        return part_ >= parts_.size();
    }
    unsigned char Byte() {
        if (AtEnd())
            Damaged("a text runs past the end of its record");
        return static_cast<unsigned char>(parts_[part_][pos_++]);
    }
    unsigned U16() {
        // A braced list is evaluated from left to right, which keeps the bytes in order; as
        // function arguments the calls could run in any order.
        const char bytes[] = {static_cast<char>(Byte()), static_cast<char>(Byte())};
        return DecodeLittleEndian<std::uint16_t>(bytes);
    }
    std::uint32_t U32() {
        const char bytes[] = {static_cast<char>(Byte()), static_cast<char>(Byte()), static_cast<char>(Byte()),
                              static_cast<char>(Byte())};
        return DecodeLittleEndian<std::uint32_t>(bytes);
    }
    void Skip(std::uint32_t n) {
        for (std::uint32_t i = 0; i < n; ++i)
            Byte();
    }
    // A BIFF8 text: the length, the flags, the characters, then its formatting runs and phonetics.
    std::string Text(unsigned count) {
        const unsigned char flags = Byte();
        // Both counts stand before the characters, but what they count comes after them. They are
        // kept for the skips at the end, without which the next shared text would be read from the
        // wrong place.
        const unsigned runs = flags & 0x08 ? U16() : 0;
        const std::uint32_t extra = flags & 0x04 ? U32() : 0;
        bool wide = flags & 0x01;
        std::string text;
        for (unsigned i = 0; i < count; ++i) {
            // Checked before the next Byte, which would cross into the following part by itself
            // and take the flag byte for a character. AtEnd does the crossing here. One text can
            // thus start with one byte per character and go on with two.
            if (pos_ == Size() && i > 0) {
                if (AtEnd())
                    Damaged("a text runs past the end of its record");
                wide = Byte() & 0x01; // a text cut by CONTINUE goes on with its own flag
            }
            // A narrow character is the low byte of a 16-bit one whose high byte is zero, so both
            // widths share one encoding.
            AppendUtf8(text, wide ? U16() : Byte());
        }
        // A formatting run takes four bytes. No flag byte is expected where a cut falls inside the
        // runs or the phonetics.
        Skip(4 * runs);
        Skip(extra);
        return text;
    }

private:
    size_t Size() const { return part_ < parts_.size() ? parts_[part_].size() : 0; }
    std::vector<std::string_view> parts_;
    size_t part_ = 0, pos_ = 0;
};

struct Sheet {
    std::string name;
    std::uint32_t offset; // of its BOF record in the stream
    bool worksheet;
};

struct Name {
    std::string name;
    int sheetScope = 0; // 0 for the whole workbook, else 1 + sheet index
    std::string_view formula;
};

struct Globals {
    bool biff8 = false;
    std::vector<Sheet> sheets;
    std::vector<Name> names;
    std::vector<int> externSheets; // sheet index of each EXTERNSHEET entry
    std::vector<std::string> strings;
};

std::string Narrow(std::string_view bytes) {
    return Cp1252ToUtf8(bytes); // BIFF5 texts are in the code page of the machine that wrote them
}

Globals ReadGlobals(const std::vector<Record>& records, const std::string& stream, const std::string& path) {
    Globals g;
    if (records.empty() || records[0].type != kBof)
        throw ImportError("The file " + path + " is not an Excel workbook.");
    const std::uint16_t version = Get16(records[0].data, 0);
    // The version decides how texts are stored: BIFF8 texts carry a flag byte and may be wide,
    // BIFF5 texts are plain bytes.
    g.biff8 = version == 0x0600;
    if (!g.biff8 && version != 0x0500)
        throw ImportError("The workbook " + path +
                          " is of an Excel version older than 95; save it as a newer one.");
    // The first EOF closes the workbook's own records; those of the sheets come after it and are
    // left to ReadCells.
    for (size_t i = 1; i < records.size() && records[i].type != kEof; ++i) {
        const std::string_view d = records[i].data;
        switch (records[i].type) {
        case 0x002F: // FILEPASS
            throw ImportError("The workbook " + path + " is protected with a password; save it without one.");
        case 0x0085: { // BOUNDSHEET
            // Bytes 0 to 3 give the offset, byte 5 the sheet's type (0 for a worksheet) and byte 6
            // the length of its name in characters.
            Sheet sheet{"", Get32(d, 0), d.size() > 5 && d[5] == 0};
            const unsigned count = static_cast<unsigned char>(d.size() > 6 ? d[6] : 0);
            if (g.biff8) {
                // substr throws std::out_of_range for a start past the end, which ReadXlsRows does
                // not catch. The min turns a short record into an empty text instead, and Byte
                // reports that as damage.
                Continued text({d.substr(std::min<size_t>(7, d.size()))});
                sheet.name = text.Text(count);
            } else {
                if (7 + count > d.size())
                    Damaged("a sheet name runs past its record");
                sheet.name = Narrow(d.substr(7, count));
            }
            g.sheets.push_back(std::move(sheet));
            break;
        }
        case 0x0017: // EXTERNSHEET
            if (g.biff8) {
                const unsigned count = Get16(d, 0);
                // An entry takes six bytes after the count, and its first sheet is the word at
                // byte 2 of it: for k = 1 that is 2 + 6 + 2 = 10.
                for (unsigned k = 0; k < count; ++k)
                    g.externSheets.push_back(Get16(d, 2 + 6 * k + 2));
            }
            break;
        case 0x0018: // NAME: only the names a user gave (not built-in ones such as the print area)
            // Fourteen fixed bytes and the name's flag byte make 15, so the fixed offsets read
            // below lie inside the record.
            if (g.biff8 && d.size() >= 15 && !(Get16(d, 0) & 0x0020)) {
                Name name;
                const unsigned chars = static_cast<unsigned char>(d[3]);
                const unsigned formulaBytes = Get16(d, 4);
                name.sheetScope = Get16(d, 8);
                const bool wide = d[14] & 1;
                // Five wide characters take 10 bytes, so the formula then starts at 15 + 10 = 25.
                const size_t nameBytes = chars * (wide ? 2u : 1u);
                if (15 + nameBytes + formulaBytes > d.size())
                    Damaged("a defined name runs past its record");
                // Begins at the flag byte, which Text reads itself.
                Continued text({d.substr(14, 1 + nameBytes)});
                name.name = text.Text(chars);
                name.formula = d.substr(15 + nameBytes, formulaBytes);
                g.names.push_back(std::move(name));
            }
            break;
        case 0x00FC: { // SST, with its CONTINUE records
            std::vector<std::string_view> parts{d};
            // i stays where it is; the outer loop meets these CONTINUE records again and passes
            // over them.
            for (size_t k = i + 1; k < records.size() && records[k].type == kContinue; ++k)
                parts.push_back(records[k].data);
            Continued sst(std::move(parts));
            // The first count is of uses in cells and is not needed; the second is of the distinct
            // texts stored here.
            sst.U32();
            const std::uint32_t unique = sst.U32();
            // Each text takes at least three bytes: a count that the file cannot hold is damage.
            if (unique > stream.size() / 3)
                Damaged("its shared texts are more than the file can hold");
            g.strings.reserve(unique);
            for (std::uint32_t k = 0; k < unique; ++k)
                g.strings.push_back(sst.Text(sst.U16()));
            break;
        }
        default:
            break;
        }
    }
    return g;
}

// Resolves a name whose formula starts with a reference to cells of a sheet; other formulas give
// false, which the user sees as a name that is not a range. The sheet is found in two steps: the
// formula's entry number leads into externSheets, and the value there into sheets.
bool NameArea(const Globals& g, const Name& name, std::string& sheet, CellArea& area) {
    const std::string_view f = name.formula;
    auto u16 = [&](size_t at) { return static_cast<int>(Get16(f, at)); };
    if (f.empty())
        return false;
    // The bits above 0x1F tell the operand's class, which does not matter here: 0x3B, 0x5B and
    // 0x7B all give 0x1B.
    const int ptg = f[0] & 0x1F;
    int externIndex = -1;
    if (ptg == 0x1B && f.size() >= 11) { // a 3-D area
        externIndex = u16(1);
        // Both rows are stored before both columns, hence the offsets 3, 7, 5, 9. The high bits of
        // a column word mark relative references, so 0xC003 is column 3.
        area = {u16(3), u16(7) & 0xFF, u16(5), u16(9) & 0xFF};
    } else if (ptg == 0x1A && f.size() >= 7) { // a 3-D cell
        externIndex = u16(1);
        area = {u16(3), u16(5) & 0xFF, u16(3), u16(5) & 0xFF};
    } else {
        return false;
    }
    // A reversed area has to stop here: columns 5 to 3 would make a width of -1, which passes the
    // limit in SheetRows and turns into a huge size in GridRows.
    if (area.lastRow < area.firstRow || area.lastColumn < area.firstColumn ||
        static_cast<size_t>(externIndex) >= g.externSheets.size())
        return false;
    const int index = g.externSheets[static_cast<size_t>(externIndex)];
    // Entries that name no sheet of this workbook hold an index beyond the list.
    if (index < 0 || static_cast<size_t>(index) >= g.sheets.size())
        return false;
    sheet = g.sheets[static_cast<size_t>(index)].name;
    return true;
}

// An RK number: 30 bits of an integer or of the high part of a double, possibly divided by 100.
double RkValue(std::uint32_t rk) {
    double value;
    if (rk & 0x02) {
        // The shift drops the two flag bits and keeps the sign. For 123.45 the number 12345 is
        // stored with both flags set: 12345 * 4 + 3 = 49383, which gives 12345 and then 12345 /
        // 100.
        value = static_cast<double>(static_cast<std::int32_t>(rk) >> 2);
    } else {
        // The 30 bits are the top of a double whose other bits are zero: 0x3FF00000 gives 1.0, and
        // 0x3FF00001 gives 0.01.
        const std::uint64_t bits = static_cast<std::uint64_t>(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&value, &bits, 8);
    }
    return rk & 0x01 ? value / 100 : value;
}

// Starts after the sheet's BOF and stops at its EOF. The cell records read here begin with the row
// at byte 0 and the column at byte 2, and all but MULRK have their content from byte 6 on. Records
// of other types are passed over.
void ReadCells(const std::vector<Record>& records, size_t first, const Globals& g, SheetCells& cells) {
    int formulaRow = -1, formulaColumn = -1; // a formula whose text result follows in a STRING record
    for (size_t i = first + 1; i < records.size() && records[i].type != kEof; ++i) {
        const std::string_view d = records[i].data;
        const std::uint16_t type = records[i].type;
        if (type == kBof)
            Damaged("a sheet holds another one");
        if (type != 0x0207)
            formulaRow = -1;
        switch (type) {
        case 0x0203: // NUMBER
            cells.Add(Get16(d, 0), Get16(d, 2), Variant(GetDouble(d, 6)));
            break;
        case 0x027E: // RK
            cells.Add(Get16(d, 0), Get16(d, 2), Variant(RkValue(Get32(d, 6))));
            break;
        case 0x00BD: { // MULRK
            const int row = Get16(d, 0);
            const int column = Get16(d, 2);
            // Each number takes six bytes, a format index and an RK value, and the record ends
            // with two bytes for the last column. The + 2 keeps those from being read as a number:
            // with three numbers the record has 24 bytes, and at takes the values 4, 10 and 16.
            for (size_t at = 4, k = 0; at + 6 + 2 <= d.size(); at += 6, ++k)
                cells.Add(row, column + static_cast<int>(k), Variant(RkValue(Get32(d, at + 2))));
            break;
        }
        case 0x00FD: { // LABELSST
            const std::uint32_t index = Get32(d, 6);
            if (index >= g.strings.size())
                Damaged("a cell refers to a text the workbook does not hold");
            cells.Add(Get16(d, 0), Get16(d, 2), Variant(g.strings[index]));
            break;
        }
        case 0x0204:   // LABEL
        case 0x00D6: { // RSTRING
            const unsigned count = Get16(d, 6);
            if (g.biff8) {
                Continued text({d.substr(std::min<size_t>(8, d.size()))});
                cells.Add(Get16(d, 0), Get16(d, 2), Variant(text.Text(count)));
            } else {
                if (8 + count > d.size())
                    Damaged("a text runs past the end of its record");
                cells.Add(Get16(d, 0), Get16(d, 2), Variant(Narrow(d.substr(8, count))));
            }
            break;
        }
        case 0x0006: { // FORMULA: its last value
            const int row = Get16(d, 0), column = Get16(d, 2);
            // The result fills bytes 6 to 13. A last word of 0xFFFF means it is no number; byte 6
            // then tells its kind, 0 for a text and 1 for a boolean held in byte 8. Other kinds,
            // such as errors, add no cell. Reading the word at 12 first also proves the record
            // long enough for d[6] and d[8].
            if (Get16(d, 12) != 0xFFFF) {
                cells.Add(row, column, Variant(GetDouble(d, 6)));
            } else if (d[6] == 0) {
                formulaRow = row;
                formulaColumn = column;
            } else if (d[6] == 1) {
                cells.Add(row, column, Variant(d[8] ? 1.0 : 0.0));
            }
            break;
        }
        case 0x0207: // STRING: the text a formula gave
            if (formulaRow >= 0) {
                const unsigned count = Get16(d, 0);
                if (g.biff8) {
                    Continued text({d.substr(2)});
                    cells.Add(formulaRow, formulaColumn, Variant(text.Text(count)));
                } else if (2 + count <= d.size()) {
                    cells.Add(formulaRow, formulaColumn, Variant(Narrow(d.substr(2, count))));
                }
                formulaRow = -1;
            }
            break;
        case 0x0205: // BOOLERR: a boolean, or an error that holds nothing to import
            // Byte 7 tells an error from a boolean and byte 6 holds the value: the bytes 01 00 add
            // 1.0, while 07 01 add nothing.
            if (Get16(d, 6) >> 8 == 0)
                cells.Add(Get16(d, 0), Get16(d, 2), Variant(d[6] ? 1.0 : 0.0));
            break;
        default:
            break;
        }
    }
}

} // namespace

std::unique_ptr<RowSource> ReadXlsRows(const std::string& path, std::string bytes,
                                       const WorkbookSource& source, const WorkbookLimits& limits) try {
    // BIFF8 workbooks name their stream "Workbook" and BIFF5 ones "Book"; a file holding both is
    // read from the newer one.
    std::optional<std::string> stream = ReadCompoundStream(bytes, "Workbook");
    if (!stream)
        stream = ReadCompoundStream(bytes, "Book");
    if (!stream)
        throw ImportError("The file " + path + " holds no workbook.");
    const std::vector<Record> records = ReadRecords(*stream);
    const Globals globals = ReadGlobals(records, *stream, path);

    const SourcePlace place = PlaceOf(path, source, [&](std::string& sheet, CellArea& area) {
        const Name* found = nullptr;
        // The same name may exist for the whole workbook and for single sheets. The first match is
        // taken, but a workbook-wide one replaces it: scopes 2, 3, 0 end with 0, and scopes 2, 3
        // with 2.
        for (const Name& n : globals.names)
            if (SameName(n.name, source.text) && (!found || n.sheetScope == 0))
                found = &n;
        if (!found)
            return NameLookup::NotFound;
        return NameArea(globals, *found, sheet, area) ? NameLookup::Found : NameLookup::NotARange;
    });
    const Sheet* sheet = nullptr;
    // Takes the first match in workbook order, passing over sheets of other types such as charts;
    // an empty sheet name matches the first worksheet.
    for (const Sheet& s : globals.sheets)
        if (!sheet && s.worksheet && (place.sheet.empty() || SameName(s.name, place.sheet)))
            sheet = &s;
    if (!sheet)
        throw ImportError("The workbook " + path + " has no worksheet " +
                          (place.sheet.empty() ? std::string("at all") : place.sheet) + ".");
    // The sheet's records start at the offset its entry gives.
    size_t first = records.size();
    // Adds up record sizes to recover each one's place in the stream, four bytes of header plus
    // the data. An offset that points into the middle of a record, or at one that is not a BOF,
    // matches nothing and counts as damage.
    for (size_t i = 0, offset = 0; i < records.size(); offset += 4 + records[i].data.size(), ++i)
        if (offset == sheet->offset && records[i].type == kBof)
            first = i;
    if (first == records.size())
        Damaged("the sheet " + sheet->name + " is not where the workbook says");
    SheetCells cells;
    ReadCells(records, first, globals, cells);
    return cells.Rows(place.hasArea ? &place.area : nullptr, limits, place.what);
} catch (const DamagedFile& e) {
    throw ImportError("The workbook " + path + " is damaged: " + e.what() + ".");
}

} // namespace kalvera
