/*
 * Lists the backed-up blasts and restores the selected ones, leaving both jobs to CTableDialog and
 * choosing the data with BackupKind::Blasts.
 */
#include "database/BackupBlastRecords.h"

#include "widgets/HelpDialog.h"

#include "database/CListCtrlEx.h"

#include "ui_BackupBlastRecords.h"

namespace kalvera {

BackupBlastRecords::BackupBlastRecords(Database& db, QtUserInterface& ui, QWidget* parent)
    : CTableDialog(db, ui, parent), ui_(std::make_unique<Ui::BackupBlastRecords>()) {
    // The form is built first, since the list and buttons used below exist only afterwards.
    ui_->setupUi(this);
    InstallDialogHelp(this, QStringLiteral("backups.html"));
    ui_->recordList->SetMultipleSelection(true);
    ListBackup(ui_->recordList, BackupKind::Blasts);
    connect(ui_->doneButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui_->restoreButton, &QPushButton::clicked, this,
            [this] { RestoreSelectedBackups(BackupKind::Blasts); });
}

BackupBlastRecords::~BackupBlastRecords() = default;

} // namespace kalvera
