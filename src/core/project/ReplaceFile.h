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

// Writes the bytes to a new temporary file beside `path` (".NAME.XXXXXX", created exclusively) and
// renames it over `path`, so that `path` is at every moment either the old file or the whole new one and
// a symbolic link at `path` is replaced, never written through. The new file gets `mode`, or when none
// is given the permissions of the file it replaces (the usual ones for a new file). Data and rename are
// synced to the disk. On failure the temporary file is removed and `path` is unchanged.
ReplaceFileResult ReplaceFile(const std::string& path, std::string_view bytes,
                              std::optional<mode_t> mode = std::nullopt);

} // namespace kalvera
