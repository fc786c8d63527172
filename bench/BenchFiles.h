#pragma once

#include <filesystem>
#include <string>
#include <unistd.h>

namespace kalvera::bench {

// A file of this run in the temporary folder, so that parallel runs do not meet.
inline std::string TempPath(const std::string& name) {
    return (std::filesystem::temp_directory_path() /
            ("kalvera-bench-" + std::to_string(getpid()) + "-" + name))
        .string();
}

// A project database with its write-ahead log.
inline void RemoveDatabase(const std::string& path) {
    for (const char* suffix : {"", "-wal", "-shm"})
        std::filesystem::remove(path + suffix);
}

} // namespace kalvera::bench
