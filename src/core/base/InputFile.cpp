#include "base/InputFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kalvera {

class InputFile::Buffer : public std::streambuf {
public:
    explicit Buffer(InputFile& file) : file_(file), data_(1 << 16) {}

protected:
    int_type underflow() override {
        if (gptr() < egptr())
            return traits_type::to_int_type(*gptr());
        // A failed read throws; the stream turns that into badbit, so a reader sees a failure, not a
        // short file.
        const std::size_t got = file_.Read(data_.data(), data_.size());
        if (got == 0)
            return traits_type::eof();
        setg(data_.data(), data_.data(), data_.data() + got);
        return traits_type::to_int_type(*gptr());
    }

private:
    InputFile& file_;
    std::vector<char> data_;
};

InputFile::InputFile(const std::string& path) {
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        error_ = std::strerror(errno);
        return;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        error_ = std::strerror(errno);
        ::close(fd);
        return;
    }
    if (!S_ISREG(st.st_mode)) {
        error_ = "not a regular file";
        notRegular_ = true;
        ::close(fd);
        return;
    }
    // Reads of a regular file do not block anyway; clear the flag so that they behave as usual.
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0)
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    fd_ = fd;
    size_ = static_cast<std::uint64_t>(st.st_size);
}

InputFile::~InputFile() {
    stream_.reset();
    buffer_.reset();
    if (fd_ >= 0)
        ::close(fd_);
}

std::size_t InputFile::Read(char* dst, std::size_t n) {
    if (fd_ < 0)
        throw std::runtime_error(error_);
    std::size_t total = 0;
    while (total < n) {
        const ssize_t got = ::read(fd_, dst + total, n - total);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw std::runtime_error(std::strerror(errno));
        }
        if (got == 0)
            break;
        total += static_cast<std::size_t>(got);
    }
    return total;
}

std::optional<std::string> InputFile::ReadAll(std::uint64_t maxBytes) {
    // Read straight into a string of the file's size (one byte more shows growth at once), so that a
    // small file costs no large buffer.
    const std::uint64_t expected = std::min(size_, maxBytes) + 1;
    std::string bytes(static_cast<std::size_t>(expected), '\0');
    bytes.resize(Read(bytes.data(), bytes.size()));
    if (bytes.size() < expected)
        return bytes;
    // The file grew after its size was taken: read on, checked as it is read.
    std::vector<char> chunk(1 << 16);
    for (;;) {
        if (bytes.size() > maxBytes)
            return std::nullopt;
        const std::size_t got = Read(chunk.data(), chunk.size());
        if (got == 0)
            return bytes;
        bytes.append(chunk.data(), got);
    }
}

std::istream& InputFile::Stream() {
    if (!stream_) {
        buffer_ = std::make_unique<Buffer>(*this);
        stream_ = std::make_unique<std::istream>(buffer_.get());
        if (fd_ < 0)
            stream_->setstate(std::ios::badbit);
    }
    return *stream_;
}

} // namespace kalvera
