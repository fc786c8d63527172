/*
 * Declares the crude form around the shared CRecordEditDlg, adding no data beyond the widgets held
 * in ui_.
 */
#pragma once

#include "database/CRecordEditDlg.h"

namespace Ui {
class CAccess1Crude;
}

namespace kalvera {

// The "Crude" record dialog.
class CAccess1Crude : public CRecordEditDlg {
    Q_OBJECT
public:
    CAccess1Crude(EditRecord record, QtUserInterface& ui, QWidget* parent = nullptr);
    ~CAccess1Crude() override;

private:
    std::unique_ptr<Ui::CAccess1Crude> ui_;
};

} // namespace kalvera
