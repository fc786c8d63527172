#include "database/CAccess1Blast.h"

#include "database/CAccess1BlastStd.h"

#include "ui_CAccess1Blast.h"

namespace kalvera {

CAccess1Blast::CAccess1Blast(EditRecord record, QtUserInterface& ui, QWidget* parent)
    : CRecordEditDlg(RecordTable::Blast, std::move(record), ui, parent),
      ui_(std::make_unique<Ui::CAccess1Blast>()) {
    ui_->setupUi(this);
    connect(ui_->buttonBox, &QDialogButtonBox::accepted, this, &CAccess1Blast::accept);
    connect(ui_->buttonBox, &QDialogButtonBox::rejected, this, &CAccess1Blast::reject);
    connect(ui_->standardDeviationsButton, &QPushButton::clicked, this, &CAccess1Blast::OnStandardDeviations);
    BindFields();
}

CAccess1Blast::~CAccess1Blast() = default;

void CAccess1Blast::OnStandardDeviations() {
    // The values typed so far are taken over first, so the deviations dialog shows the name as typed.
    if (!ReadFields(NameRules::Skip))
        return;
    CAccess1BlastStd dlg(std::get<std::string>(record_.values.at(0)), record_.std, messages_, this);
    if (dlg.exec() == QDialog::Accepted)
        record_.std = dlg.Values();
}

} // namespace kalvera
