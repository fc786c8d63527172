#pragma once

#include "database/CTableDialog.h"

#include <memory>
#include <string>
#include <vector>

namespace Ui {
class CCrudeRecords;
}

namespace kalvera {

// "Crude": every crude. Delete asks nothing.
class CCrudeRecords : public CTableDialog {
    Q_OBJECT
public:
    struct Options {
        bool readOnly = false; // View Table and every selected-sources caller
    };
    CCrudeRecords(Database& db, QtUserInterface& ui, Options options, QWidget* parent = nullptr);
    ~CCrudeRecords() override;

private:
    std::unique_ptr<Ui::CCrudeRecords> ui_;
};

} // namespace kalvera
