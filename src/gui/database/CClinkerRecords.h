#pragma once

#include "database/CTableDialog.h"

#include <memory>
#include <string>
#include <vector>

namespace Ui {
class CClinkerRecords;
}

namespace kalvera {

// "Clinker": every clinker; records are only deleted here (without a question), never edited.
class CClinkerRecords : public CTableDialog {
    Q_OBJECT
public:
    struct Options {
        bool readOnly = false; // View Table and every selected-sources caller
    };
    CClinkerRecords(Database& db, QtUserInterface& ui, Options options, QWidget* parent = nullptr);
    ~CClinkerRecords() override;

private:
    std::unique_ptr<Ui::CClinkerRecords> ui_;
};

} // namespace kalvera
