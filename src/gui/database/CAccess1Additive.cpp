/*
 * Builds the form for editing one additive record, while the field handling comes from
 * CRecordEditDlg, told the table by RecordTable::Additive.
 */
#include "database/CAccess1Additive.h"

#include "ui_CAccess1Additive.h"

namespace kalvera {

CAccess1Additive::CAccess1Additive(EditRecord record, QtUserInterface& ui, QWidget* parent)
    : CRecordEditDlg(RecordTable::Additive, std::move(record), ui, parent),
      ui_(std::make_unique<Ui::CAccess1Additive>()) {
    ui_->setupUi(this);
    connect(ui_->buttonBox, &QDialogButtonBox::accepted, this, &CAccess1Additive::accept);
    connect(ui_->buttonBox, &QDialogButtonBox::rejected, this, &CAccess1Additive::reject);
    // Runs last, once setupUi has created the form's fields.
    BindFields();
}

CAccess1Additive::~CAccess1Additive() = default;

} // namespace kalvera
