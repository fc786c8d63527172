#pragma once

#include "database/Odbc.h"
#include "database/Variant.h"
#include "import/RowSource.h"

#include <string>
#include <vector>

namespace kalvera::odbc {

// The result of a query on an outside data source as rows of named, typed values, like the rows of an
// imported file. A text column gives its text; a number column a double, or the text it held when that
// is no number; a Null stays Null. Driver failures throw OdbcError.
class QueryRows : public RowSource {
public:
    struct Column {
        std::string name;
        FieldType type;
    };
    QueryRows(OdbcConnection& connection, const std::string& sql, std::vector<Column> columns);

    const std::vector<std::string>& Columns() const override { return names_; }
    bool Next(std::vector<Variant>& values) override;
    std::string Where() const override { return "row " + std::to_string(row_) + " of the outside result"; }

private:
    OdbcStatement statement_;
    std::vector<Column> columns_;
    std::vector<std::string> names_;
    long row_ = 0;
};

} // namespace kalvera::odbc
