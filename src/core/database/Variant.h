#pragma once

#include <string>
#include <variant>

namespace kalvera {

// The three field types of a project database.
enum class FieldType { Text, Single, Double };

// A field value: Null, text, single or double.
class Variant {
public:
    enum class Kind { Null, Text, Single, Double };

    Variant() = default;
    Variant(std::string text) : value_(std::move(text)) {}
    Variant(const char* text) : value_(std::string(text)) {}
    Variant(float value) : value_(value) {}
    Variant(double value) : value_(value) {}
    Variant(int value) : value_(static_cast<double>(value)) {}
    Variant(long long value) : value_(static_cast<double>(value)) {}

    Kind GetKind() const { return static_cast<Kind>(value_.index()); }
    bool IsNull() const { return GetKind() == Kind::Null; }
    bool IsNumber() const { return GetKind() == Kind::Single || GetKind() == Kind::Double; }

    // The text of a text value; throws DatabaseError for any other kind.
    const std::string& Text() const;
    // The number of a single or double value, or a text that reads fully as a number; throws otherwise.
    double ToDouble() const;
    float ToFloat() const { return static_cast<float>(ToDouble()); }
    // The value converted to a field of the given type (single values rounded to float); Null stays Null.
    Variant ConvertedTo(FieldType type) const;

    bool operator==(const Variant& other) const = default;

private:
    std::variant<std::monostate, std::string, float, double> value_;
};

} // namespace kalvera
