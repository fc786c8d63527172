#include "import/OdbcRows.h"

#include "base/InputRules.h"

namespace kalvera::odbc {

QueryRows::QueryRows(OdbcConnection& connection, const std::string& sql, std::vector<Column> columns)
    : statement_(connection), columns_(std::move(columns)) {
    for (const Column& column : columns_)
        names_.push_back(column.name);
    statement_.Execute(sql);
}

bool QueryRows::Next(std::vector<Variant>& values) {
    if (!statement_.Fetch())
        return false;
    ++row_;
    values.assign(columns_.size(), Variant());
    for (size_t i = 0; i < columns_.size(); ++i) {
        const int column = static_cast<int>(i) + 1;
        switch (columns_[i].type) {
        case FieldType::Text:
            if (std::optional<std::string> text = statement_.GetText(column))
                values[i] = Variant(std::move(*text));
            break;
        case FieldType::Double:
        case FieldType::Single:
            // Read as text, which every driver gives in the same plain form: a driver's own conversion
            // may turn a text into 0 or Null with no word. What is no number stays text for the reader
            // to refuse; infinite and NaN values stay what they are.
            if (std::optional<std::string> text = statement_.GetText(column)) {
                if (const std::optional<double> number = ParseNumberText(*text))
                    values[i] = Variant(*number);
                else
                    values[i] = Variant(std::move(*text));
            }
            break;
        }
    }
    return true;
}

} // namespace kalvera::odbc
