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
// stockpiles, are never deleted. "Update" refreshes the Actual stockpiles from the outside data source
// and stays disabled until that operation is built.
class CModifyStockpiles : public CTableDialog {
    Q_OBJECT
public:
    CModifyStockpiles(Database& db, QtUserInterface& ui, QWidget* parent = nullptr);
    ~CModifyStockpiles() override;

private:
    std::unique_ptr<Ui::CModifyStockpiles> ui_;
};

} // namespace kalvera
