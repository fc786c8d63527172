#include "database/BoundRows.h"

namespace kalvera {

std::string BoundRowsWith(std::string_view name, std::string_view columns, std::string_view row,
                          size_t rows) {
    std::string sql = "WITH ";
    sql += name;
    sql += " (";
    sql += columns;
    sql += ") AS (VALUES ";
    sql.reserve(sql.size() + rows * (row.size() + 4) + 2);
    for (size_t i = 0; i < rows; ++i) {
        sql += i ? ", (" : "(";
        sql += row;
        sql += ')';
    }
    sql += ") ";
    return sql;
}

} // namespace kalvera
