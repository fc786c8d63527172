/*
 * Wires a stockpile list to buttons that add, modify, delete and update records, the first three
 * handed to the shared methods of CTableDialog. The constructor fills the list, which also makes
 * it the one those methods work on. The update runs in two guarded steps, first asking for the
 * choices and then writing them, and patches the rows it touched by their keys.
 */
#include "database/CModifyStockpiles.h"

#include "widgets/HelpDialog.h"

#include "database/CListCtrlEx.h"
#include "database/CUpdateStockpile.h"
#include "database/UpdateStockpile.h"
#include "widgets/WaitCursor.h"

#include "ui_CModifyStockpiles.h"

#include <algorithm>

namespace kalvera {

CModifyStockpiles::CModifyStockpiles(Database& db, QtUserInterface& ui, QWidget* parent)
    : CTableDialog(db, ui, parent), ui_(std::make_unique<Ui::CModifyStockpiles>()) {
    ui_->setupUi(this);
    InstallDialogHelp(this, QStringLiteral("tables.html"));
    ui_->recordList->SetMultipleSelection(true);
    ListAllRecords(ui_->recordList, ListTable::Stockpile);
    connect(ui_->doneButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui_->addButton, &QPushButton::clicked, this,
            [this] { AddNewRecord(RecordTable::Stockpile, ListTable::Stockpile); });
    connect(ui_->modifyButton, &QPushButton::clicked, this,
            [this] { ModifyRecord(RecordTable::Stockpile, ListTable::Stockpile); });
    connect(ui_->deleteButton, &QPushButton::clicked, this,
            [this] { DeleteSelected(ListTable::Stockpile, DeleteQuestion::Ask, true); });
    // Comes after ListAllRecords, which sets the list_ that this connects to.
    ModifyOnEnter(ui_->modifyButton);
    connect(ui_->updateButton, &QPushButton::clicked, this, &CModifyStockpiles::OnUpdate);
}

void CModifyStockpiles::OnUpdate() {
    CUpdateStockpile dlg(this);
    StockpileUpdate update;
    // Stays false when the guarded step throws, so a failed dialog ends the update just as a
    // cancelled one does.
    bool chosen = false;
    Guarded([&] {
        dlg.SetDatabase(db_);
        chosen = dlg.exec() == QDialog::Accepted && dlg.DestinationIndex() >= 0;
        update = dlg.Update();
    });
    if (!chosen)
        return;
    Guarded([&] {
        WaitCursor wait;
        const StockpileUpdateResult result = UpdateStockpile(db_, update);
        CListCtrlEx* list = ui_->recordList;
        // Rows are found by their records, which the update named by bookmark.
        for (int row = list->RowCount() - 1; row >= 0; --row) {
            // Going from the last row up, removing row 5 leaves the numbers of rows 0 to 4, still
            // to be visited, unchanged.
            const std::int64_t key = list->Key(row);
            if (key == update.destination && result.written)
                list->ReplaceRow(row, ReadListRow(db_, ListTable::Stockpile, key));
            else if (std::find(result.deleted.begin(), result.deleted.end(), key) != result.deleted.end())
                list->RemoveRow(row);
        }
    });
}

CModifyStockpiles::~CModifyStockpiles() = default;

} // namespace kalvera
