#include "database/BackupBlastRecords.h"

#include "database/Backup.h"
#include "database/CListCtrlEx.h"

#include "ui_BackupBlastRecords.h"

namespace kalvera {

BackupBlastRecords::BackupBlastRecords(Database& db, QtUserInterface& ui, QWidget* parent)
    : CTableDialog(db, ui, parent), ui_(std::make_unique<Ui::BackupBlastRecords>()) {
    ui_->setupUi(this);
    ui_->recordList->SetMultipleSelection(true);
    FillList(ui_->recordList, [&](TableList& list) {
        BackupList backup = ReadBackupList(db_, BackupKind::Blasts);
        list.columns = std::move(backup.columns);
        for (const auto& cells : backup.rows) {
            ListRow row;
            for (const auto& cell : cells)
                row.Append(cell);
            list.rows.push_back(std::move(row));
        }
    });
    connect(ui_->doneButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui_->restoreButton, &QPushButton::clicked, this, &BackupBlastRecords::OnRestore);
}

BackupBlastRecords::~BackupBlastRecords() = default;

void BackupBlastRecords::OnRestore() {
    const std::vector<int> selected = list_->SelectedRows();
    if (selected.empty())
        return;
    std::vector<BackupListRow> rows;
    for (int row : selected) {
        BackupListRow cells;
        for (std::size_t column = 0; column < list_->Row(row).Size(); ++column)
            cells.emplace_back(list_->Row(row).Cell(column));
        rows.push_back(std::move(cells));
    }
    bool restored = false;
    Guarded([&] {
        RestoreBlasts(db_, rows);
        restored = true;
    });
    // The restore is all or nothing: the rows leave the list only when it went through.
    if (restored)
        for (auto it = selected.rbegin(); it != selected.rend(); ++it)
            list_->RemoveRow(*it);
}

} // namespace kalvera
