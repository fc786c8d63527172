#pragma once

#include <sqlite3.h>

#include <cerrno>
#include <stdexcept>

#include <sys/types.h>

namespace kalvera::test {

// While it lives, every write of the engine's default file system fails as on a full disk (ENOSPC),
// through the engine's own hook for its system calls; reads and opens still work.
class FullDisk {
public:
    FullDisk() : vfs_(sqlite3_vfs_find(nullptr)) {
        if (!vfs_ || !vfs_->xSetSystemCall)
            throw std::runtime_error("the engine's file system takes no system-call hooks");
        vfs_->xSetSystemCall(vfs_, "write", reinterpret_cast<sqlite3_syscall_ptr>(&NoSpaceWrite));
        for (const char* name : {"pwrite", "pwrite64"})
            vfs_->xSetSystemCall(vfs_, name, reinterpret_cast<sqlite3_syscall_ptr>(&NoSpacePwrite));
    }
    ~FullDisk() {
        for (const char* name : {"write", "pwrite", "pwrite64"})
            vfs_->xSetSystemCall(vfs_, name, nullptr); // the engine's own call again
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

private:
    static ssize_t NoSpaceWrite(int, const void*, size_t) {
        errno = ENOSPC;
        return -1;
    }
    static ssize_t NoSpacePwrite(int, const void*, size_t, off_t) {
        errno = ENOSPC;
        return -1;
    }
    sqlite3_vfs* vfs_;
};

} // namespace kalvera::test
