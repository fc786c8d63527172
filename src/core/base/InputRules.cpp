/*
 * Checks names and numbers that come from outside and turns number text into doubles. The check
 * functions change nothing and return the first fault found, or None. ParseNumberText accepts
 * infinite and NaN words as numbers, which CheckNumber then reports as NotFinite, so a caller
 * needs both steps. No state is kept between calls.
 */
#include "base/InputRules.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <strings.h>

namespace kalvera {

bool IsValidUtf8(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = byte(i);
        if (c < 0x80) {
            ++i;
            continue;
        }
        // n counts the whole sequence including its lead byte, and least is the lowest code point
        // that needs that length.
        std::size_t n = 0;
        std::uint32_t code = 0, least = 0;
        if ((c & 0xE0) == 0xC0) {
            n = 2;
            code = c & 0x1Fu;
            least = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            n = 3;
            code = c & 0x0Fu;
            least = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            n = 4;
            code = c & 0x07u;
            least = 0x10000;
        } else {
            return false; // a continuation byte without a lead, or a lead byte UTF-8 does not use
        }
        if (i + n > text.size())
            return false;
        for (std::size_t k = 1; k < n; ++k) {
            if ((byte(i + k) & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (byte(i + k) & 0x3Fu);
        }
        // Refuses overlong forms (C0 AF decodes to 0x2F, below 0x80), values beyond Unicode and
        // surrogate halves.
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += n;
    }
    return true;
}

TextFault CheckText(std::string_view text) {
    // This goes first because the C1 test below relies on valid UTF-8: there C2 is always a lead
    // byte with a continuation byte of 0x80 or more after it, so testing the upper bound is
    // enough.
    if (!IsValidUtf8(text))
        return TextFault::NotUtf8;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F)
            return TextFault::ControlCharacter;
        // C1 controls, U+0080..U+009F, are C2 80..C2 9F in UTF-8.
        if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F)
            return TextFault::ControlCharacter;
    }
    return TextFault::None;
}

NumberFault CheckNumber(double value, NumberField field) {
    // The order matters: an infinite value would otherwise be reported as BeyondSingle, and NaN
    // would pass, since its comparisons below are false.
    if (!std::isfinite(value))
        return NumberFault::NotFinite;
    if (field.single && std::fabs(value) > static_cast<double>(FLT_MAX))
        return NumberFault::BeyondSingle;
    // Zero is allowed, and so is -0.0, which does not compare below 0.0.
    if (field.tonnage && value < 0.0)
        return NumberFault::NegativeTonnage;
    return NumberFault::None;
}

std::optional<double> ParseNumberText(std::string_view text) {
    auto blank = [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
    };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    bool negative = false;
    // The sign is taken off by hand because from_chars accepts no leading plus. A second sign or a
    // blank after the sign fails the digit test below.
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return std::nullopt;
    // The lengths are compared first, so "info" is not taken for "inf" and the comparison stays
    // inside the view, which need not end in NUL.
    auto is = [&](const char* word) {
        return text.size() == std::char_traits<char>::length(word) &&
               strncasecmp(text.data(), word, text.size()) == 0;
    };
    const double sign = negative ? -1.0 : 1.0;
    if (is("inf") || is("infinity"))
        return sign * std::numeric_limits<double>::infinity();
    if (is("nan"))
        return std::numeric_limits<double>::quiet_NaN();
    // Digits first: from_chars would also take "inf", "nan" and hexadecimal forms.
    if (!(text.front() >= '0' && text.front() <= '9') && text.front() != '.')
        return std::nullopt;
    double value = 0.0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used up: "1,5" stops at the comma and is no number.
    if (end != text.data() + text.size())
        return std::nullopt;
    if (ec == std::errc::result_out_of_range) {
        // Too small reads as 0, too large as infinite.
        const std::size_t e = text.find_first_of("eE");
        // from_chars leaves value untouched when out of range, so the sign of the exponent
        // decides: 1e-400 gives 0, and -1e400 gives minus infinity.
        const bool tiny = e != std::string_view::npos && e + 1 < text.size() && text[e + 1] == '-';
        return sign * (tiny ? 0.0 : std::numeric_limits<double>::infinity());
    }
    if (ec != std::errc())
        return std::nullopt;
    return sign * value;
}

bool IsTonnageField(std::string_view fieldName) {
    // The length test makes this a match of the whole name, in any case; "Quantity2" does not
    // count.
    return fieldName.size() == 8 && strncasecmp(fieldName.data(), "Quantity", 8) == 0;
}

} // namespace kalvera
