#pragma once

#include "database/Schema.h"

#include <string>
#include <vector>

namespace kalvera {

// The column of every project table on a server that keeps the stored order of its records: the
// record number the file engine calls its rowid. It is not one of the table's fields.
inline constexpr const char* kRowOrderColumn = "kv_row";

// The statements that create a table of the schema on a server with the rules the file engine keeps:
// the same names, real for single and double precision for double fields, required fields with their
// defaults, texts of 1 to 50 characters compared without regard to ASCII case, a unique Name where the
// table has its primary index, and the cascading relation to the parent table.
// A temporary one lives in the connection's own schema, seen by no other connection.
std::vector<std::string> PgCreateTableStatements(const SchemaTable& table, bool temporary = false);

} // namespace kalvera
