/*
 * Fills a list from the database and carries out record operations on its rows. FillList stores
 * the list in list_, which the add, modify, delete and restore methods use, so a list has to be
 * filled before any of them runs. Each operation writes to the database first and touches the list
 * only after that succeeded. Added and modified rows are read back from the database, so they show
 * what was stored. Errors are caught on the way and shown through messages_.
 */
#include "database/CTableDialog.h"

#include "database/CListCtrlEx.h"
#include "database/CRecordEditDlg.h"
#include "database/Database.h"
#include "messages/MessageTable.h"
#include "widgets/HandlerGuard.h"
#include "widgets/QtUserInterface.h"
#include "widgets/WaitCursor.h"

#include <QPushButton>

#include <algorithm>
#include <exception>

namespace kalvera {

CTableDialog::CTableDialog(Database& db, QtUserInterface& ui, QWidget* parent)
    : QDialog(parent), db_(db), messages_(ui) {}

void CTableDialog::FillList(CListCtrlEx* list, const std::function<void(TableList&)>& fill) {
    list_ = list;
    TableList contents;
    QString error;
    {
        // The block ends the wait cursor before the error message opens below.
        WaitCursor wait;
        try {
            fill(contents);
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        list->SetColumns(contents.columns);
        list->SetRows(std::move(contents.rows));
        if (!contents.caption.empty())
            setWindowTitle(QString::fromStdString(contents.caption));
    }
    if (!error.isEmpty())
        messages_.ShowError(error);
}

// Works in two steps: FillList sets the columns with no rows, then SetKeys lists the records. When
// reading the keys fails, keys stays empty and so does the list.
void CTableDialog::ListAllRecords(CListCtrlEx* list, ListTable table) {
    std::vector<std::int64_t> keys;
    FillList(list, [&](TableList& contents) {
        const bool additives = table == ListTable::Additives;
        contents.caption = additives ? "Additives" : "";
        contents.columns = ListColumns(db_, additives ? "Crude" : ListTableName(table));
        keys = ListKeys(db_, table);
    });
    // The reader outlives this call, so it holds the table by value and refers to the database
    // itself, not to this dialog or its locals.
    list->SetKeys(keys, [&db = db_, table](const std::vector<std::int64_t>& wanted) {
        return ReadListRows(db, table, wanted);
    });
}

// A button disabled at this point gets no connection at all, which leaves Enter to the default
// button. One disabled later is caught by the second test, when a row is activated.
void CTableDialog::ModifyOnEnter(QPushButton* modify) {
    if (!modify->isEnabled())
        return;
    connect(list_, &CListCtrlEx::RowActivated, modify, [modify] {
        if (modify->isEnabled())
            modify->click();
    });
}

void CTableDialog::Guarded(const std::function<void()>& operation) {
    // The qualified name is needed because the member function hides the free one.
    kalvera::Guarded(messages_, operation);
}

void CTableDialog::AddNewRecord(RecordTable table, ListTable listTable) {
    auto dlg = MakeRecordEditDialog(table, InitialRecord(table), messages_, this);
    // The save callback sets this through its reference. The dialog is accepted only after the
    // save returned without throwing, so the -1 never reaches ReadListRow.
    std::int64_t rowid = -1;
    dlg->SetSave([&](const EditRecord& r) { return CheckRecordAgainstTable(db_, table, r, std::nullopt); },
                 [&](const EditRecord& r) { rowid = AddRecord(db_, table, r); });
    if (dlg->exec() != QDialog::Accepted)
        return;
    // The new record goes to the end of the list, unsorted, until the dialog is opened again.
    Guarded([&] { list_->AppendRow(ReadListRow(db_, listTable, rowid)); });
}

void CTableDialog::ModifyRecord(RecordTable table, ListTable listTable) {
    const int row = list_->SelectionMark();
    if (row < 0)
        return;
    const std::int64_t rowid = list_->Key(row);
    std::optional<EditRecord> record;
    // Throwing for a missing record shows it the same way as an engine error; in both cases record
    // stays empty and the method ends below.
    Guarded([&] {
        record = LoadRecord(db_, table, rowid);
        if (!record)
            throw DatabaseError("The record of this row is no longer in the table.");
    });
    if (!record)
        return;
    auto dlg = MakeRecordEditDialog(table, std::move(*record), messages_, this);
    // The check gets the record's own rowid here, while a new record has none to give.
    dlg->SetSave([&](const EditRecord& r) { return CheckRecordAgainstTable(db_, table, r, rowid); },
                 [&](const EditRecord& r) { kalvera::ModifyRecord(db_, table, rowid, r); });
    if (dlg->exec() != QDialog::Accepted)
        return;
    Guarded([&] { list_->ReplaceRow(row, ReadListRow(db_, listTable, rowid)); });
}

void CTableDialog::DeleteSelected(ListTable listTable, DeleteQuestion question, bool keepActual) {
    std::vector<int> selected = list_->SelectedRows();
    if (selected.empty())
        return;
    if (question == DeleteQuestion::Ask && !messages_.Ask(msg::ConfirmDeleteRecords))
        return;
    std::vector<int> toDelete = selected;
    if (keepActual) {
        // The split goes by row numbers, not keys, so it depends on the Actual stockpiles being
        // listed first. The message appears once for each refused row.
        const StockpileDeletion split = SplitStockpileDeletion(selected);
        for (std::size_t i = 0; i < split.refused.size(); ++i)
            messages_.Inform(msg::CannotDeleteActual);
        toDelete = split.deleted;
    }
    // Rows stay in the list until the loop is done, so the row numbers remain right for Key. If
    // rows 5, 7 and 9 are chosen and 9 fails, this holds 5 and 7; row 7 is then removed before row
    // 5, which would otherwise shift it to 6.
    std::vector<int> deleted;
    Guarded([&] {
        for (int row : toDelete) {
            DeleteListRecord(db_, listTable, list_->Key(row));
            deleted.push_back(row);
        }
    });
    // Only rows whose record is gone leave the list, also when an error stopped the deletions.
    for (auto it = deleted.rbegin(); it != deleted.rend(); ++it)
        list_->RemoveRow(*it);
}

void CTableDialog::ListBackup(CListCtrlEx* list, BackupKind kind) {
    FillList(list, [&](TableList& contents) {
        BackupList backup = ReadBackupList(db_, kind);
        contents.columns = std::move(backup.columns);
        for (const auto& cells : backup.rows) {
            ListRow row;
            for (const auto& cell : cells)
                row.Append(cell);
            contents.rows.push_back(std::move(row));
        }
    });
}

void CTableDialog::RestoreSelectedBackups(BackupKind kind) {
    const std::vector<int> selected = list_->SelectedRows();
    if (selected.empty())
        return;
    // The restore is given the cells as the list shows them, not keys, so they are copied out
    // before anything changes.
    std::vector<BackupListRow> rows;
    for (int row : selected) {
        BackupListRow cells;
        for (std::size_t column = 0; column < list_->Row(row).Size(); ++column)
            cells.emplace_back(list_->Row(row).Cell(column));
        rows.push_back(std::move(cells));
    }
    bool restored = false;
    Guarded([&] {
        if (kind == BackupKind::Blasts)
            RestoreBlasts(db_, rows);
        else
            RestoreStockpiles(db_, rows);
        // Reached only when the restore did not throw.
        restored = true;
    });
    if (restored)
        for (auto it = selected.rbegin(); it != selected.rend(); ++it)
            list_->RemoveRow(*it);
}

} // namespace kalvera
