/*
 * Sets up the form for one coal record and leaves the field handling to CRecordEditDlg, with
 * RecordTable::Coal naming the table.
 */
#include "database/CAccess1Coal.h"

#include "ui_CAccess1Coal.h"

namespace kalvera {

CAccess1Coal::CAccess1Coal(EditRecord record, QtUserInterface& ui, QWidget* parent)
    : CRecordEditDlg(RecordTable::Coal, std::move(record), ui, parent),
      ui_(std::make_unique<Ui::CAccess1Coal>()) {
    ui_->setupUi(this);
    connect(ui_->buttonBox, &QDialogButtonBox::accepted, this, &CAccess1Coal::accept);
    connect(ui_->buttonBox, &QDialogButtonBox::rejected, this, &CAccess1Coal::reject);
    // The form's fields exist by now.
    BindFields();
}

CAccess1Coal::~CAccess1Coal() = default;

} // namespace kalvera
