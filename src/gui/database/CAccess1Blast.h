#pragma once

#include "database/CRecordEditDlg.h"

namespace Ui {
class CAccess1Blast;
}

namespace kalvera {

// The "Blast" record dialog. It also holds the blast's 13 standard deviations, which only its
// "Standard Deviations..." button shows; they are stored with the blast when the browse dialog saves it.
class CAccess1Blast : public CRecordEditDlg {
    Q_OBJECT
public:
    CAccess1Blast(EditRecord record, QtUserInterface& ui, QWidget* parent = nullptr);
    ~CAccess1Blast() override;

private:
    void OnStandardDeviations();

    std::unique_ptr<Ui::CAccess1Blast> ui_;
};

} // namespace kalvera
