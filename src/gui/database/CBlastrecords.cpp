/*
 * Shows all blasts, or only the named ones, in a list with editing buttons. The constructor
 * chooses the contents once, and each editing button hands over to a CTableDialog operation for
 * blasts. In read-only mode those buttons are disabled, while Done still closes the dialog.
 */
#include "database/CBlastrecords.h"

#include "widgets/HelpDialog.h"

#include "database/CListCtrlEx.h"

#include "ui_CBlastrecords.h"

namespace kalvera {

CBlastrecords::CBlastrecords(Database& db, QtUserInterface& ui, Options options, QWidget* parent)
    : CTableDialog(db, ui, parent), ui_(std::make_unique<Ui::CBlastrecords>()) {
    ui_->setupUi(this);
    InstallDialogHelp(this, QStringLiteral("tables.html"));
    ui_->recordList->SetMultipleSelection(true);
    // Without names, temporaryTable is not looked at and the full blast list is shown.
    if (options.names.empty())
        ListAllRecords(ui_->recordList, ListTable::Blast);
    else
        FillList(ui_->recordList, [&](TableList& list) {
            FillSelectedBlasts(db_, options.names, options.temporaryTable, list);
        });
    connect(ui_->doneButton, &QPushButton::clicked, this, &QDialog::accept);
    // The handlers capture only this, since options is gone once the constructor returns.
    connect(ui_->addButton, &QPushButton::clicked, this,
            [this] { AddNewRecord(RecordTable::Blast, ListTable::Blast); });
    connect(ui_->modifyButton, &QPushButton::clicked, this,
            [this] { ModifyRecord(RecordTable::Blast, ListTable::Blast); });
    connect(ui_->deleteButton, &QPushButton::clicked, this,
            [this] { DeleteSelected(ListTable::Blast, DeleteQuestion::Ask); });
    if (options.readOnly)
        for (QPushButton* button : {ui_->addButton, ui_->deleteButton, ui_->modifyButton})
            button->setEnabled(false);
    ModifyOnEnter(ui_->modifyButton);
}

CBlastrecords::~CBlastrecords() = default;

} // namespace kalvera
