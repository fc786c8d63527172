#include "import/WorkbookFormats.h"
#include "import/WorkbookGrid.h"
#include "import/XmlPull.h"

#include <pugixml.hpp>
#include <zip.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>

namespace kalvera {

namespace {

// Element and attribute names without their namespace prefix: producers differ in the prefixes they use.
std::string_view Local(std::string_view name) {
    const size_t colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

pugi::xml_node Child(pugi::xml_node node, std::string_view local) {
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && Local(c.name()) == local)
            return c;
    return {};
}

template <typename F> void ForChildren(pugi::xml_node node, std::string_view local, F&& f) {
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && Local(c.name()) == local)
            f(c);
}

pugi::xml_attribute Attribute(pugi::xml_node node, std::string_view local) {
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
        if (Local(a.name()) == local)
            return a;
    return {};
}

// The zip of an .xlsx, over the file's bytes, which it keeps.
class Package {
public:
    Package(const std::string& path, std::string bytes, const WorkbookLimits& limits)
        : path_(path), limits_(limits), bytes_(std::move(bytes)) {
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* source = zip_source_buffer_create(bytes_.data(), bytes_.size(), 0, &error);
        if (source)
            zip_ = zip_open_from_source(source, ZIP_RDONLY, &error);
        if (!zip_) {
            if (source)
                zip_source_free(source);
            const std::string reason = zip_error_strerror(&error);
            zip_error_fini(&error);
            throw ImportError("The workbook " + path + " is damaged or not an .xlsx file (" + reason + ").");
        }
        zip_error_fini(&error);
    }
    ~Package() { zip_discard(zip_); }
    Package(const Package&) = delete;
    Package& operator=(const Package&) = delete;

    const std::string& Path() const { return path_; }
    const WorkbookLimits& Limits() const { return limits_; }
    zip_t* Zip() const { return zip_; }
    bool Has(const std::string& name) const { return zip_name_locate(zip_, name.c_str(), 0) >= 0; }

    std::string Read(const std::string& name) const;

    void Parse(const std::string& name, std::string& data, pugi::xml_document& doc) const {
        data = Read(name);
        const pugi::xml_parse_result result =
            doc.load_buffer_inplace(data.data(), data.size(), pugi::parse_default | pugi::parse_ws_pcdata);
        if (!result)
            throw ImportError(NotXml(name, result.description()));
    }

    std::string TooLarge(const std::string& name) const {
        return "The workbook " + path_ + " unpacks to more than " +
               std::to_string(limits_.maxPartBytes >> 20) + " MB in " + name +
               "; it is damaged or too large to import.";
    }
    std::string NotXml(const std::string& name, const std::string& why) const {
        return "The workbook " + path_ + " is damaged: " + name + " is not readable XML (" + why + ").";
    }

private:
    std::string path_;
    WorkbookLimits limits_;
    std::string bytes_;
    zip_t* zip_ = nullptr;
};

// One part as it is unpacked, no further than the limit: the sizes a zip declares are not trusted.
class PartReader {
public:
    PartReader(const Package& package, const std::string& name) : package_(package), name_(name) {
        const zip_int64_t index = zip_name_locate(package.Zip(), name.c_str(), 0);
        if (index < 0)
            throw ImportError("The workbook " + package.Path() + " has no part " + name + ": it is damaged.");
        file_ = zip_fopen_index(package.Zip(), static_cast<zip_uint64_t>(index), 0);
        if (!file_)
            throw ImportError("The workbook " + package.Path() + " cannot be unpacked (" +
                              zip_strerror(package.Zip()) + ").");
    }
    ~PartReader() { zip_fclose(file_); }
    PartReader(const PartReader&) = delete;
    PartReader& operator=(const PartReader&) = delete;

    const std::string& Name() const { return name_; }

    // Up to size bytes of the part; 0 at its end.
    std::size_t Read(char* buffer, std::size_t size) {
        if (ended_)
            return 0;
        const zip_int64_t n = zip_fread(file_, buffer, size);
        if (n < 0)
            throw ImportError("The workbook " + package_.Path() + " is damaged: " + name_ +
                              " cannot be unpacked (" + zip_file_strerror(file_) + ").");
        if (n == 0)
            ended_ = true;
        read_ += static_cast<std::size_t>(n);
        const std::size_t limit = package_.Limits().maxPartBytes;
        if (read_ > limit)
            throw ImportError(package_.TooLarge(name_));
        return static_cast<std::size_t>(n);
    }

    // Unpacks the rest, so that a part too large or damaged is told as such before what its text holds,
    // as when a part is read whole before it is parsed.
    void Drain() {
        char buffer[1 << 14];
        while (Read(buffer, sizeof buffer) > 0) {
        }
    }

private:
    const Package& package_;
    std::string name_;
    zip_file_t* file_ = nullptr;
    std::size_t read_ = 0;
    bool ended_ = false;
};

std::string Package::Read(const std::string& name) const {
    PartReader part(*this, name);
    std::string data;
    char buffer[1 << 16];
    while (const std::size_t n = part.Read(buffer, sizeof buffer))
        data.append(buffer, n);
    return data;
}

// The events of a part's XML as it is unpacked; a fault of the XML is told as the part's, after the
// part's own faults.
class PartXml {
public:
    PartXml(const Package& package, const std::string& name)
        : package_(package), part_(package, name),
          xml_([this](char* buffer, std::size_t size) { return part_.Read(buffer, size); },
               package.Limits().readChunkBytes) {}

    XmlPull::Event Next() {
        try {
            const XmlPull::Event event = xml_.Next();
            if (event == XmlPull::Event::Done)
                part_.Drain(); // what follows a NUL byte is no longer XML, but still part of the part
            return event;
        } catch (const XmlSyntaxError& e) {
            part_.Drain();
            throw ImportError(package_.NotXml(part_.Name(), e.what()));
        }
    }
    const XmlPull& Xml() const { return xml_; }

private:
    const Package& package_;
    PartReader part_;
    XmlPull xml_;
};

// A text as its parser's strings hold it: up to its first NUL character.
std::string_view CString(std::string_view text) {
    return text.substr(0, std::min(text.find('\0'), text.size()));
}

// An integer as the document parser reads an attribute or text: leading blanks, a sign, decimal or "0x"
// hexadecimal digits up to the first other character; beyond the range it saturates.
long long IntegerOf(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'))
        ++i;
    const bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        ++i;
    const bool hex = i + 1 < text.size() && text[i] == '0' && (text[i + 1] | ' ') == 'x';
    if (hex)
        i += 2;
    unsigned long long value = 0;
    bool overflow = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (hex && (c | ' ') >= 'a' && (c | ' ') <= 'f')
            digit = static_cast<unsigned>((c | ' ') - 'a' + 10);
        else
            break;
        const unsigned base = hex ? 16 : 10;
        if (value > (ULLONG_MAX - digit) / base)
            overflow = true;
        else
            value = value * base + digit;
    }
    if (negative)
        return overflow || value > static_cast<unsigned long long>(LLONG_MAX) + 1
                   ? LLONG_MIN
                   : static_cast<long long>(0 - value);
    return overflow || value > static_cast<unsigned long long>(LLONG_MAX) ? LLONG_MAX
                                                                          : static_cast<long long>(value);
}

// The shared strings of a workbook, in one buffer.
class StringTable {
public:
    // False when the table cannot take the text (beyond 4 GiB, which only a part limit that large allows).
    bool Add(std::string_view text) {
        if (text.size() > UINT32_MAX - text_.size())
            return false;
        text_ += text;
        ends_.push_back(static_cast<std::uint32_t>(text_.size()));
        return true;
    }
    std::size_t Count() const { return ends_.size(); }
    std::string_view At(std::size_t i) const {
        const std::size_t begin = i == 0 ? 0 : ends_[i - 1];
        return std::string_view(text_).substr(begin, ends_[i] - begin);
    }
    void Shrink() {
        text_.shrink_to_fit();
        ends_.shrink_to_fit();
    }

private:
    std::string text_;
    std::vector<std::uint32_t> ends_;
};

// Collects the text of a shared or inline string as it streams by: the first text of each "t" directly
// in it and in each of its runs "r"; phonetic runs are left out. Depths are those of the string element.
class StringText {
public:
    void Clear() {
        text_.clear();
        depth_ = 0;
        inRun_ = false;
    }
    // An element starting at depth (the string element's children at stringDepth + 1).
    void Start(const XmlPull& xml, std::size_t stringDepth) {
        const std::size_t d = xml.Depth() - stringDepth;
        const std::string_view name = Local(xml.Name());
        if ((d == 1 && name == "t") || (d == 2 && inRun_ && name == "t")) {
            depth_ = xml.Depth();
            nodes_ = 0;
            piece_.clear();
        } else if (d == 1 && name == "r") {
            inRun_ = true;
        }
    }
    void End(const XmlPull& xml, std::size_t stringDepth) {
        if (depth_ != 0 && xml.Depth() == depth_) {
            text_ += CString(piece_);
            depth_ = 0;
        } else if (xml.Depth() == stringDepth + 1) {
            inRun_ = false;
        }
    }
    void Text(const XmlPull& xml) {
        if (depth_ == 0 || xml.Depth() != depth_)
            return;
        if (xml.TextStartsNode())
            ++nodes_;
        if (nodes_ == 1)
            piece_ += xml.Text();
    }
    const std::string& Whole() const { return text_; }

private:
    std::string text_, piece_;
    std::size_t depth_ = 0; // of the "t" being read, 0 for none
    int nodes_ = 0;
    bool inRun_ = false;
};

StringTable ReadSharedStrings(const Package& package, const std::string& part) {
    // The table holds no more than the part's text, which the part limit bounds, and an offset for each
    // string, which takes at least five bytes ("<si/>") of the part.
    StringTable table;
    PartXml xml(package, part);
    bool inTable = false, seenTable = false, inString = false;
    StringText text;
    for (XmlPull::Event e; (e = xml.Next()) != XmlPull::Event::Done;) {
        const XmlPull& x = xml.Xml();
        const std::size_t d = x.Depth();
        if (e == XmlPull::Event::Start) {
            if (d == 1 && !seenTable && Local(x.Name()) == "sst") {
                inTable = seenTable = true;
            } else if (d == 2 && inTable && Local(x.Name()) == "si") {
                inString = true;
                text.Clear();
            } else if (inString) {
                text.Start(x, 2);
            }
        } else if (e == XmlPull::Event::End) {
            if (d == 1) {
                inTable = false;
            } else if (d == 2 && inString) {
                if (!table.Add(text.Whole()))
                    throw ImportError(package.TooLarge(part));
                inString = false;
            } else if (inString) {
                text.End(x, 2);
            }
        } else if (inString) {
            text.Text(x);
        }
    }
    table.Shrink();
    return table;
}

// A part named by a relationship, relative to the part that holds it.
std::string Resolve(const std::string& base, std::string target) {
    if (!target.empty() && target.front() == '/')
        return target.substr(1);
    std::string dir = base.substr(0, base.rfind('/') + 1);
    while (target.rfind("../", 0) == 0) {
        target = target.substr(3);
        dir = dir.empty() ? dir : dir.substr(0, dir.rfind('/', dir.size() - 2) + 1);
    }
    return dir + target;
}

std::string RelsOf(const std::string& part) {
    const size_t slash = part.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : part.substr(0, slash + 1);
    return dir + "_rels/" + part.substr(slash == std::string::npos ? 0 : slash + 1) + ".rels";
}

struct Relationship {
    std::string id, type, target;
};

std::vector<Relationship> ReadRels(const Package& package, const std::string& part) {
    std::vector<Relationship> rels;
    const std::string name = RelsOf(part);
    if (!package.Has(name))
        return rels;
    std::string data;
    pugi::xml_document doc;
    package.Parse(name, data, doc);
    ForChildren(Child(doc, "Relationships"), "Relationship", [&](pugi::xml_node r) {
        rels.push_back({r.attribute("Id").value(), r.attribute("Type").value(),
                        Resolve(part, r.attribute("Target").value())});
    });
    return rels;
}

bool EndsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

Variant NumberOrText(std::string_view text) {
    double value = 0;
    const auto [stop, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec == std::errc() && stop == text.data() + text.size() && !text.empty())
        return Variant(value);
    return Variant(std::string(text));
}

// Column and row of a reference such as "C7"; false when the text is not one.
bool CellPosition(std::string_view ref, int& row, int& column) {
    CellArea area;
    if (!ParseCellArea(ref, area) || area.firstRow != area.lastRow || area.firstColumn != area.lastColumn)
        return false;
    row = area.firstRow;
    column = area.firstColumn;
    return true;
}

struct Sheet {
    std::string name, part;
};

// The cells of a worksheet that hold values, in the order the part gives them, read as the part is
// unpacked. A damaged cell is told at the end of the part, after the faults of its XML, which a reader of
// the whole part would find first.
class SheetReader {
public:
    // Without values, each cell that holds one is given as 0: enough to learn where the cells lie.
    SheetReader(const Package& package, const Sheet& sheet, const StringTable& strings, bool values)
        : package_(package), sheet_(sheet), strings_(strings), values_(values), xml_(package, sheet.part) {}

    bool Next(int& row, int& column, Variant& value) {
        for (;;) {
            const XmlPull::Event e = xml_.Next();
            const XmlPull& x = xml_.Xml();
            const std::size_t d = x.Depth();
            if (e == XmlPull::Event::Done) {
                if (!fault_.empty())
                    throw ImportError(fault_);
                return false;
            }
            if (e == XmlPull::Event::Text) {
                if (inValue_ && d == 5) {
                    if (x.TextStartsNode())
                        ++valueNodes_;
                    if (valueNodes_ == 1)
                        value_ += x.Text();
                } else if (inString_) {
                    text_.Text(x);
                }
                continue;
            }
            if (e == XmlPull::Event::End) {
                if (d == 4 && inCell_) {
                    inCell_ = false;
                    if (CellValue(value) && fault_.empty()) {
                        row = cellRow_;
                        column = cellColumn_;
                        return true;
                    }
                } else if (d == 5 && inCell_) {
                    inValue_ = false;
                    inString_ = false;
                } else if (inString_) {
                    text_.End(x, 5);
                } else if (d <= 3) {
                    inRow_ = d == 3 ? false : inRow_;
                    inData_ = d == 2 ? false : d < 2 ? false : inData_;
                    inSheet_ = d == 1 ? false : inSheet_;
                }
                continue;
            }
            const std::string_view name = Local(x.Name());
            if (d == 1) {
                if (!seenSheet_ && name == "worksheet")
                    inSheet_ = seenSheet_ = true;
            } else if (d == 2) {
                if (inSheet_ && !seenData_ && name == "sheetData")
                    inData_ = seenData_ = true;
            } else if (d == 3) {
                if (inData_ && name == "row")
                    StartRow(x);
            } else if (d == 4) {
                if (inRow_ && name == "c")
                    StartCell(x);
            } else if (d == 5) {
                if (inCell_ && name == "v" && !seenValue_) {
                    inValue_ = seenValue_ = true;
                    valueNodes_ = 0;
                } else if (inCell_ && name == "is" && !seenString_) {
                    inString_ = seenString_ = true;
                }
            } else if (inString_) {
                text_.Start(x, 5);
            }
        }
    }

private:
    void StartRow(const XmlPull& x) {
        inRow_ = true;
        const long long r = x.Attribute("r", attribute_) ? IntegerOf(CString(attribute_)) : 0;
        rowIndex_ = r >= 1 && r <= 1048576 ? static_cast<int>(r - 1) : rowIndex_ + 1;
        columnIndex_ = -1;
    }

    void StartCell(const XmlPull& x) {
        inCell_ = true;
        cellRow_ = rowIndex_;
        cellColumn_ = columnIndex_ + 1;
        if (x.Attribute("r", attribute_) && !CellPosition(CString(attribute_), cellRow_, cellColumn_))
            Fault("has the reference " + std::string(CString(attribute_)));
        columnIndex_ = cellColumn_;
        if (!x.Attribute("t", type_))
            type_.clear();
        type_ = std::string(CString(type_));
        value_.clear();
        text_.Clear();
        seenValue_ = seenString_ = inValue_ = inString_ = false;
        valueNodes_ = 0;
    }

    // The value of the cell just read; false when it holds none.
    bool CellValue(Variant& value) {
        const std::string_view v = CString(value_);
        const bool hasText = valueNodes_ > 0;
        if (type_ == "inlineStr") {
            value = values_ ? Variant(text_.Whole()) : Variant(0.0);
            return true;
        }
        if (!seenValue_ || type_ == "e") // only formatted, or an error value (#N/A, #DIV/0!)
            return false;
        if (!values_) {
            if (type_ == "s") {
                const long long index = hasText ? IntegerOf(v) : -1;
                if (index < 0 || static_cast<unsigned long long>(index) >= strings_.Count())
                    Fault("refers to a text it does not hold");
            }
            value = Variant(0.0);
            return true;
        }
        if (type_ == "s") {
            const long long index = hasText ? IntegerOf(v) : -1;
            if (index < 0 || static_cast<unsigned long long>(index) >= strings_.Count()) {
                Fault("refers to a text it does not hold");
                return false;
            }
            value = Variant(std::string(strings_.At(static_cast<std::size_t>(index))));
        } else if (type_ == "str" || type_ == "d") {
            value = Variant(std::string(v));
        } else if (type_ == "b") {
            value = Variant(IntegerOf(v) != 0 ? 1.0 : 0.0);
        } else {
            value = NumberOrText(v);
        }
        return true;
    }

    void Fault(const std::string& what) {
        if (fault_.empty())
            fault_ = "The workbook " + package_.Path() + " is damaged: a cell of " + sheet_.name + " " +
                     what + ".";
    }

    const Package& package_;
    const Sheet& sheet_;
    const StringTable& strings_;
    bool values_;
    PartXml xml_;
    bool seenSheet_ = false, inSheet_ = false, seenData_ = false, inData_ = false, inRow_ = false;
    bool inCell_ = false, seenValue_ = false, inValue_ = false, seenString_ = false, inString_ = false;
    int rowIndex_ = -1, columnIndex_ = -1, cellRow_ = 0, cellColumn_ = 0;
    int valueNodes_ = 0;
    std::string attribute_, type_, value_;
    StringText text_;
    std::string fault_;
};

// What a first reading of a worksheet learns: where its cells lie and whether they come row after row.
struct SheetScan {
    bool any = false, inOrder = true;
    CellArea used{INT_MAX, INT_MAX, -1, -1};
};

SheetScan ScanSheet(const Package& package, const Sheet& sheet, const StringTable& strings) {
    SheetScan scan;
    SheetReader reader(package, sheet, strings, false);
    int row = 0, column = 0;
    Variant value;
    while (reader.Next(row, column, value)) {
        if (scan.any && row < scan.used.lastRow)
            scan.inOrder = false;
        scan.any = true;
        scan.used.firstRow = std::min(scan.used.firstRow, row);
        scan.used.firstColumn = std::min(scan.used.firstColumn, column);
        scan.used.lastRow = std::max(scan.used.lastRow, row);
        scan.used.lastColumn = std::max(scan.used.lastColumn, column);
    }
    return scan;
}

// The cells of a worksheet read a second time, as its rows are asked for; it keeps the workbook open.
class StreamedSheet : public CellFeed {
public:
    StreamedSheet(std::unique_ptr<Package> package, StringTable strings, Sheet sheet)
        : package_(std::move(package)), strings_(std::move(strings)), sheet_(std::move(sheet)),
          reader_(*package_, sheet_, strings_, true) {}
    bool Next(int& row, int& column, Variant& value) override { return reader_.Next(row, column, value); }

private:
    std::unique_ptr<Package> package_;
    StringTable strings_;
    Sheet sheet_;
    SheetReader reader_;
};

} // namespace

std::unique_ptr<RowSource> ReadXlsxRows(const std::string& path, std::string bytes,
                                        const WorkbookSource& source, const WorkbookLimits& limits) {
    auto package = std::make_unique<Package>(path, std::move(bytes), limits);

    std::string workbookPart = "xl/workbook.xml";
    for (const Relationship& r : ReadRels(*package, ""))
        if (EndsWith(r.type, "/officeDocument"))
            workbookPart = r.target;
    std::string workbookData;
    pugi::xml_document workbook;
    package->Parse(workbookPart, workbookData, workbook);
    const pugi::xml_node root = Child(workbook, "workbook");

    std::vector<Sheet> sheets;
    std::string sharedStringsPart;
    const std::vector<Relationship> rels = ReadRels(*package, workbookPart);
    for (const Relationship& r : rels)
        if (EndsWith(r.type, "/sharedStrings"))
            sharedStringsPart = r.target;
    ForChildren(Child(root, "sheets"), "sheet", [&](pugi::xml_node s) {
        const std::string id = Attribute(s, "id").value();
        for (const Relationship& r : rels)
            if (r.id == id)
                sheets.push_back({s.attribute("name").value(), r.target});
    });

    const SourcePlace place = PlaceOf(path, source, [&](std::string& sheet, CellArea& area) {
        std::string reference;
        bool found = false;
        ForChildren(Child(root, "definedNames"), "definedName", [&](pugi::xml_node d) {
            // A workbook-wide name wins over one of the same name kept for a single sheet.
            if (SameName(d.attribute("name").value(), source.text) &&
                (!found || !d.attribute("localSheetId"))) {
                reference = d.text().get();
                found = true;
            }
        });
        if (!found)
            return NameLookup::NotFound;
        return ParseSheetRange(reference, sheet, area) && !sheet.empty() ? NameLookup::Found
                                                                         : NameLookup::NotARange;
    });
    const std::string& sheetName = place.sheet;
    const Sheet* sheet = nullptr;
    for (const Sheet& s : sheets)
        if (!sheet && (sheetName.empty() || SameName(s.name, sheetName)))
            sheet = &s;
    if (!sheet)
        throw ImportError("The workbook " + path + " has no worksheet " +
                          (sheetName.empty() ? std::string("at all") : sheetName) + ".");

    StringTable strings;
    if (!sharedStringsPart.empty() && package->Has(sharedStringsPart))
        strings = ReadSharedStrings(*package, sharedStringsPart);

    // A first reading finds every fault and where the cells lie, so that nothing is imported from a
    // damaged sheet; the rows are then read again as they are asked for. Cells that do not come row after
    // row are gathered and sorted instead.
    const SheetScan scan = ScanSheet(*package, *sheet, strings);
    const CellArea* area = place.hasArea ? &place.area : nullptr;
    const CellArea* used = scan.any ? &scan.used : nullptr;
    if (scan.inOrder)
        return SheetRows(std::make_unique<StreamedSheet>(std::move(package), std::move(strings), *sheet),
                         area, used, limits, place.what);
    SheetCells cells;
    SheetReader reader(*package, *sheet, strings, true);
    int row = 0, column = 0;
    Variant value;
    while (reader.Next(row, column, value))
        cells.Add(row, column, std::move(value));
    return cells.Rows(area, limits, place.what);
}

} // namespace kalvera
