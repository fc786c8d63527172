#include "database/CModifyStockpiles.h"

#include "database/CListCtrlEx.h"

#include "ui_CModifyStockpiles.h"

namespace kalvera {

CModifyStockpiles::CModifyStockpiles(Database& db, QtUserInterface& ui, QWidget* parent)
    : CTableDialog(db, ui, parent), ui_(std::make_unique<Ui::CModifyStockpiles>()) {
    ui_->setupUi(this);
    ui_->recordList->SetMultipleSelection(true);
    ListAllRecords(ui_->recordList, ListTable::Stockpile);
    connect(ui_->doneButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui_->addButton, &QPushButton::clicked, this,
            [this] { AddNewRecord(RecordTable::Stockpile, ListTable::Stockpile); });
    connect(ui_->modifyButton, &QPushButton::clicked, this,
            [this] { ModifyRecord(RecordTable::Stockpile, ListTable::Stockpile); });
    connect(ui_->deleteButton, &QPushButton::clicked, this,
            [this] { DeleteSelected(ListTable::Stockpile, DeleteQuestion::Ask, true); });
    ui_->updateButton->setEnabled(false);
}

CModifyStockpiles::~CModifyStockpiles() = default;

} // namespace kalvera
