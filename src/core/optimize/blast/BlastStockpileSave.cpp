#include "optimize/blast/BlastStockpileSave.h"

#include "database/Backup.h"
#include "database/CompositionRecord.h"
#include "database/Database.h"
#include "database/Transaction.h"
#include "messages/MessageTable.h"
#include "messages/UserInterface.h"
#include "optimize/SavePrompt.h"

namespace kalvera {

BlastStockpileSaveResult SaveBlastStockpile(Database& db, UserInterface& ui,
                                            const BlastStockpileInput& input) {
    BlastStockpileSaveResult result;
    const std::optional<double> quantity =
        StartRecordSave(ui, msg::StockpileNamePrompt, input.tonnes, result);
    if (!quantity)
        return result;

    // The stockpile, its backups and the reductions stand or fall together, and the write lock taken
    // here keeps the blasts as checked until the commit.
    Transaction transaction(db);
    if (result.subtracted) {
        std::vector<SourceTaking> takings;
        for (size_t j = 0; j < input.blasts.size() && j < input.tonnes.size(); ++j)
            takings.push_back({input.blasts[j], std::nullopt, input.tonnes[j]});
        if (!CheckSourcesHold(db, ui, "Blast", takings)) {
            result.refused = true;
            return result;
        }
    }
    AppendCompositionRecord(db, "Stockpile", {result.name, " ", *quantity, input.composition});
    if (result.subtracted) {
        for (size_t j = 0; j < input.blasts.size() && j < input.tonnes.size(); ++j) {
            const double taken = input.tonnes[j];
            if (!(taken > kTakenTonnes))
                continue;
            const std::string& blast = input.blasts[j];
            const Variant stored =
                db.QueryValue("SELECT [Quantity] FROM [Blast] WHERE [Name] = ?", {Variant(blast)});
            if (stored.IsNull())
                continue; // removed by an earlier entry of the same name
            BackupBlast(db, blast);
            const double remainder = stored.ToDouble() - taken;
            if (remainder > kRemainderKept) {
                db.Execute("UPDATE [Blast] SET [Quantity] = ? WHERE [Name] = ?",
                           {Variant(remainder), Variant(blast)});
                ++result.blastsReduced;
            } else {
                db.Execute("DELETE FROM [Blast] WHERE [Name] = ?", {Variant(blast)});
                ++result.blastsDeleted;
            }
        }
    }
    transaction.Commit();
    result.saved = true;
    return result;
}

} // namespace kalvera
