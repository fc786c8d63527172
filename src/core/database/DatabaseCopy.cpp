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
#include <string>

namespace kalvera {

namespace {

// One table's records in stored order, each with its place in that order.
struct TableRecords {
    const SchemaTable* table = nullptr;
    std::vector<std::int64_t> order;
    std::vector<std::vector<Variant>> records;
};

std::string FieldList(const SchemaTable& table) {
    std::string list;
    for (const SchemaField& field : table.fields)
        list += ", " + QuoteName(field.name);
    return list;
}

std::vector<TableRecords> ReadProject(const std::string& path) {
    Database db;
    db.Open(path, ProjectTableNames());
    // One read for all the tables, so that a planner saving meanwhile is seen wholly or not at all.
    ReadTransaction read(db);
    std::vector<TableRecords> tables;
    for (const SchemaTable& table : ProjectTables()) {
        TableRecords& out = tables.emplace_back();
        out.table = &table;
        Statement statement(db, "SELECT rowid" + FieldList(table) + " FROM " + QuoteName(table.name) +
                                    " ORDER BY rowid");
        while (statement.Step()) {
            out.order.push_back(statement.ColumnInt64(0));
            std::vector<Variant>& record = out.records.emplace_back();
            // A field's type decides the kind, whatever the engine gives.
            for (size_t i = 0; i < table.fields.size(); ++i)
                record.push_back(statement.ColumnValue(static_cast<int>(i) + 1, table.fields[i].type));
        }
    }
    return tables;
}

std::string Placeholders(size_t count) {
    std::string list;
    for (size_t i = 0; i < count; ++i)
        list += i ? ", ?" : "?";
    return list;
}

// Records added after the copy follow the copied ones. The file engine numbers on from its largest
// rowid by itself; a server's row order counter knows nothing of the numbers given to it.
void ContinueRowOrder(Database& db, const SchemaTable& table) {
    if (!db.IsServer())
        return;
    db.QueryValue("SELECT setval(pg_get_serial_sequence(quote_ident(?), ?), coalesce(max(rowid), 1), "
                  "max(rowid) IS NOT NULL) FROM " +
                      QuoteName(table.name),
                  {Variant(table.name), Variant(kRowOrderColumn)});
}

// A file takes one prepared insert a record; the values go exactly as read, stray text in a number
// field included.
void InsertRecords(Database& db, const TableRecords& records) {
    const SchemaTable& table = *records.table;
    Statement insert(db, "INSERT INTO " + QuoteName(table.name) + " (rowid" + FieldList(table) +
                             ") VALUES (" + Placeholders(table.fields.size() + 1) + ")");
    for (size_t r = 0; r < records.records.size(); ++r) {
        insert.Bind(1, records.order[r]);
        for (size_t i = 0; i < table.fields.size(); ++i)
            insert.Bind(static_cast<int>(i) + 2, records.records[r][i]);
        // Single values come from single fields: there is nothing to round.
        db.SetBoundValuesRounded(true);
        insert.Step();
        insert.Reset();
    }
    db.SetBoundValuesRounded(false);
}

// A server takes a table's records in one COPY, each with its place in the row order, at a fraction of
// the cost of an insert each. The numbers go in the same exact text as bound ones, so the typed
// columns read the same values; a refused record refuses the whole copy, whose transaction is then
// rolled back.
void CopyRecordsIn(Database& db, const TableRecords& records) {
    const SchemaTable& table = *records.table;
    if (records.records.empty())
        return;
    std::string columns = PgQuoteName(kRowOrderColumn);
    for (const SchemaField& field : table.fields)
        columns += ", " + PgQuoteName(field.name);
    // Sent a piece at a time, while the server reads the pieces before.
    constexpr size_t kPieceBytes = 64 * 1024;
    size_t next = 0;
    const auto nextRows = [&](std::string& piece) {
        for (; next < records.records.size() && piece.size() < kPieceBytes; ++next) {
            piece += std::to_string(records.order[next]);
            for (const Variant& value : records.records[next]) {
                piece += '\t';
                AppendCopyTextField(value, piece);
            }
            piece += '\n';
        }
        return next < records.records.size();
    };
    db.Server()->CopyIn("COPY " + PgQuoteName(table.name) + " (" + columns + ") FROM STDIN", nextRows);
}

void WriteProject(const std::string& path, const std::vector<TableRecords>& tables) {
    std::error_code ec;
    // A server database is never made here: it must exist, and hold no project tables.
    const bool created = !IsServerUri(path) && !std::filesystem::exists(path, ec);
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
            CreateProjectTable(db, table, false);
        db.InvalidateTableDefs();
        for (const TableRecords& records : tables) {
            if (db.IsServer())
                CopyRecordsIn(db, records);
            else
                InsertRecords(db, records);
            ContinueRowOrder(db, *records.table);
        }
        transaction.Commit();
    } catch (...) {
        db.Close();
        if (created)
            RemoveDatabaseFiles(path);
        throw;
    }
}

} // namespace

void CopyProjectDatabase(const std::string& source, const std::string& destination) {
    WriteProject(destination, ReadProject(source));
}

} // namespace kalvera
