// Feeds arbitrary bytes to the .xlsx reader as a workbook, asking for each kind of data source.
#include "import/WorkbookFormats.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kalvera;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    WorkbookLimits limits;
    limits.maxPartBytes = 8u << 20; // keeps a run fast; the limit itself is what is tested
    const WorkbookSource sources[] = {{WorkbookSource::Kind::Worksheet, "Blasts"},
                                      {WorkbookSource::Kind::NamedRange, "LabBlasts"},
                                      {WorkbookSource::Kind::CellRange, "[Blasts$]A1:J20"}};
    for (const WorkbookSource& source : sources) {
        try {
            std::unique_ptr<RowSource> rows = ReadXlsxRows("fuzz.xlsx", bytes, source, limits);
            std::vector<Variant> values;
            while (rows->Next(values))
                if (values.size() != rows->Columns().size())
                    std::abort();
        } catch (const ImportError&) {
        }
    }
    return 0;
}
