/*
 * Converts text between code page 1252, UTF-8 and UTF-16. The public functions work one character
 * at a time through a code point: DecodeUtf8 reads it from UTF-8, AppendUtf8 writes it, and
 * ToCp1252 finds its byte with the help of kHigh. Bad input never stops a conversion; a
 * replacement character takes its place and reading goes on.
 */
#include "base/Cp1252.h"

#include <array>
#include <cstdint>

namespace kalvera {

namespace {

// Code points of the bytes 0x80..0x9F; the undefined ones stand for themselves.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Picks the length from the size of the code point, then puts six bits in each continuation byte.
// U+20AC takes three bytes: E2 82 AC. Nothing is checked here, so callers must not pass surrogates
// or values beyond U+10FFFF.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Code points below 0x80 and from 0xA0 to 0xFF equal their byte. Others are searched in kHigh,
// where the index gives the byte: U+20AC is at index 0 and becomes 0x80. A '?' can mean either a
// real question mark or no match, so a caller that cares must tell them apart.
char ToCp1252(char32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF))
        return static_cast<char>(cp);
    for (std::size_t i = 0; i < kHigh.size(); ++i) {
        if (kHigh[i] == cp)
            return static_cast<char>(0x80 + i);
    }
    return '?';
}

// Decodes one UTF-8 sequence at text[i]; returns false (and advances one byte) when malformed.
bool DecodeUtf8(std::string_view text, std::size_t& i, char32_t& cp) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    int extra = 0;
    // The smallest code point that needs this many bytes; a lower result is an overlong form, such
    // as C0 80 for 0.
    char32_t min = 0;
    if (b0 < 0x80) {
        cp = b0;
        ++i;
        return true;
    } else if ((b0 & 0xE0) == 0xC0) {
        extra = 1, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3, cp = b0 & 0x07, min = 0x10000;
    } else {
        ++i;
        return false;
    }
    // The last continuation byte would be at i + extra. A sequence cut off by the end of the text
    // gives up its lead byte alone, so E2 82 at the end counts as two malformed bytes.
    if (i + extra >= text.size()) {
        ++i;
        return false;
    }
    for (int k = 1; k <= extra; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return false;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return false;
    }
    i += extra + 1;
    return true;
}

} // namespace

std::string Cp1252ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        // Outside 0x80 to 0x9F the byte is already the code point.
        if (b < 0x80 || b >= 0xA0)
            AppendUtf8(out, b);
        else
            AppendUtf8(out, kHigh[b - 0x80]);
    }
    return out;
}

std::string Utf8ToCp1252(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        char32_t cp = 0;
        // DecodeUtf8 advances i even when it fails, so the loop ends, and each failure leaves one
        // '?'.
        out += DecodeUtf8(text, i, cp) ? ToCp1252(cp) : '?';
    }
    return out;
}

std::optional<std::u16string> Utf16WhereCp1252Fails(std::string_view text) {
    std::u16string units;
    bool needed = false;
    std::size_t i = 0;
    while (i < text.size()) {
        char32_t cp = 0;
        if (!DecodeUtf8(text, i, cp)) {
            // Malformed input does not set needed: on its own it still gives nullopt.
            units += u'\uFFFD';
            continue;
        }
        // A real '?' converts to itself and must not be taken for a failed conversion.
        if (cp != U'?' && ToCp1252(cp) == '?')
            needed = true;
        if (cp >= 0x10000) {
            // Characters beyond U+FFFF become a surrogate pair: U+1F600 leaves 0xF600 after the
            // subtraction, which gives D83D and DE00.
            units += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            units += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            units += static_cast<char16_t>(cp);
        }
    }
    if (!needed)
        return std::nullopt;
    return units;
}

std::string Utf16ToUtf8(std::u16string_view units) {
    std::string out;
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t u = units[i];
        // A high half counts only with a low half right after it; the length test comes before
        // units[i + 1] is read.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            const char32_t cp = 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(units[i + 1]) - 0xDC00);
            AppendUtf8(out, cp);
            // Skips the low half, which would otherwise be read again as an unpaired one.
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            AppendUtf8(out, 0xFFFD);
        } else {
            AppendUtf8(out, u);
        }
    }
    return out;
}

} // namespace kalvera
