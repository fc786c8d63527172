/*
 * Cuts fixed-column lines into fields. ReadFixedLine fills a buffer with one padded line, from
 * which the field functions take text or numbers by a column position counted from 1. They share
 * FieldText for the bounds and NumberPrefix for the number, and differ in what they make of text
 * that holds none. A field that starts past the end of the line is empty without being an error.
 */
#include "import/FixedLine.h"

#include "base/InputRules.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <istream>
#include <limits>

namespace kalvera {

bool ReadFixedLine(char* buffer, int size, std::istream& file) {
    if (size < 1)
        return false;
    std::streambuf* in = file.rdbuf();
    if (!in || !file.good())
        return false;
    using Traits = std::streambuf::traits_type;
    const int columns = size - 1;
    int stored = 0;
    bool readAny = false;
    for (;;) {
        const int c = in->sbumpc();
        if (c == Traits::eof()) {
            // Reading through the stream buffer bypasses the stream's own state, so the end is
            // recorded by hand; the next call then stops at the good() test.
            file.setstate(std::ios::eofbit);
            break;
        }
        readAny = true;
        if (c == '\n')
            break;
        // Only a carriage return directly before a line feed is dropped; a lone one is stored as a
        // column.
        if (c == '\r' && in->sgetc() == '\n') {
            in->sbumpc();
            break;
        }
        if (stored < columns)
            buffer[stored++] = static_cast<char>(c);
    }
    // An empty line has set readAny and comes back as all blanks; only an end met at once gives
    // false.
    if (!readAny)
        return false;
    std::memset(buffer + stored, ' ', static_cast<size_t>(columns - stored));
    buffer[columns] = '\0';
    return true;
}

namespace {

// The part of the line the field covers; the line is at most kFixedLineColumns long and NUL-ended.
std::string_view FieldText(const char* line, int position, int length, int& error) {
    if (position < 1 || length < 1) {
        error = 1;
        return {};
    }
    const size_t lineLength = std::strlen(line);
    const size_t start = static_cast<size_t>(position - 1);
    if (start >= lineLength)
        return {};
    // Position 3 and length 4 in "ABCDE" give start 2 and min(4, 3) = 3 columns, "CDE".
    const size_t count = std::min(static_cast<size_t>(length), lineLength - start);
    return std::string_view(line + start, count);
}

// The number that starts the text and where it ends; nullopt when none does. A number too large for a
// double is infinite, one too small 0.
std::optional<double> NumberPrefix(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' ||
                               text[i] == '\f' || text[i] == '\v'))
        ++i;
    bool negative = false;
    // from_chars takes no plus sign, so the sign is read here and applied at the end.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Digits or a point followed by a digit; "inf" and "nan" are not numbers of a laboratory file.
    auto digit = [&](size_t k) { return k < text.size() && text[k] >= '0' && text[k] <= '9'; };
    if (!digit(i) && !(i < text.size() && text[i] == '.' && digit(i + 1)))
        return std::nullopt;
    double value = 0.0;
    const auto [end, ec] =
        std::from_chars(text.data() + i, text.data() + text.size(), value, std::chars_format::general);
    // from_chars reports too large and too small alike and leaves value unchanged, so the matched
    // characters go to ParseNumberText to tell the two apart.
    if (ec == std::errc::result_out_of_range) {
        const std::optional<double> whole = ParseNumberText(std::string_view(text.data() + i, end));
        value = whole ? *whole : 0.0;
    } else if (ec != std::errc()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

double LeadingNumber(std::string_view text) {
    const std::optional<double> value = NumberPrefix(text);
    return value && std::isfinite(*value) ? *value : 0.0;
}

} // namespace

void ReadTextField(const char* line, int position, int length, std::string& text, int& error) {
    text.assign(FieldText(line, position, length, error));
}

double ReadDoubleField(const char* line, int position, int length, int& error) {
    return LeadingNumber(FieldText(line, position, length, error));
}

std::optional<double> ReadNumberField(const char* line, int position, int length, int& error) {
    const std::string_view text = FieldText(line, position, length, error);
    // A position or length below 1 also ends here, since its field is empty: the result is 0 and
    // only error tells it from a blank field.
    if (text.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos)
        return 0.0;
    if (const std::optional<double> value = NumberPrefix(text))
        return value;
    return ParseNumberText(text);
}

float ReadSingleField(const char* line, int position, int length, int& error) {
    const double value = ReadDoubleField(line, position, length, error);
    // Tested while still a double, because converting a value beyond the float range is undefined.
    if (std::fabs(value) > std::numeric_limits<float>::max())
        return 0.0f;
    return static_cast<float>(value);
}

} // namespace kalvera
