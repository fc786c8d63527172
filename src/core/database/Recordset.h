#pragma once

#include "database/Database.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kalvera {

// A bookmark identifies one record for as long as it exists: its rowid.
using Bookmark = std::int64_t;

// A set of records read at open time, with a current position, in the manner of a table-type recordset
// or a dynaset. Writes go to the database at once through bound statements; the set follows them.
class Recordset {
public:
    // Table-type: every record of the table, in stored order.
    static Recordset OpenTable(Database& db, std::string_view table);
    // Table-type for appending only: reads no records, so an append costs the same however many the
    // table holds. It holds the records added through it.
    static Recordset OpenForAppend(Database& db, std::string_view table);
    // Dynaset on query text ("Select * From [Blast] Where [Name] = ?"); the values go to its parameters.
    // A plain select from one table is updatable; without an ORDER BY it runs in stored order.
    static Recordset OpenQuery(Database& db, std::string_view sql, const std::vector<Variant>& values = {});

    Recordset(Recordset&&) noexcept = default;
    Recordset& operator=(Recordset&&) noexcept = default;

    bool IsBOF() const { return rows_.empty() || pos_ < 0; }
    bool IsEOF() const { return rows_.empty() || pos_ >= static_cast<long>(rows_.size()); }
    void MoveFirst();
    void MoveNext();
    void MovePrev();
    void MoveLast();

    long GetRecordCount() const { return static_cast<long>(rows_.size()); }
    // 0-based position of the current record.
    long GetAbsolutePosition() const;
    void SetAbsolutePosition(long position);
    Bookmark GetBookmark() const;
    void SetBookmark(Bookmark bookmark);
    // The record most recently added or changed through this recordset.
    Bookmark GetLastModified() const { return lastModified_; }

    int GetFieldCount() const { return static_cast<int>(fields_.size()); }
    const FieldInfo& GetFieldInfo(int index) const;
    // Index of a field by name (without regard to case); throws when there is none.
    int FieldIndex(std::string_view name) const;

    const Variant& GetField(int index) const;
    const Variant& GetField(std::string_view name) const { return GetField(FieldIndex(name)); }
    // Sets a field of the record being added or edited; the value takes the field's type.
    void SetField(int index, const Variant& value);
    void SetField(std::string_view name, const Variant& value) { SetField(FieldIndex(name), value); }

    void AddNew();
    void Edit();
    // Writes the record being added or edited. A record that breaks a rule of the schema is refused
    // with the engine's message, and nothing is written.
    void Update();
    void CancelUpdate();
    // Deletes the current record; there is no current record until the next move.
    void Delete();

    bool IsUpdatable() const { return !table_.empty(); }
    const std::string& TableName() const { return table_; }
    void Close();

private:
    enum class EditMode { None, Edit, Add };
    struct Row {
        Bookmark bookmark;
        std::vector<Variant> values;
    };

    explicit Recordset(Database& db) : db_(&db) {}
    void Load(const std::string& sql, const std::vector<Variant>& values, bool hasRowid);
    const Row& CurrentRow() const;
    void RequireUpdatable() const;
    void ReadRow(Bookmark bookmark, std::vector<Variant>& values);
    void ClearPending();
    const std::string& WriteSql(bool insert);
    Statement& WriteStatement(bool insert);
    void PrepareDefaults();

    Database* db_;
    std::string table_; // the updatable table, empty when read-only
    std::vector<FieldInfo> fields_;
    std::vector<Row> rows_;
    long pos_ = 0;
    bool onDeleted_ = false;
    EditMode mode_ = EditMode::None;
    // The record being added or edited: the values set so far, by field, and which fields they are.
    std::vector<Variant> pendingValues_;
    std::vector<char> isPending_;
    std::vector<int> pendingFields_; // in field order when written
    // The value a new record takes for each field left unset; Null where the default is not a literal.
    std::vector<Variant> defaults_;
    bool defaultsKnown_ = false;
    std::map<std::pair<bool, std::vector<int>>, std::string> writeSql_;
    // The write statement used last, for the usual run of records that set the same fields.
    Statement* lastWrite_ = nullptr;
    bool lastWriteInsert_ = false;
    std::vector<int> lastWriteFields_;
    std::uint64_t lastWriteGeneration_ = 0;
    Bookmark lastModified_ = 0;
    std::string readRowSql_;
};

} // namespace kalvera
