/*
 * Saves an optimized coal mix as a new Coal record and, when the user asked for it, takes the used
 * tonnes off the coals it was blended from. The prompts come before the transaction opens, so the
 * write lock is not held while a name is typed, and a cancelled save has changed nothing. The
 * insert and the reductions share one transaction and take effect together at the final commit.
 */
#include "optimize/coal/CoalSave.h"

#include "chemistry/Elements.h"
#include "database/Database.h"
#include "database/Transaction.h"
#include "messages/MessageTable.h"
#include "messages/UserInterface.h"
#include "optimize/CheckSourcesHold.h"
#include "optimize/SavePrompt.h"

namespace kalvera {

namespace {

// Name, Quantity, BTU as a double, then Ash .. C4AF in single precision; Cl keeps the table default.
void AppendCoalRecord(Database& db, const std::string& name, double quantity, const CoalMixValues& values) {
    std::string columns = "[Name], [Quantity]";
    std::string marks = "?, ?";
    std::vector<Variant> bound{Variant(name), Variant(quantity)};
    for (int c = 0; c < kCoalElementCount; ++c) {
        // Ash indices map one to one onto elements: c = 5 gives ElementFieldName(1), c = 6 gives
        // ElementFieldName(2). Names, marks and values grow in the same pass, which keeps them
        // aligned.
        columns += ", " + QuoteName(c < kCoalAshFirst ? CoalElementLabel(c)
                                                      : ElementFieldName(c - kCoalAshFirst + 1));
        marks += ", ?";
        const double value = values[static_cast<size_t>(c)];
        bound.emplace_back(c == 0 ? value : static_cast<double>(static_cast<float>(value)));
    }
    db.Execute("INSERT INTO [Coal] (" + columns + ") VALUES (" + marks + ")", bound);
}

} // namespace

CoalSaveResult SaveCoalMix(Database& db, UserInterface& ui, const CoalSaveInput& input) {
    CoalSaveResult result;
    const std::optional<double> quantity = StartRecordSave(ui, msg::CoalNamePrompt, input.tonnes, result);
    if (!quantity)
        return result;
    std::vector<SourceTaking> takings;
    for (size_t j = 0; j < input.names.size() && j < input.tonnes.size(); ++j)
        takings.push_back({input.names[j], std::nullopt, input.tonnes[j]});

    // The mix and the reductions stand or fall together; the write lock keeps the coals as checked.
    Transaction transaction(db);
    // Must precede the insert, so that a refusal returns before anything is written.
    if (result.subtracted && !CheckSourcesHold(db, ui, "Coal", takings)) {
        result.refused = true;
        return result;
    }
    AppendCoalRecord(db, result.name, *quantity, input.composition);
    if (result.subtracted) {
        for (const SourceTaking& taking : takings) {
            // The negated comparison also skips a NaN tonnage.
            if (!(taking.tonnes > kTakenTonnes))
                continue;
            // Names can repeat; the lowest rowid is the record ReadCoalSources took the values
            // from.
            const Variant rowid = db.QueryValue(
                "SELECT rowid FROM [Coal] WHERE [Name] = ? ORDER BY rowid LIMIT 1", {Variant(taking.name)});
            if (rowid.IsNull())
                continue;
            const double remainder =
                db.QueryValue("SELECT [Quantity] FROM [Coal] WHERE rowid = ?", {rowid}).ToDouble() -
                taking.tonnes;
            // With 500 t held and 499.95 t taken, the remaining 0.05 t is dropped together with
            // the record.
            if (remainder > kRemainderKept) {
                db.Execute("UPDATE [Coal] SET [Quantity] = ? WHERE rowid = ?", {Variant(remainder), rowid});
                ++result.coalsReduced;
            } else {
                db.Execute("DELETE FROM [Coal] WHERE rowid = ?", {rowid});
                ++result.coalsDeleted;
            }
        }
    }
    transaction.Commit();
    result.saved = true;
    return result;
}

} // namespace kalvera
