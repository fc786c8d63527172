/*
 * Maps a fault in a text or number to its message number, then fills the field's name into that
 * message's %1.
 */
#include "messages/InputRefusal.h"

#include "messages/MessageTable.h"

namespace kalvera {

int MessageIdOf(TextFault fault) {
    switch (fault) {
    case TextFault::NotUtf8:
        return msg::TextNotUtf8;
    case TextFault::ControlCharacter:
        return msg::NameControlCharacter;
    // None shares the return of 0 below; leaving out a default lets compilers warn when a new
    // fault has no case.
    case TextFault::None:
        break;
    }
    return 0;
}

int MessageIdOf(NumberFault fault) {
    switch (fault) {
    case NumberFault::NotFinite:
        return msg::NumberNotFinite;
    case NumberFault::BeyondSingle:
        return msg::NumberBeyondSingle;
    case NumberFault::NegativeTonnage:
        return msg::NegativeTonnage;
    case NumberFault::None:
        break;
    }
    return 0;
}

std::string RefusalText(std::string_view field, TextFault fault) {
    // With no fault the id is 0, which has no text, so the result is empty.
    return FormatMessage(MessageIdOf(fault), {std::string(field)});
}

std::string RefusalText(std::string_view field, NumberFault fault) {
    return FormatMessage(MessageIdOf(fault), {std::string(field)});
}

} // namespace kalvera
