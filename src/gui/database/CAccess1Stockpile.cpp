/*
 * Puts a form for one stockpile record on top of CRecordEditDlg, which gets the record and
 * RecordTable::Stockpile.
 */
#include "database/CAccess1Stockpile.h"

#include "ui_CAccess1Stockpile.h"

namespace kalvera {

CAccess1Stockpile::CAccess1Stockpile(EditRecord record, QtUserInterface& ui, QWidget* parent)
    : CRecordEditDlg(RecordTable::Stockpile, std::move(record), ui, parent),
      ui_(std::make_unique<Ui::CAccess1Stockpile>()) {
    ui_->setupUi(this);
    connect(ui_->buttonBox, &QDialogButtonBox::accepted, this, &CAccess1Stockpile::accept);
    connect(ui_->buttonBox, &QDialogButtonBox::rejected, this, &CAccess1Stockpile::reject);
    // Binding comes after setupUi, which creates the form's fields.
    BindFields();
}

CAccess1Stockpile::~CAccess1Stockpile() = default;

} // namespace kalvera
