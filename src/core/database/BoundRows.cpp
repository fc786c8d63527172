/*
 * Turns a list of values into a named WITH table that a statement can join, in two forms chosen
 * once from the kind of database. With writes the clause and Bind fills its parameters, so both
 * must agree on the form, the column order and the number of rows. A file gets one parameter per
 * value; a server gets one array per column, whatever the number of rows.
 */
#include "database/BoundRows.h"

#include "database/Database.h"
#include "database/DatabaseError.h"
#include "database/PgDatabase.h"
#include "database/Statement.h"

namespace kalvera {

namespace {

const char* TypeName(BoundRows::Type type) {
    switch (type) {
    case BoundRows::Type::Integer:
        return "BIGINT";
    case BoundRows::Type::Real:
        return "DOUBLE PRECISION";
    case BoundRows::Type::Text:
        return "TEXT";
    }
    return "TEXT";
}

// An array as the server reads its text: every element quoted, so that a name holding a comma, a brace
// or a quote stays one element.
std::string ArrayText(const std::vector<const char*>& elements) {
    std::string text = "{";
    for (size_t i = 0; i < elements.size(); ++i) {
        if (i)
            text += ',';
        // A null pointer becomes the bare word NULL; in quotes it would be read as a text of four
        // letters.
        if (!elements[i]) {
            text += "NULL";
            continue;
        }
        text += '"';
        // A quote or backslash inside an element gets a backslash in front, so a"b is written
        // "a\"b".
        for (const char* c = elements[i]; *c; ++c) {
            if (*c == '"' || *c == '\\')
                text += '\\';
            text += *c;
        }
        text += '"';
    }
    return text + "}";
}

} // namespace

BoundRows::BoundRows(Database& db, std::string name, std::vector<Column> columns)
    : server_(db.IsServer()), name_(std::move(name)), columns_(std::move(columns)) {}

std::string BoundRows::With(size_t rows) const {
    std::string names;
    for (const Column& column : columns_)
        names += (names.empty() ? "" : ", ") + column.name;
    std::string sql = "WITH " + name_ + " (" + names + ") AS (";
    if (server_) {
        sql += "SELECT * FROM unnest(";
        for (size_t c = 0; c < columns_.size(); ++c)
            sql += std::string(c ? ", " : "") + "CAST(? AS " + TypeName(columns_[c].type) + " ARRAY)";
        return sql + ")) ";
    }
    std::string row;
    for (size_t c = 0; c < columns_.size(); ++c)
        row +=
            std::string(c ? ", " : "") + (columns_[c].type == Type::Text
                                              ? std::string("?")
                                              : std::string("CAST(? AS ") + TypeName(columns_[c].type) + ")");
    sql += "VALUES ";
    // The 4 covers ", (" and ")" around each row, the 2 the closing ") ".
    sql.reserve(sql.size() + rows * (row.size() + 4) + 2);
    for (size_t i = 0; i < rows; ++i)
        sql += (i ? ", (" : "(") + row + ")";
    return sql + ") ";
}

void BoundRows::Bind(Statement& statement, const std::vector<Variant>& values) const {
    const size_t width = columns_.size();
    // This catches only a broken last row: 5 values for 2 columns throw, 4 or 6 pass, so the
    // caller must keep to the row count given to With.
    if (width == 0 || values.size() % width != 0)
        throw DatabaseError("Too few or too many values for the rows of the query text.");
    if (!server_) {
        for (size_t i = 0; i < values.size(); ++i)
            statement.Bind(static_cast<int>(i) + 1, values[i]);
        return;
    }
    // The elements as the server reads each value bound on its own.
    std::vector<std::string> texts;
    const std::vector<const char*> elements = PgParameterTexts(values, texts);
    for (size_t c = 0; c < width; ++c) {
        std::vector<const char*> column;
        column.reserve(values.size() / width);
        // Picks one column out of the row-by-row list: with 2 columns and 6 values, c = 1 takes
        // the values at 1, 3 and 5 and binds them as parameter 2.
        for (size_t i = c; i < values.size(); i += width)
            column.push_back(elements[i]);
        statement.Bind(static_cast<int>(c) + 1, Variant(ArrayText(column)));
    }
}

} // namespace kalvera
