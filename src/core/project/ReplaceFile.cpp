#include "project/ReplaceFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kalvera {

ReplaceFileResult ReplaceFile(const std::string& path, std::string_view bytes, std::optional<mode_t> mode) {
    namespace fs = std::filesystem;
    ReplaceFileResult result;
    const fs::path target(path);
    fs::path folder = target.parent_path();
    if (folder.empty())
        folder = ".";
    std::string tmp = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = mkstemp(tmp.data()); // O_EXCL: never an existing file or a link planted under the name
    if (fd < 0) {
        result.error = std::strerror(errno);
        return result;
    }
    auto fail = [&](int err, bool open) {
        if (open)
            close(fd);
        unlink(tmp.c_str());
        result.error = std::strerror(err);
        return result;
    };
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(errno, true);
        }
        done += static_cast<std::size_t>(n);
    }
    if (!mode) {
        // Keep the permissions of the file being replaced; a new file gets the usual ones.
        struct stat st {};
        if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            mode = st.st_mode & 07777;
        } else {
            const mode_t mask = umask(0);
            umask(mask);
            mode = 0666 & ~mask;
        }
    }
    if (fchmod(fd, *mode) != 0 || fsync(fd) != 0)
        return fail(errno, true);
    if (close(fd) != 0)
        return fail(errno, false);
    if (std::rename(tmp.c_str(), path.c_str()) != 0)
        return fail(errno, false);
    // The rename itself reaches the disk with the folder.
    if (const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY); dir >= 0) {
        fsync(dir);
        close(dir);
    }
    result.ok = true;
    return result;
}

} // namespace kalvera
