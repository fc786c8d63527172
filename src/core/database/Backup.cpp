#include "database/Backup.h"

#include "database/Database.h"
#include "database/Transaction.h"
#include "database/VariantToText.h"

#include <cmath>
#include <cstdlib>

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

} // namespace

void BackupBlast(Database& db, const std::string& name) {
    Transaction transaction(db);
    Recordset blast = Recordset::OpenQuery(db, "Select * From [Blast] Where [Name] = ?", {Variant(name)});
    if (blast.GetRecordCount() == 0)
        throw DatabaseError("No current record.");
    Recordset std = Recordset::OpenQuery(db, "Select * From [stdBlast] Where [Name] = ?", {Variant(name)});
    Recordset stdBackup = Recordset::OpenForAppend(db, "backup-stdBlast");
    if (std.GetRecordCount() > 0) {
        AppendCopy(std, stdBackup);
    } else {
        // A blast without standard deviations still gets its parallel record, or the restore would
        // pair the next copies of this name with the wrong deviations.
        stdBackup.AddNew();
        stdBackup.SetField("Name", blast.GetField("Name"));
        stdBackup.Update();
    }
    Recordset blastBackup = Recordset::OpenForAppend(db, "backup-Blast");
    AppendCopy(blast, blastBackup);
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
