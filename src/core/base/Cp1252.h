#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kalvera {

// The project file keeps its text in code page 1252; inside the program text is UTF-8.
// The five bytes that code page 1252 leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the
// control characters of the same value, so that every byte survives a read and a write.
std::string Cp1252ToUtf8(std::string_view bytes);

// Characters that code page 1252 cannot hold, and malformed UTF-8, become '?'.
std::string Utf8ToCp1252(std::string_view text);

// The text as UTF-16 units when it holds a character that code page 1252 cannot carry (malformed UTF-8
// then becomes U+FFFD); nothing when Utf8ToCp1252 gives it as it is, so that such text keeps its bytes.
std::optional<std::u16string> Utf16WhereCp1252Fails(std::string_view text);

// Text written as UTF-16 units; unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view units);

} // namespace kalvera
