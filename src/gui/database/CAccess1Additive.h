#pragma once

#include "database/CRecordEditDlg.h"

namespace Ui {
class CAccess1Additive;
}

namespace kalvera {

// The "Additive" record dialog: the only one that checks ranges (its analysis lies within -1 and 100).
class CAccess1Additive : public CRecordEditDlg {
    Q_OBJECT
public:
    CAccess1Additive(EditRecord record, QtUserInterface& ui, QWidget* parent = nullptr);
    ~CAccess1Additive() override;

private:
    std::unique_ptr<Ui::CAccess1Additive> ui_;
};

} // namespace kalvera
