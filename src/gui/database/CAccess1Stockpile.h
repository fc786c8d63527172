/*
 * Declares the stockpile variant of the record editor: CRecordEditDlg with its own form in ui_ and
 * no extra behaviour.
 */
#pragma once

#include "database/CRecordEditDlg.h"

namespace Ui {
class CAccess1Stockpile;
}

namespace kalvera {

// The "Stockpile" record dialog.
class CAccess1Stockpile : public CRecordEditDlg {
    Q_OBJECT
public:
    CAccess1Stockpile(EditRecord record, QtUserInterface& ui, QWidget* parent = nullptr);
    ~CAccess1Stockpile() override;

private:
    std::unique_ptr<Ui::CAccess1Stockpile> ui_;
};

} // namespace kalvera
