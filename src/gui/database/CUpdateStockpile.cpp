/*
 * Fills two lists from one query and turns the user's picks into a StockpileUpdate. The lists and
 * bookmarks_ are filled together, so a row number in either list also indexes bookmarks_.
 * SetDatabase has to run first; accept then copies the widget state into members, and Update
 * translates those saved rows into bookmarks.
 */
#include "database/CUpdateStockpile.h"
#include "widgets/HelpDialog.h"

#include "database/Recordset.h"
#include "database/VariantToText.h"

#include "ui_CUpdateStockpile.h"

#include <algorithm>

namespace kalvera {

CUpdateStockpile::CUpdateStockpile(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::CUpdateStockpile>()) {
    ui_->setupUi(this);
    InstallDialogHelp(this, QStringLiteral("actual-stockpiles.html#update"));
    connect(ui_->buttonBox, &QDialogButtonBox::accepted, this, &CUpdateStockpile::accept);
    connect(ui_->buttonBox, &QDialogButtonBox::rejected, this, &CUpdateStockpile::reject);
}

CUpdateStockpile::~CUpdateStockpile() = default;

void CUpdateStockpile::SetDatabase(Database& db) {
    ui_->sourceList->clear();
    ui_->destinationList->clear();
    bookmarks_.clear();
    for (Recordset rs = Recordset::OpenQuery(db, "Select [Name] From [Stockpile]"); !rs.IsEOF();
         rs.MoveNext()) {
        const QString name = QString::fromStdString(VariantToText(rs.GetField(0)));
        ui_->sourceList->addItem(name);
        ui_->destinationList->addItem(name);
        // Pushed once per record, in step with both lists: row 2 of either list belongs to
        // bookmarks_[2]. Skipping or reordering entries in one of the three would make Update pick
        // the wrong record.
        bookmarks_.push_back(rs.GetBookmark());
    }
    ui_->deleteCheck->setChecked(false);
}

void CUpdateStockpile::accept() {
    const QList<QListWidgetItem*> destination = ui_->destinationList->selectedItems();
    destinationIndex_ = destination.isEmpty() ? -1 : ui_->destinationList->row(destination.front());
    destinationName_ = destination.isEmpty() ? QString() : destination.front()->text();
    sourceIndexes_.clear();
    for (QListWidgetItem* item : ui_->sourceList->selectedItems())
        sourceIndexes_.push_back(ui_->sourceList->row(item));
    // selectedItems promises no order, so rows picked as 3 then 1 are stored as 1, 3.
    std::sort(sourceIndexes_.begin(), sourceIndexes_.end());
    deleteSources_ = ui_->deleteCheck->isChecked();
    QDialog::accept();
}

StockpileUpdate CUpdateStockpile::Update() const {
    StockpileUpdate update;
    // Without a destination the result is a default StockpileUpdate, even if sources were picked.
    if (destinationIndex_ < 0)
        return update;
    update.destination = bookmarks_.at(static_cast<size_t>(destinationIndex_));
    update.destinationName = destinationName_.toStdString();
    for (int row : sourceIndexes_)
        update.sources.push_back(bookmarks_.at(static_cast<size_t>(row)));
    update.deleteSources = deleteSources_;
    return update;
}

} // namespace kalvera
