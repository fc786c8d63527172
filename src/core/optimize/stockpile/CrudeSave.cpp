/*
 * Stores the product of a stockpile optimization as a new Crude record and, if the user chose to
 * subtract, lowers or removes the stockpiles that fed it. Control runs from the prompts to the
 * check of the stocks, then to the insert and the reductions, and ends in one commit. An early
 * return leaves saved unset and tells a refusal apart through refused.
 */
#include "optimize/stockpile/CrudeSave.h"

#include "database/Backup.h"
#include "database/CompositionRecord.h"
#include "database/Database.h"
#include "database/Transaction.h"
#include "messages/MessageTable.h"
#include "messages/UserInterface.h"
#include "optimize/CheckSourcesHold.h"
#include "optimize/SavePrompt.h"
#include "optimize/stockpile/StockpileOptimization.h"

namespace kalvera {

CrudeSaveResult SaveCrude(Database& db, UserInterface& ui, const CrudeSaveInput& input) {
    CrudeSaveResult result;
    const std::optional<double> quantity = StartRecordSave(ui, msg::CrudeNamePrompt, input.tonnes, result);
    if (!quantity)
        return result;

    std::vector<SourceTaking> takings;
    // Tonnes are ordered stockpiles first, so pairing them with the stockpile entries alone leaves
    // the additives out: two stockpiles, one additive and tonnes of 300, 200, 50 give takings of
    // 300 and 200.
    for (size_t s = 0; s < input.stockpileEntries.size() && s < input.tonnes.size(); ++s)
        takings.push_back({NameOfListEntry(input.stockpileEntries[s]), std::nullopt, input.tonnes[s]});

    // The crude, the backups and the reductions stand or fall together, and the write lock taken here keeps
    // the stockpiles as checked until the commit.
    Transaction transaction(db);
    if (result.subtracted && !CheckSourcesHold(db, ui, "Stockpile", takings)) {
        result.refused = true;
        return result;
    }
    AppendCompositionRecord(db, "Crude", {result.name, " ", *quantity, input.composition});
    if (result.subtracted) {
        for (const SourceTaking& taking : takings) {
            if (!(taking.tonnes > kTakenTonnes))
                continue;
            const Variant rowid =
                db.QueryValue("SELECT rowid FROM [Stockpile] WHERE [Name] = ? ORDER BY rowid LIMIT 1",
                              {Variant(taking.name)});
            if (rowid.IsNull())
                continue; // gone since the optimization
            // Has to run before the update or delete below, while the record still holds its old
            // quantity.
            BackupStockpile(db, static_cast<Bookmark>(rowid.ToDouble()));
            const double remainder =
                db.QueryValue("SELECT [Quantity] FROM [Stockpile] WHERE rowid = ?", {rowid}).ToDouble() -
                taking.tonnes;
            if (remainder > kRemainderKept) {
                db.Execute("UPDATE [Stockpile] SET [Quantity] = ? WHERE rowid = ?",
                           {Variant(remainder), rowid});
                ++result.stockpilesReduced;
            } else {
                // Reached also when the remainder is zero or slightly negative from rounding.
                db.Execute("DELETE FROM [Stockpile] WHERE rowid = ?", {rowid});
                ++result.stockpilesDeleted;
            }
        }
    }
    transaction.Commit();
    result.saved = true;
    return result;
}

} // namespace kalvera
