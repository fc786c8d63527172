#pragma once

#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kalvera {

// The unsigned number stored little-endian in the sizeof(T) bytes at p, whatever the machine's order.
template <std::unsigned_integral T> constexpr T DecodeLittleEndian(const char* p) {
    T v = 0;
    for (std::size_t i = sizeof(T); i-- > 0;)
        v = static_cast<T>((v << 8) | static_cast<unsigned char>(p[i]));
    return v;
}

// Appends v as sizeof(T) little-endian bytes.
template <std::unsigned_integral T> void AppendLittleEndian(std::string& out, T v) {
    for (std::size_t i = 0; i < sizeof(T); ++i)
        out += static_cast<char>(static_cast<unsigned char>(v >> (8 * i)));
}

// Little-endian numbers at offsets of a byte range (a file, a record). Every read is checked against the
// end of the range; a read past it calls the format's own handler, which throws the format's error, so
// that a damaged or crafted file can never make a read leave its bytes.
class LittleEndianReader {
public:
    using Overrun = void (*)();

    LittleEndianReader(std::string_view bytes, Overrun overrun) : bytes_(bytes), overrun_(overrun) {}

    std::string_view Bytes() const { return bytes_; }
    std::size_t Size() const { return bytes_.size(); }

    std::uint8_t U8(std::size_t at) const { return Number<std::uint8_t>(at); }
    std::uint16_t U16(std::size_t at) const { return Number<std::uint16_t>(at); }
    std::uint32_t U32(std::size_t at) const { return Number<std::uint32_t>(at); }
    std::uint64_t U64(std::size_t at) const { return Number<std::uint64_t>(at); }
    double F64(std::size_t at) const { return std::bit_cast<double>(U64(at)); }

private:
    template <std::unsigned_integral T> T Number(std::size_t at) const {
        // Compared without adding to at, which could wrap around.
        if (at > bytes_.size() || bytes_.size() - at < sizeof(T)) {
            overrun_();
            // A handler must throw; one that returns still gets no read outside the range.
            throw std::out_of_range("a read runs past the end of its bytes");
        }
        return DecodeLittleEndian<T>(bytes_.data() + at);
    }

    std::string_view bytes_;
    Overrun overrun_;
};

} // namespace kalvera
