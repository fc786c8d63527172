#include "database/RecordAppend.h"

#include "database/Database.h"
#include "database/PgDatabase.h"
#include "database/Statement.h"
#include "database/Transaction.h"

namespace kalvera {

RecordAppend::RecordAppend(Database& db, std::string_view table, std::vector<int> fields) : db_(db) {
    const TableDef& def = db.GetTableDef(table);
    std::string names, serverNames, marks;
    for (int field : fields) {
        if (field < 0 || field >= static_cast<int>(def.fields.size()))
            throw DatabaseError("Item not found in this collection.");
        const FieldInfo& info = def.fields[static_cast<size_t>(field)];
        types_.push_back(info.type);
        names += (names.empty() ? "" : ", ") + QuoteName(info.name);
        serverNames += (serverNames.empty() ? "" : ", ") + PgQuoteName(info.name);
        marks += marks.empty() ? "?" : ", ?";
    }
    // The definition holds the server's own spelling of the names.
    if (db.IsServer() && !fields.empty())
        copySql_ = "COPY " + PgQuoteName(def.name) + " (" + serverNames + ") FROM STDIN";
    insertSql_ = fields.empty()
                     ? "INSERT INTO " + QuoteName(def.name) + " DEFAULT VALUES"
                     : "INSERT INTO " + QuoteName(def.name) + " (" + names + ") VALUES (" + marks + ")";
}

void RecordAppend::Add(const std::vector<Variant>& values) {
    if (values.size() != types_.size())
        throw DatabaseError("Too few or too many values for the fields.");
    for (size_t i = 0; i < values.size(); ++i)
        values_.push_back(values[i].ConvertedTo(types_[i]));
    ++count_;
}

void RecordAppend::Write() {
    if (count_ == 0)
        return;
    if (copySql_.empty())
        return WriteEach();
    PgDatabase& server = *db_.Server();
    const EmptiedAfter emptied{*this};
    // The records are put in COPY's form as they are sent, a piece at a time, while the server reads
    // the pieces before.
    constexpr size_t kPieceBytes = 64 * 1024;
    const size_t fields = types_.size();
    size_t next = 0;
    const auto nextRows = [&](std::string& piece) {
        for (; next < count_ && piece.size() < kPieceBytes; ++next) {
            for (size_t i = 0; i < fields; ++i) {
                if (i > 0)
                    piece += '\t';
                AppendCopyTextField(values_[next * fields + i], piece);
            }
            piece += '\n';
        }
        return next < count_;
    };
    // A refused COPY gives up the server's transaction unless it ran in a savepoint of its own.
    const bool guarded = db_.InTransaction();
    if (guarded)
        server.Execute("SAVEPOINT kv_append");
    try {
        server.CopyIn(copySql_, nextRows);
    } catch (const DatabaseError&) {
        if (guarded) {
            try {
                server.Execute("ROLLBACK TO SAVEPOINT kv_append; RELEASE SAVEPOINT kv_append");
            } catch (const DatabaseError&) {
                // The connection is gone: the server drops the transaction with it.
            }
        }
        throw;
    }
    if (guarded)
        server.Execute("RELEASE SAVEPOINT kv_append");
}

void RecordAppend::WriteEach() {
    const EmptiedAfter emptied{*this};
    Transaction all(db_);
    Statement& statement = db_.Cached(insertSql_);
    const size_t fields = types_.size();
    for (size_t record = 0; record < count_; ++record) {
        for (size_t i = 0; i < fields; ++i)
            statement.BindKept(static_cast<int>(i) + 1, values_[record * fields + i]);
        // The values took their fields' types when they were added.
        StepRounded(db_, statement);
    }
    all.Commit();
}

} // namespace kalvera
