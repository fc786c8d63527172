#include "database/VariantToText.h"

#include <cstdio>

namespace kalvera {

std::string VariantToText(const Variant& value) {
    switch (value.GetKind()) {
    case Variant::Kind::Null:
        return "NULL";
    case Variant::Kind::Text:
        return value.Text();
    case Variant::Kind::Single:
    case Variant::Kind::Double:
        break;
    }
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f", value.ToDouble());
    return buffer;
}

} // namespace kalvera
