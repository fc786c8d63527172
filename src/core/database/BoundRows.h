#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kalvera {

// Rows of values given to one statement at a time, so that a save of thousands of records is a few
// statements rather than one per record (each a round trip on a server). Well within the parameters
// either engine takes in one statement.
inline constexpr size_t kBoundRowsPerStatement = 500;

// "WITH name(columns) AS (VALUES (row), (row), ...) " with `rows` copies of `row`, whose "?"s take the
// values: a table of bound values that the statement after it joins, the same text on both engines. A
// number that a row must compare as one is cast in `row` (CAST(? AS BIGINT)), since the server reads
// the values of a list as texts otherwise.
std::string BoundRowsWith(std::string_view name, std::string_view columns, std::string_view row, size_t rows);

} // namespace kalvera
