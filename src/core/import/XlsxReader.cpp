#include "import/WorkbookFormats.h"
#include "import/WorkbookGrid.h"

#include <pugixml.hpp>
#include <zip.h>

#include <charconv>
#include <cstring>
#include <memory>

namespace kalvera {

namespace {

// Element and attribute names without their namespace prefix: producers differ in the prefixes they use.
std::string_view Local(const char* name) {
    const char* colon = std::strrchr(name, ':');
    return colon ? colon + 1 : name;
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

// The text of a shared or inline string: its "t", or the "t" of each of its runs; phonetic runs are left
// out. Only these two levels are read, so that deeply nested elements cost no stack.
void AppendText(pugi::xml_node node, std::string& text) {
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element)
            continue;
        const std::string_view name = Local(c.name());
        if (name == "t")
            text += c.text().get();
        else if (name == "r")
            ForChildren(c, "t", [&](pugi::xml_node t) { text += t.text().get(); });
    }
}

class Package {
public:
    Package(const std::string& path, const std::string& bytes, const WorkbookLimits& limits)
        : path_(path), limits_(limits) {
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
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

    bool Has(const std::string& name) const { return zip_name_locate(zip_, name.c_str(), 0) >= 0; }

    // An unpacked part, read no further than the limit: the sizes a zip declares are not trusted.
    std::string Read(const std::string& name) const {
        const zip_int64_t index = zip_name_locate(zip_, name.c_str(), 0);
        if (index < 0)
            throw ImportError("The workbook " + path_ + " has no part " + name + ": it is damaged.");
        zip_file_t* file = zip_fopen_index(zip_, static_cast<zip_uint64_t>(index), 0);
        if (!file)
            throw ImportError("The workbook " + path_ + " cannot be unpacked (" + zip_strerror(zip_) + ").");
        std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> closer(file, zip_fclose);
        std::string data;
        char buffer[1 << 16];
        for (;;) {
            const zip_int64_t n = zip_fread(file, buffer, sizeof buffer);
            if (n < 0)
                throw ImportError("The workbook " + path_ + " is damaged: " + name + " cannot be unpacked (" +
                                  zip_file_strerror(file) + ").");
            if (n == 0)
                break;
            data.append(buffer, static_cast<size_t>(n));
            if (data.size() > limits_.maxPartBytes)
                throw ImportError("The workbook " + path_ + " unpacks to more than " +
                                  std::to_string(limits_.maxPartBytes >> 20) + " MB in " + name +
                                  "; it is damaged or too large to import.");
        }
        return data;
    }

    void Parse(const std::string& name, std::string& data, pugi::xml_document& doc) const {
        data = Read(name);
        const pugi::xml_parse_result result =
            doc.load_buffer_inplace(data.data(), data.size(), pugi::parse_default | pugi::parse_ws_pcdata);
        if (!result)
            throw ImportError("The workbook " + path_ + " is damaged: " + name + " is not readable XML (" +
                              result.description() + ").");
    }

private:
    std::string path_;
    const WorkbookLimits& limits_;
    zip_t* zip_ = nullptr;
};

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

Variant NumberOrText(const char* text) {
    const char* end = text + std::strlen(text);
    double value = 0;
    const auto [stop, ec] = std::from_chars(text, end, value);
    if (ec == std::errc() && stop == end && stop != text)
        return Variant(value);
    return Variant(std::string(text));
}

// Column and row of a reference such as "C7"; false when the text is not one.
bool CellPosition(const char* ref, int& row, int& column) {
    CellArea area;
    if (!ParseCellArea(ref, area) || area.firstRow != area.lastRow || area.firstColumn != area.lastColumn)
        return false;
    row = area.firstRow;
    column = area.firstColumn;
    return true;
}

} // namespace

std::unique_ptr<RowSource> ReadXlsxRows(const std::string& path, const std::string& bytes,
                                        const WorkbookSource& source, const WorkbookLimits& limits) {
    Package package(path, bytes, limits);

    std::string workbookPart = "xl/workbook.xml";
    for (const Relationship& r : ReadRels(package, ""))
        if (EndsWith(r.type, "/officeDocument"))
            workbookPart = r.target;
    std::string workbookData;
    pugi::xml_document workbook;
    package.Parse(workbookPart, workbookData, workbook);
    const pugi::xml_node root = Child(workbook, "workbook");

    struct Sheet {
        std::string name, part;
    };
    std::vector<Sheet> sheets;
    std::string sharedStringsPart;
    const std::vector<Relationship> rels = ReadRels(package, workbookPart);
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

    std::vector<std::string> sharedStrings;
    if (!sharedStringsPart.empty() && package.Has(sharedStringsPart)) {
        std::string data;
        pugi::xml_document doc;
        package.Parse(sharedStringsPart, data, doc);
        ForChildren(Child(doc, "sst"), "si", [&](pugi::xml_node si) {
            std::string text;
            AppendText(si, text);
            sharedStrings.push_back(std::move(text));
        });
    }

    std::string sheetData;
    pugi::xml_document sheetDoc;
    package.Parse(sheet->part, sheetData, sheetDoc);
    SheetCells cells;
    int rowIndex = -1;
    ForChildren(Child(Child(sheetDoc, "worksheet"), "sheetData"), "row", [&](pugi::xml_node row) {
        const int r = row.attribute("r").as_int(0);
        rowIndex = r >= 1 && r <= 1048576 ? r - 1 : rowIndex + 1;
        int columnIndex = -1;
        ForChildren(row, "c", [&](pugi::xml_node c) {
            int cellRow = rowIndex, cellColumn = columnIndex + 1;
            if (const pugi::xml_attribute ref = c.attribute("r"))
                if (!CellPosition(ref.value(), cellRow, cellColumn))
                    throw ImportError("The workbook " + path + " is damaged: a cell of " + sheet->name +
                                      " has the reference " + ref.value() + ".");
            columnIndex = cellColumn;
            const std::string_view type = c.attribute("t").value();
            const pugi::xml_node v = Child(c, "v");
            Variant value;
            if (type == "inlineStr") {
                std::string text;
                AppendText(Child(c, "is"), text);
                value = Variant(std::move(text));
            } else if (!v) {
                // an empty cell (only formatted)
            } else if (type == "s") {
                const long index = v.text().as_llong(-1);
                if (index < 0 || static_cast<size_t>(index) >= sharedStrings.size())
                    throw ImportError("The workbook " + path + " is damaged: a cell of " + sheet->name +
                                      " refers to a text it does not hold.");
                value = Variant(sharedStrings[static_cast<size_t>(index)]);
            } else if (type == "str" || type == "d") {
                value = Variant(std::string(v.text().get()));
            } else if (type == "b") {
                value = Variant(v.text().as_int() != 0 ? 1.0 : 0.0);
            } else if (type == "e") {
                // an error value (#N/A, #DIV/0!) holds nothing to import
            } else {
                value = NumberOrText(v.text().get());
            }
            cells.Add(cellRow, cellColumn, std::move(value));
        });
    });
    return cells.Rows(place.hasArea ? &place.area : nullptr, limits, place.what);
}

} // namespace kalvera
