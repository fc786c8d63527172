// Feeds arbitrary bytes to the project file reader. Without a reconnect hook the reader never
// touches a database; whatever it accepts must write back to a file that reads the same.
#include "project/ProjectFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kalvera;
    MemoryByteSource source(std::string_view(reinterpret_cast<const char*>(data), size));
    const ProjectReadResult read = ReadProject(source);
    if (!read.ok)
        return 0;
    const std::string again = WriteProject(read.contents);
    MemoryByteSource second(again);
    const ProjectReadResult reread = ReadProject(second);
    // Floats may hold NaN, which never compares equal, so compare the bytes written from each read.
    if (!reread.ok || WriteProject(reread.contents) != again)
        std::abort();
    return 0;
}
