#pragma once

#include "database/CTableDialog.h"

#include <memory>
#include <string>
#include <vector>

namespace Ui {
class CCoalRecords;
}

namespace kalvera {

// "Coal": every coal, or the selected coals of the coal optimization with their "Total" row.
class CCoalRecords : public CTableDialog {
    Q_OBJECT
public:
    struct Options {
        bool readOnly = false;          // View Table and every selected-sources caller
        std::vector<std::string> names; // selected-sources mode when not empty
    };
    CCoalRecords(Database& db, QtUserInterface& ui, Options options, QWidget* parent = nullptr);
    ~CCoalRecords() override;

private:
    std::unique_ptr<Ui::CCoalRecords> ui_;
};

} // namespace kalvera
