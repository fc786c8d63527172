#pragma once

#include "database/Variant.h"

#include <string>

namespace kalvera {

// The text of a field value in every list cell: "NULL" for Null, text as it is, numbers with two
// decimals ("%.2f"), so that a missing value shows as -1.00.
std::string VariantToText(const Variant& value);

} // namespace kalvera
