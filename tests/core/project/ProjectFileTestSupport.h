#pragma once

#include "project/ProjectFile.h"

#include <bit>
#include <cstdint>
#include <string>

namespace kalvera::test {

// Little-endian bytes put together by hand, independent of the writer under test.
struct RawBytes {
    std::string s;

    RawBytes& U8(std::uint8_t v) {
        s += static_cast<char>(v);
        return *this;
    }
    RawBytes& U16(std::uint16_t v) {
        return U8(static_cast<std::uint8_t>(v & 0xFF)).U8(static_cast<std::uint8_t>(v >> 8));
    }
    RawBytes& U32(std::uint32_t v) {
        return U16(static_cast<std::uint16_t>(v & 0xFFFF)).U16(static_cast<std::uint16_t>(v >> 16));
    }
    RawBytes& I32(std::int32_t v) { return U32(static_cast<std::uint32_t>(v)); }
    RawBytes& F32(float v) { return U32(std::bit_cast<std::uint32_t>(v)); }
    RawBytes& F64(double v) {
        const auto b = std::bit_cast<std::uint64_t>(v);
        return U32(static_cast<std::uint32_t>(b)).U32(static_cast<std::uint32_t>(b >> 32));
    }
    // A short text (below 255 bytes) already in code page 1252.
    RawBytes& Str(const std::string& cp1252) {
        U8(static_cast<std::uint8_t>(cp1252.size()));
        s += cp1252;
        return *this;
    }
};

// A project source that fails like a broken disk once a given number of bytes has been read.
class FailingByteSource : public ByteSource {
public:
    FailingByteSource(std::string_view bytes, std::size_t failAt) : inner_(bytes), failAt_(failAt) {}
    std::size_t Read(char* dst, std::size_t n) override {
        if (pos_ + n > failAt_)
            throw ProjectIoError("device error");
        pos_ += n;
        return inner_.Read(dst, n);
    }
    std::uint64_t Remaining() const override { return inner_.Remaining(); }

private:
    MemoryByteSource inner_;
    std::size_t failAt_;
    std::size_t pos_ = 0;
};

// A project in which every stored field differs from its default, lists with several entries in order.
ProjectFileContents SampleContents();

} // namespace kalvera::test
