#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <optional>
#include <streambuf>
#include <string>

namespace kalvera {

// A file opened for reading only if it is a regular file. The open itself never blocks: a FIFO, a
// device or a folder under a file's name is refused before anything is read from it, and the check is
// made on the descriptor that is then read, so the name cannot be swapped in between.
class InputFile {
public:
    explicit InputFile(const std::string& path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    // Why it is not open: the system's text, or "not a regular file".
    const std::string& Error() const { return error_; }
    bool NotRegular() const { return notRegular_; }
    // The size when it was opened.
    std::uint64_t Size() const { return size_; }

    // Up to n bytes from the current position; fewer only at the end. Throws std::runtime_error with the
    // system's text when reading fails.
    std::size_t Read(char* dst, std::size_t n);
    // Everything from the current position, or nothing when the file holds more than maxBytes.
    std::optional<std::string> ReadAll(std::uint64_t maxBytes);
    // The file as a stream (badbit on a read failure).
    std::istream& Stream();

private:
    class Buffer;

    int fd_ = -1;
    bool notRegular_ = false;
    std::string error_;
    std::uint64_t size_ = 0;
    std::unique_ptr<Buffer> buffer_;
    std::unique_ptr<std::istream> stream_;
};

} // namespace kalvera
