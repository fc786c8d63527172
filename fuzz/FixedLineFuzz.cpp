// Feeds arbitrary bytes to the fixed-column reader and the layout dialog's preview, as a text file of
// blasts read with the default layout. Every row must hold one value per column, of the column's type.
#include "database/Database.h"
#include "import/TextImport.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kalvera;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const IMPORTSPEC layout = DefaultBlastImportSpec();
    TableDef table;
    table.name = "Blast";
    for (int i = 0; i < layout.n; ++i) {
        FieldInfo field;
        field.name = layout.name[i];
        field.type = i == 0 ? FieldType::Text : i < 5 ? FieldType::Double : FieldType::Single;
        table.fields.push_back(field);
    }
    std::istringstream in(bytes);
    FixedTextRows rows(in, layout, table);
    std::vector<Variant> values;
    try {
        while (rows.Next(values)) {
            if (values.size() != rows.Columns().size() ||
                values[0].Text().size() > 6 * 3) // six columns, at most three bytes each in UTF-8
                std::abort();
        }
    } catch (const ImportError&) {
    }

    std::string name = (std::filesystem::temp_directory_path() / "kalvera-fuzz-preview-XXXXXX").string();
    char* path = name.data();
    const int fd = mkstemp(path);
    if (fd < 0)
        return 0;
    if (write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size())) {
        const std::optional<std::string> preview = BuildImportPreview(path);
        // 100 pieces of at most 511 characters, their line breaks and the two rulers.
        if (!preview || preview->size() > 100 * 513 + 2 * 202)
            std::abort();
    }
    close(fd);
    std::remove(path);
    return 0;
}
