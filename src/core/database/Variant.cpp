#include "database/Variant.h"

#include "database/DatabaseError.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace kalvera {

const std::string& Variant::Text() const {
    if (const std::string* text = std::get_if<std::string>(&value_))
        return *text;
    throw DatabaseError("Data type conversion error.");
}

double Variant::ToDouble() const {
    switch (GetKind()) {
    case Kind::Single:
        return std::get<float>(value_);
    case Kind::Double:
        return std::get<double>(value_);
    case Kind::Text: {
        const std::string& text = std::get<std::string>(value_);
        char* end = nullptr;
        // strtod leaves errno alone on success, so an ERANGE left by an earlier call would
        // otherwise refuse a good number.
        errno = 0;
        const double value = std::strtod(text.c_str(), &end);
        while (end && (*end == ' ' || *end == '\t'))
            ++end;
        if (text.empty() || end == text.c_str() || *end != '\0' || errno == ERANGE)
            throw DatabaseError("Data type conversion error.");
        return value;
    }
    case Kind::Null:
        break;
    }
    throw DatabaseError("Invalid use of Null.");
}

Variant Variant::ConvertedTo(FieldType type) const {
    if (IsNull())
        return *this;
    switch (type) {
    case FieldType::Text: {
        if (GetKind() == Kind::Text)
            return *this;
        char buffer[32];
        // Fifteen significant digits hide the binary tail of a double: 0.1 becomes "0.1". A single
        // is widened first, so 0.1f gives "0.100000001490116".
        std::snprintf(buffer, sizeof buffer, "%.15g", ToDouble());
        return Variant(std::string(buffer));
    }
    case FieldType::Single:
        return Variant(ToFloat());
    case FieldType::Double:
        return Variant(ToDouble());
    }
    return *this;
}

} // namespace kalvera
