#pragma once

#include <iosfwd>
#include <optional>
#include <string>

namespace kalvera {

// Columns of a fixed-column line; what lies beyond does not exist for the import.
inline constexpr int kFixedLineColumns = 254;

// Reads the next line into buffer (size bytes: size - 1 columns and a NUL), filled up with blanks and cut
// after size - 1 columns, the rest of a longer line skipped. A carriage return before the line feed is
// not part of the line. A last line without a line feed is a line too. False when nothing was left to
// read or the stream failed; buffer is then unspecified.
bool ReadFixedLine(char* buffer, int size, std::istream& file);

// A field's text: the columns position to position + length - 1 of the line, cut at the end of the line,
// blanks kept. A position or length below 1 gives "" and sets error to 1; otherwise error is unchanged.
void ReadTextField(const char* line, int position, int length, std::string& text, int& error);
// The field read as a number: leading blanks skipped, the longest prefix that is a decimal number with a
// full stop as separator (whatever the locale), the rest ignored. No number, or one beyond the type's
// range, reads as 0.
float ReadSingleField(const char* line, int position, int length, int& error);
double ReadDoubleField(const char* line, int position, int length, int& error);
// The field as the import reads it, so that what is no number can be refused rather than stored as 0:
// blank reads as 0 and a number prefix as that number (the rest ignored), as above, but a number too
// large for a double as infinite, "inf" and "nan" as what they are, and any other text as nullopt.
std::optional<double> ReadNumberField(const char* line, int position, int length, int& error);

} // namespace kalvera
