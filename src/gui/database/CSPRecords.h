#pragma once

#include "database/CTableDialog.h"

#include <memory>
#include <string>
#include <vector>

namespace Ui {
class CSPRecords;
}

namespace kalvera {

// "Stockpiles" of View Table, or the selected stockpiles and additives of an optimization with the
// "Total (Stockpiles only)" row over the stockpiles.
class CSPRecords : public CTableDialog {
    Q_OBJECT
public:
    struct Options {
        std::vector<SourceSelector> stockpiles, additives; // selected-sources mode when either is set
    };
    CSPRecords(Database& db, QtUserInterface& ui, Options options, QWidget* parent = nullptr);
    ~CSPRecords() override;

private:
    std::unique_ptr<Ui::CSPRecords> ui_;
};

} // namespace kalvera
