/*
 * Shows every coal or only the named ones, depending on options.names. The list is filled once in
 * the constructor; after that the buttons drive CTableDialog's add, modify and delete operations
 * for coal. Read-only mode disables those three buttons but not Done.
 */
#include "database/CCoalRecords.h"

#include "widgets/HelpDialog.h"

#include "database/CListCtrlEx.h"

#include "ui_CCoalRecords.h"

namespace kalvera {

CCoalRecords::CCoalRecords(Database& db, QtUserInterface& ui, Options options, QWidget* parent)
    : CTableDialog(db, ui, parent), ui_(std::make_unique<Ui::CCoalRecords>()) {
    ui_->setupUi(this);
    InstallDialogHelp(this, QStringLiteral("tables.html"));
    ui_->recordList->SetMultipleSelection(true);
    // An empty selection means all coals, not an empty list.
    if (options.names.empty())
        ListAllRecords(ui_->recordList, ListTable::Coal);
    else
        FillList(ui_->recordList, [&](TableList& list) { FillSelectedCoals(db_, options.names, list); });
    connect(ui_->doneButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui_->addButton, &QPushButton::clicked, this,
            [this] { AddNewRecord(RecordTable::Coal, ListTable::Coal); });
    connect(ui_->modifyButton, &QPushButton::clicked, this,
            [this] { ModifyRecord(RecordTable::Coal, ListTable::Coal); });
    connect(ui_->deleteButton, &QPushButton::clicked, this,
            [this] { DeleteSelected(ListTable::Coal, DeleteQuestion::Ask); });
    // Naming coals does not imply read-only; the caller sets that separately.
    if (options.readOnly)
        for (QPushButton* button : {ui_->addButton, ui_->deleteButton, ui_->modifyButton})
            button->setEnabled(false);
    ModifyOnEnter(ui_->modifyButton);
}

CCoalRecords::~CCoalRecords() = default;

} // namespace kalvera
