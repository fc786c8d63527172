/*
 * Inserts one record with its composition through a statement cached by its text, which differs
 * only in the table name, so that repeated appends to a table can reuse it.
 */
#include "database/CompositionRecord.h"

#include "database/Database.h"
#include "database/Statement.h"

namespace kalvera {

namespace {

std::string InsertSql(std::string_view table) {
    std::string fields = "[Name], [Source], [Quantity]";
    std::string marks = "?, ?, ?";
    for (int e = 0; e < kElementCount; ++e) {
        fields += ", " + QuoteName(ElementFieldName(e));
        marks += ", ?";
    }
    return "INSERT INTO " + QuoteName(table) + " (" + fields + ") VALUES (" + marks + ")";
}

} // namespace

void AppendCompositionRecord(Database& db, std::string_view table, const CompositionRecord& record) {
    std::vector<Variant> values;
    // The values must follow the field order of InsertSql: name, source, quantity, then the
    // elements by index.
    values.reserve(3 + kElementCount);
    values.emplace_back(record.name);
    values.emplace_back(record.source);
    values.emplace_back(record.quantity);
    for (double v : record.values)
        values.emplace_back(static_cast<float>(v));
    Statement& insert = db.Cached(InsertSql(table));
    insert.BindAll(values);
    insert.Step();
    insert.Reset();
}

} // namespace kalvera
