#pragma once

#include "database/CTableDialog.h"

#include <memory>
#include <string>
#include <vector>

namespace Ui {
class CBlastrecords;
}

namespace kalvera {

// "Blasts": every blast by name (View and Modify Table), or the selected blasts of an optimization or
// of the combination analysis with their "Total (Blasts only)" row.
class CBlastrecords : public CTableDialog {
    Q_OBJECT
public:
    struct Options {
        bool readOnly = false;          // View Table and every selected-sources caller
        std::vector<std::string> names; // selected-sources mode when not empty
        bool temporaryTable = false;    // read the selected blasts from temp-Blast
    };
    CBlastrecords(Database& db, QtUserInterface& ui, Options options, QWidget* parent = nullptr);
    ~CBlastrecords() override;

private:
    std::unique_ptr<Ui::CBlastrecords> ui_;
};

} // namespace kalvera
