#pragma once

#include "database/Recordset.h"

#include <string>
#include <vector>

namespace kalvera {

class Database;

// "Update Actual Stockpiles": the sources blended into the destination, by the records' bookmarks.
// The dialog picks rows of a fresh list of the table in stored order; the bookmarks of those rows
// name the very records, so a record another program adds meanwhile cannot shift the choice.
struct StockpileUpdate {
    Bookmark destination = 0;
    std::string destinationName;   // a source of this exact name is never blended into it
    std::vector<Bookmark> sources; // in list order
    bool deleteSources = false;
};

struct StockpileUpdateResult {
    bool written = false;          // false when the total tonnage was 0 or less
    double quantity = 0.0;         // the destination's tonnage after the update
    std::vector<Bookmark> deleted; // the deleted sources, in list order
};

// Runs the update in one transaction: the destination's own tonnage and analysis (an empty destination's
// missing marks count as 0) plus every source of positive tonnage, tonnage-weighted, a missing value
// making the blend missing; derived elements recomputed with free lime 0. The destination keeps its
// Source; its Cl is blended like the oxides. With deleteSources every selected source other than the
// destination record is deleted, also those skipped for a zero tonnage or the destination's name.
// A database failure is thrown with nothing written.
StockpileUpdateResult UpdateStockpile(Database& db, const StockpileUpdate& update);

// Bookmarks of the Stockpile records in stored order: row i of the dialog's lists.
std::vector<Bookmark> StockpileBookmarks(Database& db);

} // namespace kalvera
