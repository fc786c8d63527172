#include "import/OdbcRows.h"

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
            if (std::optional<double> number = statement_.GetDouble(column))
                values[i] = Variant(*number);
            break;
        case FieldType::Single:
            if (std::optional<float> number = statement_.GetSingle(column))
                values[i] = Variant(*number);
            break;
        }
    }
    return true;
}

} // namespace kalvera::odbc
