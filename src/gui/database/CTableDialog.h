#pragma once

#include "database/Backup.h"
#include "database/RecordEdit.h"
#include "database/TableBrowse.h"

#include <QDialog>

#include <functional>

class QPushButton;

namespace kalvera {

class CListCtrlEx;
class Database;
class QtUserInterface;

// What the browse and backup dialogs share: the list, filling it, and the record operations behind
// "Add New", "Modify" and "Delete", each of which writes to the database at once and updates the list
// in place. An engine error ends the operation, is shown with the engine's text, and the dialog stays.
class CTableDialog : public QDialog {
    Q_OBJECT
protected:
    CTableDialog(Database& db, QtUserInterface& ui, QWidget* parent);

    // Fills the list by fill; on an engine error the rows read so far stay listed and the error is shown.
    void FillList(CListCtrlEx* list, const std::function<void(TableList&)>& fill);
    // Lists every record of the table; the rows are read as they come into view.
    void ListAllRecords(CListCtrlEx* list, ListTable table);
    // Enter or a double click on a row presses modify, when the dialog lets the user modify (the button
    // is enabled); otherwise Enter stays with the dialog's default button.
    void ModifyOnEnter(QPushButton* modify);
    // Runs an operation, showing an engine error instead of letting it out of the event loop.
    void Guarded(const std::function<void()>& operation);

    void AddNewRecord(RecordTable table, ListTable listTable);
    void ModifyRecord(RecordTable table, ListTable listTable);

    enum class DeleteQuestion { None, Ask };
    // Deletes the records of the selected rows and removes the rows, from the last to the first. With
    // keepActual, the first four rows (the Actual stockpiles) are refused with message 29200.
    void DeleteSelected(ListTable listTable, DeleteQuestion question, bool keepActual = false);

    // The backup dialogs: every copy in the backup table of kind, and "Restore" of the selected rows.
    // The restore is all or nothing, so the rows leave the list only when it went through.
    void ListBackup(CListCtrlEx* list, BackupKind kind);
    void RestoreSelectedBackups(BackupKind kind);

    Database& db_;
    QtUserInterface& messages_;
    CListCtrlEx* list_ = nullptr;
};

} // namespace kalvera
