#pragma once

#include "database/CTableDialog.h"

#include <memory>
#include <string>
#include <vector>

namespace Ui {
class BackupBlastRecords;
}

namespace kalvera {

// "Backup Blasts": the copies in backup-Blast; "Restore" puts the selected copies back into Blast
// and stdBlast and removes them from the backup.
class BackupBlastRecords : public CTableDialog {
    Q_OBJECT
public:
    BackupBlastRecords(Database& db, QtUserInterface& ui, QWidget* parent = nullptr);
    ~BackupBlastRecords() override;

private:
    std::unique_ptr<Ui::BackupBlastRecords> ui_;
};

} // namespace kalvera
