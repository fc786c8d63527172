#pragma once

#include "database/CTableDialog.h"

#include <memory>
#include <string>
#include <vector>

namespace Ui {
class CAdditivesRecords;
}

namespace kalvera {

// "Additives": every additive in the columns of Crude, or the selected additives, crude and stockpiles
// of an optimization with the plain mean of their analyses as "Total".
class CAdditivesRecords : public CTableDialog {
    Q_OBJECT
public:
    struct Options {
        bool readOnly = false; // View Table and every selected-sources caller
        std::vector<SourceSelector> additives, crude, stockpiles; // selected-sources mode when any is set
    };
    CAdditivesRecords(Database& db, QtUserInterface& ui, Options options, QWidget* parent = nullptr);
    ~CAdditivesRecords() override;

private:
    std::unique_ptr<Ui::CAdditivesRecords> ui_;
};

} // namespace kalvera
