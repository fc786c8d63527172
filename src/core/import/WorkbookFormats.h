#pragma once

#include "import/Workbook.h"

#include <string>
#include <string_view>

namespace kalvera {

// One workbook file format: how to know its files and how to read a data source out of one. The bytes
// are the whole file, already read (and bounded by the limits), handed over for rows that are read as
// they are asked for; the path is for messages and for readers that open the file themselves.
struct WorkbookFormat {
    const char* name;
    bool (*supportsFile)(std::string_view bytes);
    std::unique_ptr<RowSource> (*read)(const std::string& path, std::string bytes,
                                       const WorkbookSource& source, const WorkbookLimits& limits);
};

// .xlsx: a zip of XML parts.
std::unique_ptr<RowSource> ReadXlsxRows(const std::string& path, std::string bytes,
                                        const WorkbookSource& source, const WorkbookLimits& limits);
// .xls: a compound file holding a BIFF workbook stream.
std::unique_ptr<RowSource> ReadXlsRows(const std::string& path, std::string bytes,
                                       const WorkbookSource& source, const WorkbookLimits& limits);

} // namespace kalvera
