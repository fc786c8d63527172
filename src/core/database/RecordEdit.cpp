#include "database/RecordEdit.h"

#include "chemistry/DerivedElements.h"
#include "chemistry/Elements.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace kalvera {

namespace {

using T = EditFieldType;

std::vector<EditField> Measured(int first, int last) {
    std::vector<EditField> fields;
    for (int e = first; e <= last; ++e)
        fields.push_back({ElementLabel(e), ElementFieldName(e), T::Single});
    return fields;
}

std::vector<EditField> Join(std::initializer_list<std::vector<EditField>> parts) {
    std::vector<EditField> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

const EditField kName{"Name", "Name", T::Text};
const EditField kSource{"Source", "Source", T::Text};
const EditField kQuantity{"Quantity", "Quantity", T::Double};
const EditField kCostFactor{"Cost Factor", "CostFactor", T::Single};
const EditField kCl{"Cl", "Cl", T::Single};

const std::vector<EditField>& BlastFields() {
    static const auto fields = Join({{kName},
                                     Measured(Titration, P2O5),
                                     {kCostFactor,
                                      kQuantity,
                                      {"East", "East", T::Double},
                                      {"North", "North", T::Double},
                                      {"Elevation", "Elevation", T::Double},
                                      kCl}});
    return fields;
}

const std::vector<EditField>& StockpileFields() {
    static const auto fields =
        Join({{kName}, Measured(Titration, P2O5), {kSource, kQuantity, kCostFactor, kCl}});
    return fields;
}

const std::vector<EditField>& AdditiveFields() {
    static const auto fields = Join({{kName}, Measured(Titration, P2O5), {kCostFactor, kCl}});
    return fields;
}

const std::vector<EditField>& CoalFields() {
    static const auto fields = Join({{kName},
                                     Measured(SiO2, P2O5),
                                     {kQuantity,
                                      {"KCal/Kg", "BTU", T::Double},
                                      {"Ash", "Ash", T::Single},
                                      {"Humidity", "Humidity", T::Single},
                                      {"Volatiles", "Volatiles", T::Single},
                                      {"Sulfur", "Sulfur", T::Single},
                                      kCostFactor,
                                      kCl}});
    return fields;
}

std::string_view Trim(std::string_view text) {
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

std::optional<double> ParseNumber(std::string_view text) {
    text = Trim(text);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    double value = 0.0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Characters, not bytes: the schema's length check counts characters of the UTF-8 text.
std::size_t CharacterCount(std::string_view text) {
    std::size_t count = 0;
    for (unsigned char c : text)
        count += (c & 0xC0) != 0x80;
    return count;
}

bool IsMeasuredField(std::string_view field) {
    for (int e = Titration; e <= P2O5; ++e)
        if (ElementFieldName(e) == field)
            return true;
    return false;
}

} // namespace

const std::vector<EditField>& EditFields(RecordTable table) {
    switch (table) {
    case RecordTable::Blast:
        return BlastFields();
    case RecordTable::Stockpile:
    case RecordTable::Crude:
        return StockpileFields();
    case RecordTable::Additive:
        return AdditiveFields();
    case RecordTable::Coal:
        break;
    }
    return CoalFields();
}

const std::vector<EditField>& BlastStdFields() {
    static const auto fields = Join({Measured(Titration, P2O5), {kCl}});
    return fields;
}

std::string_view TableName(RecordTable table) {
    switch (table) {
    case RecordTable::Blast:
        return "Blast";
    case RecordTable::Stockpile:
        return "Stockpile";
    case RecordTable::Crude:
        return "Crude";
    case RecordTable::Additive:
        return "Additives";
    case RecordTable::Coal:
        break;
    }
    return "Coal";
}

int EditFieldIndex(RecordTable table, std::string_view field) {
    const auto& fields = EditFields(table);
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (fields[i].field == field)
            return static_cast<int>(i);
    return -1;
}

EditRecord InitialRecord(RecordTable table) {
    EditRecord record;
    for (const auto& field : EditFields(table)) {
        if (field.type == T::Text) {
            record.values.emplace_back(table == RecordTable::Additive ? std::string("NewAdditive")
                                                                      : std::string());
            continue;
        }
        double value = -1.0; // measured elements, coordinates and everything not named below
        const std::string_view name = field.field;
        if (name == "Quantity" || name == "BTU" || name == "Ash" || name == "Humidity" ||
            name == "Volatiles" || name == "Sulfur")
            value = 0.0;
        else if (name == "CostFactor")
            value = table == RecordTable::Blast ? -1.0 : 0.0;
        else if (name == "Cl")
            value = (table == RecordTable::Blast || table == RecordTable::Stockpile) ? -1.0 : 0.0;
        else if (table == RecordTable::Additive && IsMeasuredField(name))
            value = 0.0;
        record.values.emplace_back(value);
    }
    record.std.fill(-1.0);
    return record;
}

std::string FormatEditValue(EditFieldType type, const EditValue& value) {
    if (const auto* text = std::get_if<std::string>(&value))
        return *text;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*g", type == T::Single ? FLT_DIG : DBL_DIG,
                  std::get<double>(value));
    return buffer;
}

FieldInput ReadEditField(RecordTable table, int index, std::string_view text) {
    const EditField& field = EditFields(table).at(static_cast<std::size_t>(index));
    FieldInput input;
    if (field.type == T::Text) {
        if (table == RecordTable::Additive && CharacterCount(text) > 50) {
            input.error = "Please enter no more than 50 characters.";
            return input;
        }
        input.value = std::string(text);
        return input;
    }
    const auto number = ParseNumber(text);
    if (!number || (field.type == T::Single && std::fabs(*number) > FLT_MAX)) {
        input.error = "Please enter a number.";
        return input;
    }
    const double value = field.type == T::Single ? static_cast<float>(*number) : *number;
    if (table == RecordTable::Additive && IsMeasuredField(field.field) && (value < -1.0 || value > 100.0)) {
        input.error = "Please enter a number between -1 and 100.";
        return input;
    }
    input.value = value;
    return input;
}

FieldInput ReadStdField(std::string_view text) {
    FieldInput input;
    const auto number = ParseNumber(text);
    if (!number || std::fabs(*number) > FLT_MAX)
        input.error = "Please enter a number.";
    else
        input.value = static_cast<double>(static_cast<float>(*number));
    return input;
}

std::vector<StoredField> FieldsToStore(RecordTable table, const EditRecord& record) {
    const auto& fields = EditFields(table);
    std::vector<StoredField> stored;
    // Unmeasured elements (Titration of a coal) do not enter a derived formula, so -1 is a safe filler.
    std::array<double, kElementCount> analysis;
    analysis.fill(-1.0);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        stored.push_back({std::string(fields[i].field), record.values.at(i)});
        for (int e = 0; e < kElementCount; ++e)
            if (ElementFieldName(e) == fields[i].field)
                analysis[e] = std::get<double>(record.values[i]);
    }
    ComputeDerivedElements(analysis, 0.0);
    for (int e = 0; e < kElementCount; ++e)
        if (IsDerivedElement(e))
            stored.push_back(
                {std::string(ElementFieldName(e)), static_cast<double>(static_cast<float>(analysis[e]))});
    return stored;
}

std::vector<StoredField> StdFieldsToStore(const EditRecord& record) {
    std::vector<StoredField> stored;
    const auto& fields = BlastStdFields();
    for (std::size_t i = 0; i < fields.size(); ++i)
        stored.push_back({std::string(fields[i].field), record.std[i]});
    return stored;
}

} // namespace kalvera
