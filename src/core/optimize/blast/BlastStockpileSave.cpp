/*
 * Saves a blend as a stockpile record and, if the user chose so, takes its tonnes out of the
 * blasts. The questions come first, outside the transaction, so no lock is held while the user
 * answers. Check, record and subtraction then follow inside it, in that order.
 */
#include "optimize/blast/BlastStockpileSave.h"

#include "database/CompositionRecord.h"
#include "database/Database.h"
#include "database/Transaction.h"
#include "messages/MessageTable.h"
#include "messages/UserInterface.h"
#include "optimize/SavePrompt.h"
#include "optimize/SubtractFromBlasts.h"

namespace kalvera {

BlastStockpileSaveResult SaveBlastStockpile(Database& db, UserInterface& ui,
                                            const BlastStockpileInput& input) {
    BlastStockpileSaveResult result;
    // Also fills in the result's name and its subtracted choice, which the steps below read.
    const std::optional<double> quantity =
        StartRecordSave(ui, msg::StockpileNamePrompt, input.tonnes, result);
    if (!quantity)
        return result;

    // The stockpile, its backups and the reductions stand or fall together, and the write lock taken
    // here keeps the blasts as checked until the commit.
    Transaction transaction(db);
    std::vector<SourceTaking> takings;
    if (result.subtracted) {
        for (size_t j = 0; j < input.blasts.size() && j < input.tonnes.size(); ++j)
            takings.push_back({input.blasts[j], std::nullopt, input.tonnes[j]});
        // Leaving here skips the commit, and the stockpile record has not been added yet.
        if (!CheckSourcesHold(db, ui, "Blast", takings)) {
            result.refused = true;
            return result;
        }
    }
    AppendCompositionRecord(db, "Stockpile", {result.name, " ", *quantity, input.composition});
    if (result.subtracted) {
        const BlastsTaken taken = SubtractFromBlasts(db, takings);
        result.blastsReduced = taken.reduced;
        result.blastsDeleted = taken.deleted;
    }
    transaction.Commit();
    // Set only once the commit has returned, so a failure never reports a save.
    result.saved = true;
    return result;
}

} // namespace kalvera
