/*
 * Shows either the whole additive table or a chosen set of sources. The constructor fills the list
 * once, then connects the buttons to CTableDialog operations that work on additives. Read-only
 * mode turns off the three editing buttons and leaves Done usable.
 */
#include "database/CAdditivesRecords.h"

#include "widgets/HelpDialog.h"

#include "database/CListCtrlEx.h"

#include "ui_CAdditivesRecords.h"

namespace kalvera {

CAdditivesRecords::CAdditivesRecords(Database& db, QtUserInterface& ui, Options options, QWidget* parent)
    : CTableDialog(db, ui, parent), ui_(std::make_unique<Ui::CAdditivesRecords>()) {
    ui_->setupUi(this);
    InstallDialogHelp(this, QStringLiteral("tables.html"));
    ui_->recordList->SetMultipleSelection(false);
    // One non-empty selector list is enough for the selected view, so crude sources alone still
    // avoid the full table.
    if (options.additives.empty() && options.crude.empty() && options.stockpiles.empty())
        ListAllRecords(ui_->recordList, ListTable::Additives);
    else
        FillList(ui_->recordList, [&](TableList& list) {
            FillSelectedAdditives(db_, options.additives, options.crude, options.stockpiles, list);
        });
    connect(ui_->doneButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui_->addButton, &QPushButton::clicked, this,
            [this] { AddNewRecord(RecordTable::Additive, ListTable::Additives); });
    connect(ui_->modifyButton, &QPushButton::clicked, this,
            [this] { ModifyRecord(RecordTable::Additive, ListTable::Additives); });
    connect(ui_->deleteButton, &QPushButton::clicked, this,
            [this] { DeleteSelected(ListTable::Additives, DeleteQuestion::Ask); });
    // Must be set by the caller: a selection of sources does not disable editing by itself.
    if (options.readOnly)
        for (QPushButton* button : {ui_->addButton, ui_->deleteButton, ui_->modifyButton})
            button->setEnabled(false);
    ModifyOnEnter(ui_->modifyButton);
}

CAdditivesRecords::~CAdditivesRecords() = default;

} // namespace kalvera
