#pragma once

#include <optional>
#include <string_view>

namespace kalvera {

// The rules every door applies to what comes in (dialogs, command line, text files, workbooks, outside
// databases), written once so that no door lets through what another refuses.

// What is wrong with a name or a source.
enum class TextFault {
    None,
    NotUtf8,          // not valid UTF-8: a stray byte, an overlong form, a surrogate, beyond U+10FFFF
    ControlCharacter, // a C0 or C1 control, DEL or NUL
};
// Strict UTF-8: the shortest form of each character, no surrogate halves, nothing beyond U+10FFFF.
bool IsValidUtf8(std::string_view text);
TextFault CheckText(std::string_view text);

// What is wrong with a number for a field.
enum class NumberFault {
    None,
    NotFinite,       // infinite or not a number
    BeyondSingle,    // beyond +-3.4e38, which a single-precision field cannot hold
    NegativeTonnage, // a Quantity below 0
};
struct NumberField {
    bool single = false;  // stored in single precision
    bool tonnage = false; // a Quantity: 0 or more
};
NumberFault CheckNumber(double value, NumberField field);
// The Quantity field of an imported table is a tonnage.
bool IsTonnageField(std::string_view fieldName);

// A number written as text, whatever the user's regional settings: blanks around it, a sign, digits with
// a full stop and an exponent, nothing else. "inf", "infinity" and "nan" (any case) and a number too
// large for a double read as what they are, so that the number rule can refuse them; nullopt for a text
// that is no number.
std::optional<double> ParseNumberText(std::string_view text);

} // namespace kalvera
