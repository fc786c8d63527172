#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace kalvera {

struct ReplaceFileResult {
    bool ok = false;
    std::string error; // the system's text when it failed
};

// A file written in parts to a new temporary file beside `path` (".NAME.XXXXXX", created exclusively)
// and renamed over `path` by Commit, so that `path` is at every moment either the old file or the whole
// new one and a symbolic link at `path` is replaced, never written through. Without a Commit, or when a
// step fails, the temporary file is removed and `path` is unchanged.
class FileReplacement {
public:
    explicit FileReplacement(const std::string& path);
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // False once a write has failed; later writes are ignored and Commit reports the failure.
    bool Write(std::string_view bytes);
    // The new file gets `mode`, or when none is given the permissions of the file it replaces (the usual
    // ones for a new file). With `durable`, data and rename are synced to the disk before it returns.
    ReplaceFileResult Commit(std::optional<mode_t> mode = std::nullopt, bool durable = true);

private:
    void Abandon();

    std::string path_;
    std::string tmp_;
    int fd_ = -1;
    int error_ = 0;
};

// The whole file at once, durable.
ReplaceFileResult ReplaceFile(const std::string& path, std::string_view bytes,
                              std::optional<mode_t> mode = std::nullopt);

} // namespace kalvera
