#pragma once

#include "database/Variant.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kalvera {

class Database;
class Statement;

// Rows of values given to one statement at a time, so that a save of thousands of records is a few
// statements rather than one per record (each a round trip on a server).
inline constexpr size_t kBoundRowsPerStatement = 500;

// A table of bound values that a statement joins like a table: "WITH name (columns) AS (...) " in front
// of it, the values bound in its parameters and nowhere else in its text. On a file the rows are a list
// of VALUES; on a server each column is one array, unnested, since the server plans a list of some
// hundred rows several times slower than it runs it.
class BoundRows {
public:
    // How a column's values compare: as record numbers (BIGINT), numbers (DOUBLE PRECISION) or texts.
    enum class Type { Integer, Real, Text };
    struct Column {
        std::string name;
        Type type;
    };

    BoundRows(Database& db, std::string name, std::vector<Column> columns);

    // The WITH clause for `rows` rows.
    std::string With(size_t rows) const;
    // Binds the rows, given field by field and row by row, to a statement made from With(rows) + ....
    void Bind(Statement& statement, const std::vector<Variant>& values) const;

private:
    bool server_;
    std::string name_;
    std::vector<Column> columns_;
};

} // namespace kalvera
