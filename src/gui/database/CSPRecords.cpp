/*
 * Shows stockpile records in a list, either the whole table, read by key as rows come into view,
 * or a chosen set of stockpiles and additives built at once.
 */
#include "database/CSPRecords.h"

#include "widgets/HelpDialog.h"

#include "database/CListCtrlEx.h"

#include "ui_CSPRecords.h"

namespace kalvera {

CSPRecords::CSPRecords(Database& db, QtUserInterface& ui, Options options, QWidget* parent)
    : CTableDialog(db, ui, parent), ui_(std::make_unique<Ui::CSPRecords>()) {
    ui_->setupUi(this);
    InstallDialogHelp(this, QStringLiteral("tables.html"));
    ui_->recordList->SetMultipleSelection(true);
    // One filled selection is enough: no stockpiles and two additives still take the second
    // branch.
    if (options.stockpiles.empty() && options.additives.empty())
        ListAllRecords(ui_->recordList, ListTable::Stockpile);
    else
        FillList(ui_->recordList, [&](TableList& list) {
            FillSelectedStockpiles(db_, options.stockpiles, options.additives, list);
        });
    connect(ui_->okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui_->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

CSPRecords::~CSPRecords() = default;

} // namespace kalvera
