#pragma once

#include "database/CTableDialog.h"

#include <memory>
#include <string>
#include <vector>

namespace Ui {
class CBackupStockpileRecords;
}

namespace kalvera {

// "Backup Stockpiles": the copies in backup-Stockpile; "Restore" puts the selected copies back.
class CBackupStockpileRecords : public CTableDialog {
    Q_OBJECT
public:
    CBackupStockpileRecords(Database& db, QtUserInterface& ui, QWidget* parent = nullptr);
    ~CBackupStockpileRecords() override;

private:
    std::unique_ptr<Ui::CBackupStockpileRecords> ui_;
};

} // namespace kalvera
