/*
 * Checks that numbers are read from a byte string low byte first at any offset, that a read beyond
 * the end calls the supplied handler, and that appended numbers read back unchanged.
 */
#include "base/LittleEndian.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>

namespace kalvera {
namespace {

// A type of its own, so that another runtime_error cannot pass for the handler's throw.
struct Overran : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] void Overrun() {
    throw Overran("overrun");
}

TEST(LittleEndian, ReadsEachWidthLowByteFirstWithHighBitsSet) {
    const std::string bytes("\x01\xF2\x83\xA4\xB5\xC6\xD7\xE8\xFF", 9);
    const LittleEndianReader r(bytes, Overrun);
    EXPECT_EQ(r.U8(8), 0xFFu);
    EXPECT_EQ(r.U16(0), 0xF201u);
    EXPECT_EQ(r.U32(1), 0xB5A483F2u);
    EXPECT_EQ(r.U64(1), 0xFFE8D7C6B5A483F2ull);
    // The length is given because the leading zero bytes would otherwise end the string at once.
    const std::string one("\x00\x00\x00\x00\x00\x00\xF0\x3F", 8);
    EXPECT_EQ(LittleEndianReader(one, Overrun).F64(0), 1.0);
}

// For the offset near the top, adding the width of 4 wraps to 2, which a plain end check against 3
// bytes would accept.
TEST(LittleEndian, ReadPastTheEndGoesToTheHandler) {
    const std::string bytes("\x01\x02\x03", 3);
    const LittleEndianReader r(bytes, Overrun);
    EXPECT_EQ(r.U16(1), 0x0302u); // the last whole number still reads
    EXPECT_THROW(r.U16(2), Overran);
    EXPECT_THROW(r.U32(0), Overran);
    EXPECT_THROW(r.U8(3), Overran);
    // An offset near the top of size_t must not wrap around into the range.
    EXPECT_THROW(r.U32(std::numeric_limits<std::size_t>::max() - 1), Overran);
    EXPECT_THROW(LittleEndianReader({}, Overrun).U8(0), Overran);
}

TEST(LittleEndian, AppendedNumbersReadBack) {
    std::string out;
    AppendLittleEndian(out, std::uint16_t{0xBEEF});
    AppendLittleEndian(out, std::uint32_t{0x89ABCDEF});
    AppendLittleEndian(out, std::uint64_t{0x0123456789ABCDEFull});
    // 2 + 4 + 8 bytes, so the numbers start at offsets 0, 2 and 6.
    ASSERT_EQ(out.size(), 14u);
    EXPECT_EQ(out.substr(0, 2), std::string("\xEF\xBE", 2));
    const LittleEndianReader r(out, Overrun);
    EXPECT_EQ(r.U32(2), 0x89ABCDEFu);
    EXPECT_EQ(r.U64(6), 0x0123456789ABCDEFull);
}

} // namespace
} // namespace kalvera
