// Feeds arbitrary bytes to the .xlsx reader as a workbook, asking for each kind of data source, and
// reads each a second time in pieces of a few bytes: the rows, or the refusal, must be the same.
#include "import/WorkbookFormats.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kalvera;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    WorkbookLimits limits;
    limits.maxPartBytes = 8u << 20; // keeps a run fast; the limit itself is what is tested
    const WorkbookSource sources[] = {{WorkbookSource::Kind::Worksheet, "Blasts"},
                                      {WorkbookSource::Kind::NamedRange, "LabBlasts"},
                                      {WorkbookSource::Kind::CellRange, "[Blasts$]A1:J20"}};
    auto read = [&](const WorkbookSource& source, std::size_t piece) {
        limits.readChunkBytes = piece;
        std::vector<std::vector<Variant>> all;
        try {
            std::unique_ptr<RowSource> rows = ReadXlsxRows("fuzz.xlsx", bytes, source, limits);
            std::vector<Variant> values;
            while (rows->Next(values)) {
                if (values.size() != rows->Columns().size())
                    std::abort();
                all.push_back(values);
            }
            all.emplace_back(rows->Columns().begin(), rows->Columns().end());
        } catch (const ImportError& e) {
            all.push_back({Variant(e.what())});
        }
        return all;
    };
    for (const WorkbookSource& source : sources)
        if (read(source, 64u << 10) != read(source, 5))
            std::abort();
    return 0;
}
