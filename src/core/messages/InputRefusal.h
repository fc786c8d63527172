#pragma once

#include "base/InputRules.h"

#include <string>
#include <string_view>

namespace kalvera {

// The numbered message that refuses a text or a number; 0 for no fault.
int MessageIdOf(TextFault fault);
int MessageIdOf(NumberFault fault);
// The sentence that refuses the named field's text or number ("The Source holds ...").
std::string RefusalText(std::string_view field, TextFault fault);
std::string RefusalText(std::string_view field, NumberFault fault);

} // namespace kalvera
