// Feeds arbitrary bytes to the .xls reader: the compound-file reader and the workbook-stream scan of our
// own, then FreeXL (which reads from a file, so the bytes go to one first).
#include "import/WorkbookFormats.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

// FreeXL keeps memory on some damaged files (a few hundred bytes each, inside the library).
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfreexl";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kalvera;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::string name = (std::filesystem::temp_directory_path() / "kalvera-fuzz-xls-XXXXXX").string();
    char* path = name.data();
    const int fd = mkstemp(path);
    if (fd < 0)
        return 0;
    const bool written = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    close(fd);
    WorkbookLimits limits;
    limits.maxCells = 1u << 20;
    const WorkbookSource sources[] = {{WorkbookSource::Kind::Worksheet, "Blasts"},
                                      {WorkbookSource::Kind::NamedRange, "LabBlasts"}};
    for (const WorkbookSource& source : sources) {
        if (!written)
            break;
        try {
            std::unique_ptr<RowSource> rows = ReadXlsRows(path, bytes, source, limits);
            std::vector<Variant> values;
            while (rows->Next(values))
                if (values.size() != rows->Columns().size())
                    std::abort();
        } catch (const ImportError&) {
        }
    }
    std::remove(path);
    return 0;
}
