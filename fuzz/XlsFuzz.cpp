// Feeds arbitrary bytes to the .xls reader: the compound-file container, the workbook stream's records,
// the shared texts and the defined names.
#include "import/WorkbookFormats.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kalvera;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const WorkbookSource sources[] = {{WorkbookSource::Kind::Worksheet, "Blasts"},
                                      {WorkbookSource::Kind::NamedRange, "LabBlasts"},
                                      {WorkbookSource::Kind::CellRange, "A1:J20"}};
    for (const WorkbookSource& source : sources) {
        try {
            std::unique_ptr<RowSource> rows = ReadXlsRows("fuzz.xls", bytes, source, WorkbookLimits{});
            std::vector<Variant> values;
            while (rows->Next(values))
                if (values.size() != rows->Columns().size())
                    std::abort();
        } catch (const ImportError&) {
        }
    }
    return 0;
}
