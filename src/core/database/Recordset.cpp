/*
 * Reads the whole result of a select into memory, moves a position over the rows, and writes
 * changes back by rowid. The Open functions choose the select and decide whether the set can be
 * written; Load then fills fields_ and rows_, except for an append-only set, which reads nothing.
 * An edit runs AddNew or Edit, then SetField, then Update, which writes just the fields set and
 * brings the row in memory into step. An empty table_ makes the set read-only, pos_ with
 * onDeleted_ gives the current record, and mode_ with the pending members holds the open edit.
 */
#include "database/Recordset.h"

#include "database/PgSchema.h"
#include "database/Statement.h"

#include <algorithm>
#include <regex>

namespace kalvera {

namespace {

[[noreturn]] void NoCurrentRecord() {
    throw DatabaseError("No current record.");
}

// Gives the bare name that HasTable and QuoteName work with: "[temp-Blast]" becomes "temp-Blast",
// and a name without brackets comes back as it is.
std::string Unbracket(const std::string& name) {
    if (name.size() >= 2 && name.front() == '[' && name.back() == ']')
        return name.substr(1, name.size() - 2);
    return name;
}

// Matches the start of the declared type, so a length such as the one in "TEXT(50)" does not
// matter. "FLOAT" gives Single, "VARCHAR(20)" gives Text through CHAR, and "DOUBLE" falls through
// to Double.
FieldType TypeOfDeclaration(const std::string& decl, const Statement& statement, int column) {
    std::string upper;
    for (char c : decl)
        upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper.rfind("FLOAT", 0) == 0 || upper.rfind("SINGLE", 0) == 0)
        return FieldType::Single;
    if (upper.rfind("TEXT", 0) == 0 || upper.find("CHAR") != std::string::npos)
        return FieldType::Text;
    if (!upper.empty())
        return FieldType::Double;
    // An expression: its type is that of its value.
    return statement.ColumnValue(column).GetKind() == Variant::Kind::Text ? FieldType::Text
                                                                          : FieldType::Double;
}

} // namespace

// The rowid is selected first because Load takes column 0 as the bookmark. The fields are named
// one by one so that the values line up with def.fields.
Recordset Recordset::OpenTable(Database& db, std::string_view table) {
    const TableDef& def = db.GetTableDef(table);
    Recordset rs(db);
    rs.table_ = def.name;
    std::string columns;
    for (const FieldInfo& field : def.fields)
        columns += ", " + QuoteName(field.name);
    rs.Load("SELECT rowid" + columns + " FROM " + QuoteName(def.name) + " ORDER BY rowid", {}, true);
    // This must follow Load, which appends its own fields_ entries from the result. The table's
    // definition replaces them because it also carries the default values PrepareDefaults reads.
    rs.fields_ = def.fields;
    return rs;
}

// With no rows read the set is at BOF and EOF at once. Update keeps pos_ past the end after each
// record added, so there is still no current record until a move.
Recordset Recordset::OpenForAppend(Database& db, std::string_view table) {
    const TableDef& def = db.GetTableDef(table);
    Recordset rs(db);
    rs.table_ = def.name;
    rs.fields_ = def.fields;
    return rs;
}

// Tries a rewritten select that carries the rowid, and falls back to the text as given. Only the
// first way can set table_ and so make the set updatable.
Recordset Recordset::OpenQuery(Database& db, std::string_view sql, const std::vector<Variant>& values) {
    // A plain select from one table gets the rowid of its records (the bookmark), and stored order when
    // it asks for no order: the engine returns unsorted results in whatever order its plan gives.
    static const std::regex kSelect(
        R"(^\s*select\s+([\s\S]+?)\s+from\s+(\[[^\]]+\]|[A-Za-z_][A-Za-z0-9_]*)([\s\S]*?);?\s*$)",
        std::regex::icase);
    // A comma straight after the table name, or the word join later on, means more than one table.
    // Such a result still gets the first table's rowid as bookmark but stays read-only.
    static const std::regex kJoin(R"(^\s*,|\bjoin\b)", std::regex::icase);
    static const std::regex kOrder(R"(\border\s+by\b)", std::regex::icase);
    // In these forms a result row need not stand for one record, or an ORDER BY added at the end
    // would come after a LIMIT, where it is not valid. They run as written.
    static const std::regex kDistinct(R"(^\s*distinct\b|\bgroup\s+by\b|\bunion\b|\blimit\b)",
                                      std::regex::icase);
    const std::string text(sql);
    std::smatch match;
    if (std::regex_match(text, match, kSelect) &&
        !std::regex_search(match[1].first, match[3].second, kDistinct)) {
        const std::string table = Unbracket(match[2].str());
        const std::string rest = match[3].str();
        const bool join = std::regex_search(rest, kJoin);
        const std::string rowid = QuoteName(table) + ".rowid";
        // Every field, named: a server's table also holds its row order column, which is no field.
        std::string columns = match[1].str();
        if (columns == "*" && !join && db.HasTable(table)) {
            columns.clear();
            for (const FieldInfo& field : db.GetTableDef(table).fields)
                columns += (columns.empty() ? "" : ", ") + QuoteName(table) + "." + QuoteName(field.name);
        }
        std::string rewritten = "SELECT " + rowid + ", " + columns + " FROM " + QuoteName(table) + rest;
        // The rowid also goes last in an order the query asks for, so records that tie, such as
        // two of the same name, come in stored order.
        rewritten += std::regex_search(rest, kOrder) ? ", " + rowid : " ORDER BY " + rowid;
        Recordset rs(db);
        // An alias or a form we do not rewrite does not prepare: the text then runs as it is.
        if (db.CanPrepare(rewritten)) {
            rs.Load(rewritten, values, true);
            // Load knows only the result's names and types. Each field is replaced by the table's
            // own definition, which brings the defaults a new record needs.
            if (!join && db.HasTable(table)) {
                const TableDef& def = db.GetTableDef(table);
                bool allFields = true;
                for (FieldInfo& field : rs.fields_) {
                    const int index = def.FindField(field.name);
                    // An expression, or an alias that is no field of the table, cannot be written
                    // back. One such column leaves table_ empty and the whole set read-only.
                    if (index < 0) {
                        allFields = false;
                        break;
                    }
                    field = def.fields[static_cast<size_t>(index)];
                }
                if (allFields)
                    rs.table_ = def.name;
            }
            return rs;
        }
    }
    Recordset rs(db);
    // Without a rowid Load numbers the rows 1, 2, 3 as bookmarks. Those numbers mean nothing to
    // the table, and the empty table_ keeps them from being used in a write.
    rs.Load(text, values, false);
    return rs;
}

// Appends to fields_ and rows_, so it is meant for a recordset just constructed. The result is
// read to its end here, and later moves never touch the database.
void Recordset::Load(const std::string& sql, const std::vector<Variant>& values, bool hasRowid) {
    Statement statement(*db_, sql);
    statement.BindAll(values);
    // The columns are known once the statement has run (a server runs it at the first step).
    bool more = statement.Step();
    // A server's tables hold their row order column too ("*" of a join gives it): it is no field.
    std::vector<int> columns;
    // The list maps a field's index to its result column. They differ as soon as the rowid leads
    // or a column is skipped: with a rowid, field 0 is column 1.
    for (int c = hasRowid ? 1 : 0; c < statement.ColumnCount(); ++c) {
        if (db_->IsServer() && statement.ColumnName(c) == kRowOrderColumn)
            continue;
        columns.push_back(c);
        FieldInfo field;
        field.name = statement.ColumnName(c);
        fields_.push_back(field);
    }
    bool typed = false;
    std::vector<FieldType> types;
    Bookmark next = 1;
    for (; more; more = statement.Step()) {
        // Types are settled on the first row, since an expression has no declared type and needs a
        // value to tell. Later rows are read with the same types, so a column keeps one type
        // throughout.
        if (!typed) {
            for (size_t i = 0; i < columns.size(); ++i) {
                const FieldType type =
                    TypeOfDeclaration(statement.ColumnDeclType(columns[i]), statement, columns[i]);
                types.push_back(type);
                fields_[i].type = type;
                fields_[i].size = type == FieldType::Text ? 255 : type == FieldType::Single ? 4 : 8;
            }
            typed = true;
        }
        Row row;
        row.bookmark = hasRowid ? statement.ColumnInt64(0) : next++;
        row.values.reserve(columns.size());
        for (size_t i = 0; i < columns.size(); ++i)
            row.values.push_back(statement.ColumnValue(columns[i], types[i]));
        rows_.push_back(std::move(row));
    }
    // With no rows the loop above never set the types. Taking them here lets an empty set still
    // tell its declared text fields from its numbers.
    if (!typed) {
        for (size_t i = 0; i < columns.size(); ++i)
            fields_[i].type = TypeOfDeclaration(statement.ColumnDeclType(columns[i]), statement, columns[i]);
    }
    pos_ = 0;
}

// Clearing onDeleted_ matters in every move: while it is set, CurrentRow refuses even a valid
// position.
void Recordset::MoveFirst() {
    if (rows_.empty())
        NoCurrentRecord();
    pos_ = 0;
    onDeleted_ = false;
}

void Recordset::MoveLast() {
    if (rows_.empty())
        NoCurrentRecord();
    pos_ = static_cast<long>(rows_.size()) - 1;
    onDeleted_ = false;
}

// One step past the last record is allowed and gives EOF: with 3 records, position 2 moves to 3,
// and a further call throws.
void Recordset::MoveNext() {
    if (onDeleted_) {
        onDeleted_ = false; // the records after a deleted one moved up into its place
        return;
    }
    if (IsEOF())
        NoCurrentRecord();
    ++pos_;
}

// After a delete pos_ already stands on the following record, so one step back reaches the one
// before the gap. If the first record was deleted, pos_ becomes -1, which is BOF.
void Recordset::MovePrev() {
    if (onDeleted_) {
        onDeleted_ = false;
        --pos_;
        return;
    }
    if (IsBOF())
        NoCurrentRecord();
    --pos_;
}

// The one check before a stored row is read. onDeleted_ has to be tested apart, because pos_ may
// then point at a valid row that is not yet current.
const Recordset::Row& Recordset::CurrentRow() const {
    if (onDeleted_ || IsBOF() || IsEOF())
        NoCurrentRecord();
    return rows_[static_cast<size_t>(pos_)];
}

// CurrentRow is called just for its exception, so that a position is not returned when there is no
// record.
long Recordset::GetAbsolutePosition() const {
    CurrentRow();
    return pos_;
}

// Unlike MoveNext, this cannot leave the set at EOF: a position equal to the record count is
// refused.
void Recordset::SetAbsolutePosition(long position) {
    if (position < 0 || position >= static_cast<long>(rows_.size()))
        throw DatabaseError("Invalid argument: no record at position " + std::to_string(position) + ".");
    pos_ = position;
    onDeleted_ = false;
}

Bookmark Recordset::GetBookmark() const {
    return CurrentRow().bookmark;
}

// Searches row by row, so the cost grows with the set. An unknown bookmark throws and leaves the
// position as it was.
void Recordset::SetBookmark(Bookmark bookmark) {
    for (size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].bookmark == bookmark) {
            pos_ = static_cast<long>(i);
            onDeleted_ = false;
            return;
        }
    }
    throw DatabaseError("Not a valid bookmark.");
}

const FieldInfo& Recordset::GetFieldInfo(int index) const {
    if (index < 0 || index >= GetFieldCount())
        throw DatabaseError("Item not found in this collection.");
    return fields_[static_cast<size_t>(index)];
}

// The lengths are compared first, so the inner loop can index both names. If a join gives two
// fields of the same name, the first is found.
int Recordset::FieldIndex(std::string_view name) const {
    for (size_t i = 0; i < fields_.size(); ++i) {
        const std::string& field = fields_[i].name;
        if (field.size() != name.size())
            continue;
        bool same = true;
        for (size_t k = 0; k < name.size() && same; ++k)
            same = std::tolower(static_cast<unsigned char>(field[k])) ==
                   std::tolower(static_cast<unsigned char>(name[k]));
        if (same)
            return static_cast<int>(i);
    }
    throw DatabaseError("Item not found in this collection: " + std::string(name) + ".");
}

// During an edit a value already set is returned before the stored one. A new record has no stored
// row, so its unset fields read as Null until Update fills in the defaults.
const Variant& Recordset::GetField(int index) const {
    GetFieldInfo(index);
    if (mode_ != EditMode::None) {
        if (isPending_[static_cast<size_t>(index)])
            return pendingValues_[static_cast<size_t>(index)];
        if (mode_ == EditMode::Add) {
            static const Variant kNull;
            return kNull;
        }
    }
    return CurrentRow().values[static_cast<size_t>(index)];
}

// A field set twice keeps the last value but is listed once, so it gets one parameter in the
// statement. isPending_ is kept apart from the value because Null is itself a value that can be
// set.
void Recordset::SetField(int index, const Variant& value) {
    const FieldInfo& field = GetFieldInfo(index);
    if (mode_ == EditMode::None)
        throw DatabaseError("Update or CancelUpdate without AddNew or Edit.");
    const size_t i = static_cast<size_t>(index);
    pendingValues_[i] = value.ConvertedTo(field.type);
    if (!isPending_[i]) {
        isPending_[i] = 1;
        pendingFields_.push_back(index);
    }
}

// The sizes differ before the first edit and after Close; the lists are then built afresh to match
// fields_.
void Recordset::ClearPending() {
    if (pendingValues_.size() != fields_.size() || isPending_.size() != fields_.size()) {
        pendingValues_.assign(fields_.size(), Variant());
        isPending_.assign(fields_.size(), 0);
    } else {
        // Only the fields set hold anything: clearing them alone keeps a wide record cheap to add.
        for (int index : pendingFields_) {
            pendingValues_[static_cast<size_t>(index)] = Variant();
            isPending_[static_cast<size_t>(index)] = 0;
        }
    }
    pendingFields_.clear();
}

void Recordset::RequireUpdatable() const {
    if (table_.empty())
        throw DatabaseError("Cannot update. Database or object is read-only.");
}

// Needs no current record and does not move pos_. Values of an edit still open are dropped.
void Recordset::AddNew() {
    RequireUpdatable();
    ClearPending();
    mode_ = EditMode::Add;
}

// CurrentRow throws before anything is cleared if there is no record to edit. The position must
// not change until Update, which writes to the row at pos_.
void Recordset::Edit() {
    RequireUpdatable();
    CurrentRow();
    ClearPending();
    mode_ = EditMode::Edit;
}

void Recordset::CancelUpdate() {
    ClearPending();
    mode_ = EditMode::None;
}

// Turns the default texts into typed values once per recordset. A quoted 'NewBlast' loses its
// quotes, and -1 on a number field becomes the number. A field without a default gets Null, which
// makes Update read the record back.
void Recordset::PrepareDefaults() {
    if (defaultsKnown_)
        return;
    defaults_.clear();
    for (const FieldInfo& field : fields_) {
        const std::string& text = field.defaultValue;
        Variant value;
        if (text.size() >= 2 && text.front() == '\'' && text.back() == '\'' &&
            text.find('\'', 1) == text.size() - 1) {
            value = Variant(text.substr(1, text.size() - 2)).ConvertedTo(field.type);
        } else if (!text.empty()) {
            try {
                value = Variant(text).ConvertedTo(field.type);
            } catch (const DatabaseError&) {
                value = Variant(); // an expression: the record is read back after it is written
            }
        }
        defaults_.push_back(value);
    }
    defaultsKnown_ = true;
}

// The statement text for the fields set (pendingFields_ sorted), built once per set of fields.
const std::string& Recordset::WriteSql(bool insert) {
    const std::vector<int>& fields = pendingFields_;
    // The sorted field list is part of the key, so setting fields 2 and 0 finds the same text as 0
    // and 2. The new entry is empty until the text is moved in at the end.
    auto [it, added] = writeSql_.try_emplace({insert, fields});
    if (!added)
        return it->second;
    std::string sql;
    if (insert) {
        sql = "INSERT INTO " + QuoteName(table_);
        // An INSERT with an empty column list is not valid SQL, so a record with nothing set takes
        // this form.
        if (fields.empty()) {
            sql += " DEFAULT VALUES";
        } else {
            std::string names, marks;
            for (int index : fields) {
                names += (names.empty() ? "" : ", ") + QuoteName(fields_[static_cast<size_t>(index)].name);
                marks += marks.empty() ? "?" : ", ?";
            }
            sql += " (" + names + ") VALUES (" + marks + ")";
        }
    } else {
        std::string sets;
        for (int index : fields)
            sets += (sets.empty() ? "" : ", ") + QuoteName(fields_[static_cast<size_t>(index)].name) + " = ?";
        // The rowid is the last parameter, after one for each field; Update binds in that order.
        sql = "UPDATE " + QuoteName(table_) + " SET " + sets + " WHERE rowid = ?";
    }
    it->second = std::move(sql);
    return it->second;
}

// The prepared write for the fields set (pendingFields_ sorted), ready for binding.
Statement& Recordset::WriteStatement(bool insert) {
    // The pointer leads to a statement held by the database's cache, so it is used again only
    // while the cache's generation is the one noted with it.
    if (lastWrite_ && lastWriteInsert_ == insert && lastWriteGeneration_ == db_->CachedGeneration() &&
        lastWriteFields_ == pendingFields_)
        return *lastWrite_; // reset when its last step ended, and every parameter is bound anew
    Statement& statement = db_->Cached(WriteSql(insert));
    lastWrite_ = &statement;
    lastWriteInsert_ = insert;
    lastWriteFields_ = pendingFields_;
    lastWriteGeneration_ = db_->CachedGeneration();
    return statement;
}

// Selects the fields in fields_ order, so result column i is field i. The cached statement is
// reset on both ways out, before the exception too, so it is not left in the middle of a read.
void Recordset::ReadRow(Bookmark bookmark, std::vector<Variant>& values) {
    if (readRowSql_.empty()) {
        std::string columns;
        for (const FieldInfo& field : fields_)
            columns += (columns.empty() ? "" : ", ") + QuoteName(field.name);
        readRowSql_ = "SELECT " + columns + " FROM " + QuoteName(table_) + " WHERE rowid = ?";
    }
    Statement& statement = db_->Cached(readRowSql_);
    statement.Bind(1, bookmark);
    if (!statement.Step()) {
        statement.Reset();
        throw DatabaseError("Record is deleted.");
    }
    values.resize(fields_.size());
    for (size_t i = 0; i < fields_.size(); ++i)
        values[i] = statement.ColumnValue(static_cast<int>(i), fields_[i].type);
    statement.Reset();
}

// The edit is closed only at the end. If the write throws, mode_ and the values set remain, and
// the caller can correct a field and call Update again or cancel.
void Recordset::Update() {
    if (mode_ == EditMode::None)
        throw DatabaseError("Update or CancelUpdate without AddNew or Edit.");
    RequireUpdatable();
    // Fields may be set in any order, but the statement text and the binding below both follow
    // this list.
    if (!std::is_sorted(pendingFields_.begin(), pendingFields_.end()))
        std::sort(pendingFields_.begin(), pendingFields_.end());
    const std::vector<int>& fields = pendingFields_;
    // What the engine stores is what was bound: values take their field's type (singles rounded) before
    // they are bound, so the set keeps them without reading the record back.
    if (mode_ == EditMode::Add) {
        Statement& statement = WriteStatement(true);
        int n = 1;
        for (int index : fields)
            statement.BindKept(n++, pendingValues_[static_cast<size_t>(index)]);
        StepRounded(*db_, statement);
        Row row;
        row.bookmark = db_->LastInsertRowid();
        PrepareDefaults();
        // A Null may stand for a default that is an expression, which only the engine can work
        // out. One Null among the values is enough to read the record back; otherwise no second
        // query is needed.
        bool complete = true;
        row.values.reserve(fields_.size());
        for (size_t i = 0; i < fields_.size(); ++i) {
            if (isPending_[i])
                row.values.push_back(std::move(pendingValues_[i]));
            else
                row.values.push_back(defaults_[i]);
            complete = complete && !row.values.back().IsNull();
        }
        if (!complete)
            ReadRow(row.bookmark, row.values);
        // Taken before the row is added, as the count then changes. With 3 records and pos_ at 3,
        // pos_ goes to 4; left at 3 it would make the new record current.
        const bool atEnd = pos_ >= static_cast<long>(rows_.size());
        rows_.push_back(std::move(row));
        if (atEnd)
            pos_ = static_cast<long>(rows_.size()); // the current record stays what it was: none
        lastModified_ = rows_.back().bookmark;
    } else {
        Row& row = rows_[static_cast<size_t>(pos_)];
        // An edit with no field set writes nothing, since an UPDATE needs something to set, but it
        // still counts as the last modified record.
        if (!fields.empty()) {
            Statement& statement = WriteStatement(false);
            int n = 1;
            for (int index : fields)
                statement.BindKept(n++, pendingValues_[static_cast<size_t>(index)]);
            statement.Bind(n, row.bookmark);
            StepRounded(*db_, statement);
            // No change means that no record has this rowid any more. The row in memory is left
            // alone in that case.
            if (db_->Changes() == 0)
                throw DatabaseError("Record is deleted.");
            for (int index : fields)
                row.values[static_cast<size_t>(index)] =
                    std::move(pendingValues_[static_cast<size_t>(index)]);
        }
        lastModified_ = row.bookmark;
    }
    ClearPending();
    mode_ = EditMode::None;
}

// The bookmark is bound and the statement run before the row is erased, since row refers into
// rows_. Erasing moves the next record to pos_, and onDeleted_ hides it until the next move.
void Recordset::Delete() {
    RequireUpdatable();
    const Row& row = CurrentRow();
    if (mode_ != EditMode::None)
        CancelUpdate();
    Statement& statement = db_->Cached("DELETE FROM " + QuoteName(table_) + " WHERE rowid = ?");
    statement.Bind(1, row.bookmark);
    statement.Step();
    statement.Reset();
    rows_.erase(rows_.begin() + pos_);
    onDeleted_ = true;
}

// fields_ is cleared before ClearPending, which sees the changed size and empties the pending
// lists to match. With table_ empty, later writes are refused.
void Recordset::Close() {
    rows_.clear();
    fields_.clear();
    table_.clear();
    ClearPending();
    mode_ = EditMode::None;
    pos_ = 0;
    onDeleted_ = false;
}

} // namespace kalvera
