/*
 * Connects the crude record's form to the editing shared through CRecordEditDlg;
 * RecordTable::Crude picks the table.
 */
#include "database/CAccess1Crude.h"

#include "ui_CAccess1Crude.h"

namespace kalvera {

CAccess1Crude::CAccess1Crude(EditRecord record, QtUserInterface& ui, QWidget* parent)
    : CRecordEditDlg(RecordTable::Crude, std::move(record), ui, parent),
      ui_(std::make_unique<Ui::CAccess1Crude>()) {
    ui_->setupUi(this);
    connect(ui_->buttonBox, &QDialogButtonBox::accepted, this, &CAccess1Crude::accept);
    connect(ui_->buttonBox, &QDialogButtonBox::rejected, this, &CAccess1Crude::reject);
    BindFields();
}

// Ui::CAccess1Crude is complete here, as unique_ptr needs for deleting it.
CAccess1Crude::~CAccess1Crude() = default;

} // namespace kalvera
