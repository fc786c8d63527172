/*
 * Gives the shared record editor CRecordEditDlg a form for coal, owned through ui_; it overrides
 * only the destructor.
 */
#pragma once

#include "database/CRecordEditDlg.h"

namespace Ui {
class CAccess1Coal;
}

namespace kalvera {

// The "Coal" record dialog.
class CAccess1Coal : public CRecordEditDlg {
    Q_OBJECT
public:
    CAccess1Coal(EditRecord record, QtUserInterface& ui, QWidget* parent = nullptr);
    ~CAccess1Coal() override;

private:
    std::unique_ptr<Ui::CAccess1Coal> ui_;
};

} // namespace kalvera
