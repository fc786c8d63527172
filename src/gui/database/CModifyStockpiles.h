#pragma once

#include "database/CTableDialog.h"

#include <memory>
#include <string>
#include <vector>

namespace Ui {
class CModifyStockpiles;
}

namespace kalvera {

// "Stockpiles" of Modify Table: add, change and delete stockpiles; the first four rows, the Actual
// stockpiles, are never deleted by "Delete". "Update" blends chosen stockpiles into one of them.
class CModifyStockpiles : public CTableDialog {
    Q_OBJECT
public:
    CModifyStockpiles(Database& db, QtUserInterface& ui, QWidget* parent = nullptr);
    ~CModifyStockpiles() override;

private:
    // "Update": CUpdateStockpile, then the update in one transaction; the destination's row shows the
    // stored record and the deleted sources' rows go, without the table being read again.
    void OnUpdate();

    std::unique_ptr<Ui::CModifyStockpiles> ui_;
};

} // namespace kalvera
