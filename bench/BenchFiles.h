#pragma once

#include <filesystem>
#include <fstream>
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

// Peak memory is read per case: the high-water mark is brought down to the current size first (Linux
// 4.0 and later; elsewhere the figure is the peak of the process so far).
inline void ResetPeakResidentMemory() {
    std::ofstream("/proc/self/clear_refs") << "5";
}
inline double PeakResidentMegabytes() {
    std::ifstream status("/proc/self/status");
    for (std::string key; status >> key;) {
        if (key == "VmHWM:") {
            double kilobytes = 0.0;
            status >> kilobytes;
            return kilobytes / 1024.0;
        }
    }
    return 0.0;
}

} // namespace kalvera::bench
