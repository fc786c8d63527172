#include "database/DatabaseCopy.h"

#include "database/Connection.h"
#include "database/Database.h"
#include "database/PgDatabase.h"
#include "database/PgSchema.h"
#include "database/Schema.h"
#include "database/ServerUri.h"
#include "database/Statement.h"
#include "database/Transaction.h"

#include <cstdint>
#include <filesystem>

namespace kalvera {

namespace {

// One table's records in stored order, each with its place in that order.
struct TableRecords {
    const SchemaTable* table = nullptr;
    std::vector<std::int64_t> order;
    std::vector<std::vector<Variant>> records;
};

std::string FieldList(const SchemaTable& table, std::string (*quote)(std::string_view)) {
    std::string list;
    for (const SchemaField& field : table.fields)
        list += ", " + quote(field.name);
    return list;
}

std::vector<TableRecords> ReadFile(const std::string& path) {
    Database db;
    db.Open(path, ProjectTableNames());
    ReadTransaction read(db);
    std::vector<TableRecords> tables;
    for (const SchemaTable& table : ProjectTables()) {
        TableRecords& out = tables.emplace_back();
        out.table = &table;
        Statement statement(db, "SELECT rowid" + FieldList(table, QuoteName) + " FROM " +
                                    QuoteName(table.name) + " ORDER BY rowid");
        while (statement.Step()) {
            out.order.push_back(statement.ColumnInt64(0));
            std::vector<Variant>& record = out.records.emplace_back();
            for (size_t i = 0; i < table.fields.size(); ++i)
                record.push_back(statement.ColumnValue(static_cast<int>(i) + 1, table.fields[i].type));
        }
    }
    return tables;
}

std::vector<TableRecords> ReadServer(const std::string& uri) {
    PgDatabase db;
    db.Open(uri);
    for (const SchemaTable& table : ProjectTables()) {
        if (!db.HasTable(table.name))
            throw DatabaseError("not a project database: the table " + table.name + " is missing");
    }
    // One snapshot for all the tables, so that a planner saving meanwhile is seen wholly or not at all.
    db.Execute("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    std::vector<TableRecords> tables;
    for (const SchemaTable& table : ProjectTables()) {
        TableRecords& out = tables.emplace_back();
        out.table = &table;
        PgRows rows =
            db.Query("SELECT " + PgQuoteName(kRowOrderColumn) + FieldList(table, PgQuoteName) + " FROM " +
                     PgQuoteName(table.name) + " ORDER BY " + PgQuoteName(kRowOrderColumn));
        for (std::vector<Variant>& row : rows.rows) {
            out.order.push_back(static_cast<std::int64_t>(row.front().ToDouble()));
            row.erase(row.begin());
            // A field's type decides the kind, not the column the server happened to give.
            for (size_t i = 0; i < row.size(); ++i)
                row[i] = row[i].ConvertedTo(table.fields[i].type);
            out.records.push_back(std::move(row));
        }
    }
    db.Execute("COMMIT");
    return tables;
}

std::string Placeholders(size_t count) {
    std::string list;
    for (size_t i = 0; i < count; ++i)
        list += i ? ", ?" : "?";
    return list;
}

void WriteFile(const std::string& path, const std::vector<TableRecords>& tables) {
    std::error_code ec;
    const bool created = !std::filesystem::exists(path, ec);
    Database db;
    if (created)
        db.Create(path);
    else
        db.Open(path);
    try {
        for (const SchemaTable& table : ProjectTables()) {
            if (db.HasTable(table.name))
                throw DatabaseError("The destination already holds project tables: " + table.name);
        }
        Transaction transaction(db);
        for (const SchemaTable& table : ProjectTables())
            db.Execute(CreateTableSql(table, false));
        db.InvalidateTableDefs();
        for (const TableRecords& records : tables) {
            const SchemaTable& table = *records.table;
            Statement insert(db, "INSERT INTO " + QuoteName(table.name) + " (rowid" +
                                     FieldList(table, QuoteName) + ") VALUES (" +
                                     Placeholders(table.fields.size() + 1) + ")");
            for (size_t r = 0; r < records.records.size(); ++r) {
                insert.Bind(1, records.order[r]);
                for (size_t i = 0; i < table.fields.size(); ++i)
                    insert.Bind(static_cast<int>(i) + 2, records.records[r][i]);
                // Single values come from single fields: there is nothing to round.
                db.SetBoundValuesRounded(true);
                insert.Step();
                insert.Reset();
            }
        }
        transaction.Commit();
    } catch (...) {
        db.Close();
        if (created)
            RemoveDatabaseFiles(path);
        throw;
    }
}

void WriteServer(const std::string& uri, const std::vector<TableRecords>& tables) {
    PgDatabase db;
    db.Open(uri);
    for (const SchemaTable& table : ProjectTables()) {
        if (db.HasTable(table.name))
            throw DatabaseError("The destination already holds project tables: " + table.name);
    }
    PgTransaction transaction(db);
    CreatePgProjectTables(db);
    const std::string order = PgQuoteName(kRowOrderColumn);
    for (const TableRecords& records : tables) {
        const SchemaTable& table = *records.table;
        const std::string name = PgQuoteName(table.name);
        const std::string insert = "INSERT INTO " + name + " (" + order + FieldList(table, PgQuoteName) +
                                   ") VALUES (" + Placeholders(table.fields.size() + 1) + ")";
        std::vector<std::vector<Variant>> rows(records.records.size());
        for (size_t r = 0; r < records.records.size(); ++r) {
            rows[r].reserve(table.fields.size() + 1);
            rows[r].emplace_back(static_cast<double>(records.order[r]));
            rows[r].insert(rows[r].end(), records.records[r].begin(), records.records[r].end());
        }
        db.ExecuteEach(insert, rows);
        // Records added later follow the copied ones.
        db.Execute("SELECT setval(pg_get_serial_sequence(?, ?), coalesce(max(" + order + "), 1), max(" +
                       order + ") IS NOT NULL) FROM " + name,
                   {Variant(name), Variant(kRowOrderColumn)});
    }
    transaction.Commit();
}

} // namespace

void CopyProjectDatabase(const std::string& source, const std::string& destination) {
    const std::vector<TableRecords> tables = IsServerUri(source) ? ReadServer(source) : ReadFile(source);
    if (IsServerUri(destination))
        WriteServer(destination, tables);
    else
        WriteFile(destination, tables);
}

} // namespace kalvera
