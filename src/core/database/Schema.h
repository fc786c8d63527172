#pragma once

#include "database/Variant.h"

#include <string>
#include <string_view>
#include <vector>

namespace kalvera {

class Database;

// One field of the project schema: name, type and the default as the database stores it.
struct SchemaField {
    std::string name;
    FieldType type;
    std::string defaultValue; // "-1", "0" or a text such as "NewBlast"
};

struct SchemaTable {
    std::string name;
    std::vector<SchemaField> fields;
    bool primaryIndex = false; // "PrimaryIndex": Name is the unique primary key
    std::string relationName;  // one-to-one relation to parentTable on Name, or empty
    std::string parentTable;
};

// The twelve tables of a project database in creation order.
const std::vector<SchemaTable>& ProjectTables();
const SchemaTable* FindProjectTable(const std::string& name);
std::vector<std::string> ProjectTableNames();

// A text field's value as the engines compare it: ASCII letters without regard to case, every other
// byte as it is. Two names of one table are the same record exactly when these are equal.
std::string FoldedText(std::string_view text);

// The statement that creates a table of the schema with its rules; a temporary one lives in the
// connection's own schema, seen by no other connection, and goes when the connection closes.
std::string CreateTableSql(const SchemaTable& table, bool temporary);

// Creates a table of the schema in the database, on either engine; a temporary one as CreateTableSql
// says.
void CreateProjectTable(Database& db, const SchemaTable& table, bool temporary);

// Creates the twelve tables with their rules in an empty, open database, and the four Actual
// stockpiles, in one transaction.
void CreateProjectSchema(Database& db);

// The extension of a project database file.
inline constexpr const char* kProjectDatabaseExtension = "kvdb";

} // namespace kalvera
