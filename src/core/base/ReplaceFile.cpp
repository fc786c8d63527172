/*
 * Writes a file's new content to a temporary file and renames it over the target. The constructor
 * creates the temporary file, Write adds to it, and Commit sets permissions, syncs, closes and
 * renames. The first error stays in error_, so callers may leave Write unchecked and look at
 * Commit's result. Abandon is the shared way out for failures and the destructor.
 */
#include "base/ReplaceFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kalvera {

namespace {

// A bare file name has an empty parent, which stands for the current folder. The temporary file
// must be in the target's folder because rename cannot cross file systems.
std::string FolderOf(const std::string& path) {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    return folder.empty() ? std::string(".") : folder.string();
}

} // namespace

FileReplacement::FileReplacement(const std::string& path) : path_(path) {
    const std::filesystem::path target(path);
    tmp_ = (std::filesystem::path(FolderOf(path)) / ("." + target.filename().string() + ".XXXXXX")).string();
    // mkstemp replaces the X characters in tmp_ itself, so tmp_ then holds the real name.
    fd_ = mkstemp(tmp_.data()); // O_EXCL: never an existing file or a link planted under the name
    if (fd_ < 0) {
        error_ = errno;
        // No file was created, so Abandon must find no name to unlink.
        tmp_.clear();
    }
}

FileReplacement::~FileReplacement() {
    Abandon();
}

// Resets both members, so a second call, such as the destructor's after a failed Commit, does
// nothing.
void FileReplacement::Abandon() {
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
    if (!tmp_.empty())
        unlink(tmp_.c_str());
    tmp_.clear();
}

bool FileReplacement::Write(std::string_view bytes) {
    if (error_ != 0)
        return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        // write may take fewer bytes than asked, so the loop goes on from done.
        const ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // Saved before Abandon, whose own system calls may change errno.
            error_ = errno;
            Abandon();
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

ReplaceFileResult FileReplacement::Commit(std::optional<mode_t> mode, bool durable) {
    ReplaceFileResult result;
    auto fail = [&](int err) {
        Abandon();
        error_ = err;
        result.error = std::strerror(err);
        return result;
    };
    if (error_ != 0)
        return fail(error_);
    if (!mode) {
        // Keep the permissions of the file being replaced; a new file gets the usual ones.
        struct stat st {};
        // lstat looks at a link itself, so a symbolic link at the path does not pass on its
        // target's permissions.
        if (lstat(path_.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            mode = st.st_mode & 07777;
        } else {
            // umask can be read only by setting it, so it is put back at once. A mask of 022 gives
            // 0644.
            const mode_t mask = umask(0);
            umask(mask);
            mode = 0666 & ~mask;
        }
    }
    // mkstemp creates the file with mode 0600, hence the fchmod. The data is synced before the
    // rename, so that after a crash the new name does not stand for unwritten content.
    if (fchmod(fd_, *mode) != 0 || (durable && fsync(fd_) != 0))
        return fail(errno);
    const int fd = fd_;
    // Cleared before close, so that a failure does not make Abandon close the same descriptor
    // twice.
    fd_ = -1;
    if (close(fd) != 0)
        return fail(errno);
    if (std::rename(tmp_.c_str(), path_.c_str()) != 0)
        return fail(errno);
    // The temporary name no longer exists; clearing it leaves the destructor nothing to unlink.
    tmp_.clear();
    if (durable) {
        // The rename itself reaches the disk with the folder.
        if (const int dir = open(FolderOf(path_).c_str(), O_RDONLY | O_DIRECTORY); dir >= 0) {
            fsync(dir);
            close(dir);
        }
    }
    result.ok = true;
    return result;
}

ReplaceFileResult ReplaceFile(const std::string& path, std::string_view bytes, std::optional<mode_t> mode) {
    FileReplacement file(path);
    file.Write(bytes);
    return file.Commit(mode);
}

} // namespace kalvera
