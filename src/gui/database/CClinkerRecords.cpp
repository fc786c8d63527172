/*
 * Shows the clinker table in a list from which records can only be deleted, with CTableDialog
 * doing the work on ListTable::Clinker and read-only mode disabling the delete button.
 */
#include "database/CClinkerRecords.h"

#include "widgets/HelpDialog.h"

#include "database/CListCtrlEx.h"

#include "ui_CClinkerRecords.h"

namespace kalvera {

CClinkerRecords::CClinkerRecords(Database& db, QtUserInterface& ui, Options options, QWidget* parent)
    : CTableDialog(db, ui, parent), ui_(std::make_unique<Ui::CClinkerRecords>()) {
    ui_->setupUi(this);
    InstallDialogHelp(this, QStringLiteral("tables.html"));
    ui_->recordList->SetMultipleSelection(true);
    ListAllRecords(ui_->recordList, ListTable::Clinker);
    connect(ui_->okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui_->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // Deleting runs on the click itself and does not wait for OK.
    connect(ui_->deleteButton, &QPushButton::clicked, this,
            [this] { DeleteSelected(ListTable::Clinker, DeleteQuestion::None); });
    ui_->deleteButton->setEnabled(!options.readOnly);
}

CClinkerRecords::~CClinkerRecords() = default;

} // namespace kalvera
