#include "database/Backup.h"

#include "database/BoundRows.h"
#include "database/Database.h"
#include "database/Statement.h"
#include "database/Transaction.h"
#include "database/VariantToText.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>

namespace kalvera {

namespace {

// Two backups of one source are told apart by their quantity, as shown with two decimals.
constexpr double kQuantityTolerance = 0.1;

// Appends a copy of the current record of `from`, field by field in field order, to `to`.
void CopyRecord(const Recordset& from, Recordset& to) {
    for (int i = 0; i < from.GetFieldCount() && i < to.GetFieldCount(); ++i)
        to.SetField(i, from.GetField(i));
    to.Update();
}

void AppendCopy(const Recordset& from, Recordset& to) {
    to.AddNew();
    CopyRecord(from, to);
}

double ShownNumber(const BackupListRow& row, size_t column) {
    if (column >= row.size())
        throw DatabaseError("The list row has no column " + std::to_string(column) + ".");
    return std::strtod(row[column].c_str(), nullptr);
}

const std::string& Cell(const BackupListRow& row, size_t column) {
    if (column >= row.size())
        throw DatabaseError("The list row has no column " + std::to_string(column) + ".");
    return row[column];
}

// Picks the backup record to restore: the only one, or the first within the tolerance of the shown
// quantity. `parallel`, when given, moves along with it. False when there is none to restore.
bool ChooseBackup(Recordset& backups, Recordset* parallel, double quantity) {
    if (backups.GetRecordCount() == 0)
        return false;
    backups.MoveFirst();
    if (parallel && parallel->GetRecordCount() > 0)
        parallel->MoveFirst();
    if (backups.GetRecordCount() == 1)
        return true;
    while (!backups.IsEOF()) {
        if (std::fabs(backups.GetField("Quantity").ToDouble() - quantity) < kQuantityTolerance)
            return true;
        backups.MoveNext();
        if (parallel && !parallel->IsEOF())
            parallel->MoveNext();
    }
    return false;
}

// Copies the chosen backup over the first record of `target`, or into a new one when it is empty.
void RestoreInto(const Recordset& backup, Recordset& target) {
    if (target.GetRecordCount() == 0) {
        target.AddNew();
    } else {
        target.MoveFirst();
        target.Edit();
    }
    CopyRecord(backup, target);
}

// The fields of `to` set from those of `from` in the same places, as CopyRecord copies a record: the
// names to insert into, and the source's fields of `alias` to select.
struct CopiedFields {
    std::string into;
    std::string from;
};

CopiedFields FieldsCopied(Database& db, std::string_view from, std::string_view to,
                          const std::string& alias) {
    const TableDef& source = db.GetTableDef(from);
    const TableDef& target = db.GetTableDef(to);
    CopiedFields fields;
    for (size_t i = 0; i < source.fields.size() && i < target.fields.size(); ++i) {
        fields.into += (i ? ", " : "") + QuoteName(target.fields[i].name);
        fields.from += (i ? ", " : "") + alias + "." + QuoteName(source.fields[i].name);
    }
    return fields;
}

// The rows (record, position) of `count` records from `first`, their positions counted from `at`.
std::vector<Variant> RecordRows(const std::vector<Bookmark>& records, size_t first, size_t count,
                                size_t at = 0) {
    std::vector<Variant> values;
    values.reserve(2 * count);
    for (size_t i = 0; i < count; ++i) {
        values.emplace_back(static_cast<long long>(records[first + i]));
        values.emplace_back(static_cast<long long>(at + i));
    }
    return values;
}

} // namespace

void BackupBlast(Database& db, const std::string& name) {
    const Variant blast = db.QueryValue("SELECT rowid FROM main.[Blast] WHERE [Name] = ?", {Variant(name)});
    if (blast.IsNull())
        throw DatabaseError("No current record.");
    BackupBlasts(db, {static_cast<Bookmark>(blast.ToDouble())});
}

void BackupBlasts(Database& db, const std::vector<Bookmark>& blasts) {
    Transaction transaction(db);
    const CopiedFields deviations = FieldsCopied(db, "stdBlast", "backup-stdBlast", "s");
    const CopiedFields blastFields = FieldsCopied(db, "Blast", "backup-Blast", "b");
    const BoundRows rows(db, "kv_backup",
                         {{"kv_rec", BoundRows::Type::Integer}, {"kv_pos", BoundRows::Type::Integer}});
    const std::string fromBlasts = " FROM kv_backup JOIN main.[Blast] b ON b.rowid = kv_backup.kv_rec";
    for (size_t first = 0; first < blasts.size(); first += kBoundRowsPerStatement) {
        const size_t count = std::min(kBoundRowsPerStatement, blasts.size() - first);
        const std::vector<Variant> blastRows = RecordRows(blasts, first, count);
        // Each blast's stdBlast record, the first in stored order should there be more.
        Statement find(
            db, rows.With(count) + "SELECT kv_backup.kv_pos, s.rowid" + fromBlasts +
                    " LEFT JOIN main.[stdBlast] s ON s.[Name] = b.[Name] ORDER BY kv_backup.kv_pos, s.rowid");
        rows.Bind(find, blastRows);
        std::vector<char> found(count, 0);
        std::vector<std::optional<Bookmark>> deviationsOf(count);
        while (find.Step()) {
            const size_t at = static_cast<size_t>(find.ColumnInt64(0));
            if (at >= count || found[at])
                continue;
            found[at] = 1;
            if (!find.ColumnIsNull(1))
                deviationsOf[at] = find.ColumnInt64(1);
        }
        for (char there : found)
            if (!there)
                throw DatabaseError("No current record.");

        // The deviations in runs of blasts with and without them, so that the copies keep the blasts'
        // order.
        for (size_t run = 0; run < count;) {
            const bool has = deviationsOf[run].has_value();
            size_t end = run;
            std::vector<Bookmark> records;
            for (; end < count && deviationsOf[end].has_value() == has; ++end)
                records.push_back(has ? *deviationsOf[end] : blasts[first + end]);
            Statement copy(
                db, rows.With(records.size()) +
                        (has ? "INSERT INTO main.[backup-stdBlast] (" + deviations.into + ") SELECT " +
                                   deviations.from +
                                   " FROM kv_backup JOIN main.[stdBlast] s ON s.rowid = kv_backup.kv_rec"
                             : "INSERT INTO main.[backup-stdBlast] ([Name]) SELECT b.[Name]" + fromBlasts) +
                        " ORDER BY kv_backup.kv_pos");
            rows.Bind(copy, RecordRows(records, 0, records.size(), run));
            copy.Step();
            run = end;
        }
        Statement copy(db, rows.With(count) + "INSERT INTO main.[backup-Blast] (" + blastFields.into +
                               ") SELECT " + blastFields.from + fromBlasts + " ORDER BY kv_backup.kv_pos");
        rows.Bind(copy, blastRows);
        copy.Step();
    }
    transaction.Commit();
}

void BackupStockpile(Database& db, Bookmark stockpile) {
    Recordset source = Recordset::OpenQuery(db, "Select * From [Stockpile] Where rowid = ?",
                                            {Variant(static_cast<long long>(stockpile))});
    if (source.GetRecordCount() == 0)
        throw DatabaseError("No current record.");
    Recordset backup = Recordset::OpenForAppend(db, "backup-Stockpile");
    AppendCopy(source, backup);
}

BackupList ReadBackupList(Database& db, BackupKind kind) {
    Recordset rs = Recordset::OpenQuery(db, kind == BackupKind::Blasts ? "Select * From [backup-Blast]"
                                                                       : "Select * From [backup-Stockpile]");
    BackupList list;
    for (int i = 0; i < rs.GetFieldCount(); ++i)
        list.columns.push_back(rs.GetFieldInfo(i).name);
    for (; !rs.IsEOF(); rs.MoveNext()) {
        BackupListRow row;
        for (int i = 0; i < rs.GetFieldCount(); ++i)
            row.push_back(VariantToText(rs.GetField(i)));
        list.rows.push_back(std::move(row));
    }
    return list;
}

int RestoreBlasts(Database& db, const std::vector<BackupListRow>& selectedRows) {
    Transaction transaction(db);
    int restored = 0;
    for (const BackupListRow& row : selectedRows) {
        const Variant name(Cell(row, 0));
        const double quantity = ShownNumber(row, 4);
        Recordset backups = Recordset::OpenQuery(db, "Select * From [backup-Blast] Where [Name] = ?", {name});
        Recordset stdBackups =
            Recordset::OpenQuery(db, "Select * From [backup-stdBlast] Where [Name] = ?", {name});
        if (!ChooseBackup(backups, &stdBackups, quantity))
            continue;
        Recordset blast = Recordset::OpenQuery(db, "Select * From [Blast] Where [Name] = ?", {name});
        RestoreInto(backups, blast);
        const bool hasStdBackup = !stdBackups.IsEOF() && !stdBackups.IsBOF();
        if (hasStdBackup) {
            // Opened after the blast is saved: a blast renamed to the backup's spelling took its
            // standard deviations along.
            Recordset std = Recordset::OpenQuery(db, "Select * From [stdBlast] Where [Name] = ?", {name});
            RestoreInto(stdBackups, std);
            stdBackups.Delete();
        }
        backups.Delete();
        ++restored;
    }
    transaction.Commit();
    return restored;
}

int RestoreStockpiles(Database& db, const std::vector<BackupListRow>& selectedRows) {
    Transaction transaction(db);
    int restored = 0;
    for (const BackupListRow& row : selectedRows) {
        const std::vector<Variant> key = {Variant(Cell(row, 0)), Variant(Cell(row, 1))};
        const double quantity = ShownNumber(row, 2);
        Recordset backups = Recordset::OpenQuery(
            db, "Select * From [backup-Stockpile] Where [Name] = ? And [Source] = ?", key);
        if (!ChooseBackup(backups, nullptr, quantity))
            continue;
        Recordset stockpile =
            Recordset::OpenQuery(db, "Select * From [Stockpile] Where [Name] = ? And [Source] = ?", key);
        RestoreInto(backups, stockpile);
        backups.Delete();
        ++restored;
    }
    transaction.Commit();
    return restored;
}

void EmptyBackup(Database& db, BackupKind kind) {
    // Both blast backup tables go together, so that they stay parallel.
    Transaction transaction(db);
    if (kind == BackupKind::Blasts) {
        db.Execute("DELETE FROM [backup-Blast]");
        db.Execute("DELETE FROM [backup-stdBlast]");
    } else {
        db.Execute("DELETE FROM [backup-Stockpile]");
    }
    transaction.Commit();
}

} // namespace kalvera
