/*
 * Shows the whole crude table with buttons to add, modify and delete records. The constructor
 * fills the list, connects each editing button to a CTableDialog operation for crude and then
 * applies read-only mode. That mode disables the three editing buttons and leaves Done usable.
 */
#include "database/CCrudeRecords.h"

#include "widgets/HelpDialog.h"

#include "database/CListCtrlEx.h"

#include "ui_CCrudeRecords.h"

namespace kalvera {

CCrudeRecords::CCrudeRecords(Database& db, QtUserInterface& ui, Options options, QWidget* parent)
    : CTableDialog(db, ui, parent), ui_(std::make_unique<Ui::CCrudeRecords>()) {
    ui_->setupUi(this);
    InstallDialogHelp(this, QStringLiteral("tables.html"));
    ui_->recordList->SetMultipleSelection(true);
    ListAllRecords(ui_->recordList, ListTable::Crude);
    connect(ui_->doneButton, &QPushButton::clicked, this, &QDialog::accept);
    // The options live only as long as the constructor runs, so the handlers capture nothing but
    // this.
    connect(ui_->addButton, &QPushButton::clicked, this,
            [this] { AddNewRecord(RecordTable::Crude, ListTable::Crude); });
    connect(ui_->modifyButton, &QPushButton::clicked, this,
            [this] { ModifyRecord(RecordTable::Crude, ListTable::Crude); });
    connect(ui_->deleteButton, &QPushButton::clicked, this,
            [this] { DeleteSelected(ListTable::Crude, DeleteQuestion::None); });
    if (options.readOnly)
        for (QPushButton* button : {ui_->addButton, ui_->deleteButton, ui_->modifyButton})
            button->setEnabled(false);
    ModifyOnEnter(ui_->modifyButton);
}

CCrudeRecords::~CCrudeRecords() = default;

} // namespace kalvera
