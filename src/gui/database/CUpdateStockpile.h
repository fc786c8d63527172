#pragma once

#include "database/UpdateStockpile.h"

#include <QDialog>
#include <QString>

#include <memory>
#include <vector>

namespace Ui {
class CUpdateStockpile;
}

namespace kalvera {

class Database;

// "Update Actual Stockpiles": the stockpiles twice, as sources and as the destination, in stored order.
// The caller sets the database, runs the dialog, and after OK reads the choice.
class CUpdateStockpile : public QDialog {
    Q_OBJECT
public:
    explicit CUpdateStockpile(QWidget* parent = nullptr);
    ~CUpdateStockpile() override;

    // Lists the stockpiles of db; nothing is selected and the delete switch is off. Throws DatabaseError.
    void SetDatabase(Database& db);

    // Read after OK: the destination row (-1 when none), its name, the source rows in ascending order
    // and the delete switch.
    int DestinationIndex() const { return destinationIndex_; }
    const QString& DestinationName() const { return destinationName_; }
    const std::vector<int>& SourceIndexes() const { return sourceIndexes_; }
    bool DeleteSources() const { return deleteSources_; }
    // The same choice by the records' bookmarks, for UpdateStockpile.
    StockpileUpdate Update() const;

    void accept() override;

private:
    std::unique_ptr<Ui::CUpdateStockpile> ui_;
    std::vector<Bookmark> bookmarks_; // of the rows, in list order
    int destinationIndex_ = -1;
    QString destinationName_;
    std::vector<int> sourceIndexes_;
    bool deleteSources_ = false;
};

} // namespace kalvera
