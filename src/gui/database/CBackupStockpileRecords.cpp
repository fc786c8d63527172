/*
 * Lists the stockpile backups and restores the selected ones through CTableDialog; listing and
 * restoring both pass BackupKind::Stockpiles and must stay in step.
 */
#include "database/CBackupStockpileRecords.h"

#include "widgets/HelpDialog.h"

#include "database/CListCtrlEx.h"

#include "ui_CBackupStockpileRecords.h"

namespace kalvera {

CBackupStockpileRecords::CBackupStockpileRecords(Database& db, QtUserInterface& ui, QWidget* parent)
    : CTableDialog(db, ui, parent), ui_(std::make_unique<Ui::CBackupStockpileRecords>()) {
    // Creates recordList and the buttons, so it comes first.
    ui_->setupUi(this);
    InstallDialogHelp(this, QStringLiteral("backups.html"));
    // Several copies can be selected for one click on Restore.
    ui_->recordList->SetMultipleSelection(true);
    ListBackup(ui_->recordList, BackupKind::Stockpiles);
    connect(ui_->doneButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui_->restoreButton, &QPushButton::clicked, this,
            [this] { RestoreSelectedBackups(BackupKind::Stockpiles); });
}

CBackupStockpileRecords::~CBackupStockpileRecords() = default;

} // namespace kalvera
