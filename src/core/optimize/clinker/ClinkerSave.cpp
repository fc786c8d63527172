/*
 * Stores the outcome of a clinker run as new crude, clinker and coal records and, if the user
 * agrees, takes the used tonnes off the source records. SaveClinkerResults asks first, opens a
 * transaction, checks that the sources still hold enough, and then lets WriteRecords prompt for
 * names, append and subtract. A failed check or a refused name returns before Commit, so no part
 * of the save stays. Columns are matched by position across sources, tonnes and entries, and loops
 * stop at the shortest list they use.
 */
#include "optimize/clinker/ClinkerSave.h"

#include "database/Backup.h"
#include "database/CompositionRecord.h"
#include "database/Database.h"
#include "database/RecordEdit.h"
#include "database/TableBrowse.h"
#include "database/Transaction.h"
#include "messages/MessageTable.h"
#include "messages/UserInterface.h"
#include "optimize/CheckSourcesHold.h"

#include <optional>

namespace kalvera {
namespace {

double Loi(const SOURCE& s) {
    return static_cast<double>(s.Values[LOI]);
}

// The tonnes of column j without their loss on ignition.
double LoiFree(const SOURCE& s, double x) {
    // A coal adds only its ash to the clinker: 200 t at 15 % ash count as 30 t.
    const double burnt = s.IsCoal() ? static_cast<double>(s.Ash) * x / 100.0 : x;
    // With LOI 10 those 30 t become 27 t. The test for a positive value keeps a missing LOI of -1
    // from raising the tonnes by 1 %.
    return Loi(s) > 0.0 ? burnt * (100.0 - Loi(s)) / 100.0 : burnt;
}

// An additive would fall into the default and name the coal table, so callers pass only stockpile,
// crude or coal.
const char* TableOf(char kind) {
    switch (kind) {
    case SOURCE::Stockpile:
        return "Stockpile";
    case SOURCE::Crude:
        return "Crude";
    default:
        return "Coal";
    }
}

// The columns of one kind that a subtraction touches.
std::vector<size_t> Taken(const ClinkerSaveInput& in, char kind) {
    std::vector<size_t> columns;
    // The limit is strict: a column at or below kTakenTonnes is neither checked nor subtracted,
    // although its tonnes still count in the saved totals.
    for (size_t j = 0; j < in.sources.size() && j < in.tonnes.size() && j < in.entries.size(); ++j)
        if (in.sources[j].kind == kind && in.tonnes[j] > kTakenTonnes)
            columns.push_back(j);
    return columns;
}

// Uses the same columns as Subtract and likewise leaves out entries that cannot be parsed, so the
// check covers exactly what is later taken.
std::vector<SourceTaking> TakingsOf(const ClinkerSaveInput& in, char kind) {
    std::vector<SourceTaking> takings;
    for (size_t j : Taken(in, kind))
        if (std::optional<SourceSelector> selector = ParseSourceEntry(in.entries[j]))
            takings.push_back({selector->name, selector->source, in.tonnes[j]});
    return takings;
}

// Fields, marks and values grow in step, because each value is bound by its position. The element
// loop starts at SiO2 since the coal table has no Titration.
void AppendCoal(Database& db, const std::string& name, const CoalMixRecord& coal) {
    std::string fields = "[Name], [Quantity], [BTU], [Ash], [Volatiles], [Humidity], [Sulfur]";
    std::string marks = "?, ?, ?, ?, ?, ?, ?";
    std::vector<Variant> values{Variant(name),
                                Variant(coal.tonnes),
                                Variant(coal.btu),
                                Variant(static_cast<float>(coal.ash)),
                                Variant(static_cast<float>(coal.volatiles)),
                                Variant(static_cast<float>(coal.humidity)),
                                Variant(static_cast<float>(coal.sulfur))};
    for (int e = SiO2; e < kElementCount; ++e) {
        fields += ", " + QuoteName(ElementFieldName(e));
        marks += ", ?";
        values.emplace_back(static_cast<float>(coal.values[static_cast<size_t>(e)]));
    }
    db.Execute("INSERT INTO [Coal] (" + fields + ") VALUES (" + marks + ")", values);
}

// Takes the tonnes of each column from the first record of its entry; a stockpile is backed up first.
void Subtract(Database& db, const ClinkerSaveInput& in, char kind, ClinkerSaveResult& result) {
    // A table name cannot be a bound value, so it goes into the SQL text quoted, while names and
    // sources are bound.
    const std::string table = QuoteName(TableOf(kind));
    for (size_t j : Taken(in, kind)) {
        const std::optional<SourceSelector> selector = ParseSourceEntry(in.entries[j]);
        if (!selector)
            continue;
        std::string where = " WHERE [Name] = ?";
        std::vector<Variant> key{Variant(selector->name)};
        if (selector->source) {
            where += " AND [Source] = ?";
            key.emplace_back(*selector->source);
        }
        // The rowid pins one record, so that backup, reading and change all hit the same row even
        // when several share a name. Null means that no record matches, and the column is skipped.
        const Variant rowid =
            db.QueryValue("SELECT rowid FROM " + table + where + " ORDER BY rowid LIMIT 1", key);
        if (rowid.IsNull())
            continue;
        const auto bookmark = static_cast<Bookmark>(rowid.ToDouble());
        // This has to come before the UPDATE or DELETE, after which the old quantity is gone from
        // the table.
        if (kind == SOURCE::Stockpile)
            BackupStockpile(db, bookmark);
        // The stock is read from the table now, not taken from the run's SOURCE. With 500 t stored
        // and 120 t taken, 380 t remain; a second column on the same record would then start from
        // 380.
        const double remainder =
            db.QueryValue("SELECT [Quantity] FROM " + table + " WHERE rowid = ?", {Variant(rowid)})
                .ToDouble() -
            in.tonnes[j];
        // At or below kRemainderKept the record is deleted instead of being kept with a scrap of
        // stock.
        if (remainder > kRemainderKept) {
            db.Execute("UPDATE " + table + " SET [Quantity] = ? WHERE rowid = ?",
                       {Variant(remainder), rowid});
            ++result.reduced;
        } else {
            db.Execute("DELETE FROM " + table + " WHERE rowid = ?", {rowid});
            ++result.deleted;
        }
    }
}

// A name the table would refuse ends the save with its message: nothing of it is kept.
struct NameRefused {};

void WriteRecords(Database& db, UserInterface& ui, const ClinkerSaveInput& in, bool raw,
                  ClinkerSaveResult& result);

// Returns false on Cancel, which skips just the one record. A refused name is different: its
// warning is shown and the exception then leaves WriteRecords altogether. The name is cleared
// first because the caller reuses one string for its prompts.
bool Prompt(UserInterface& ui, int prompt, std::string& name) {
    name.clear();
    if (!ui.PromptText(prompt, "", name))
        return false;
    if (const auto refused = CheckNameText("name", name)) {
        ui.Warn(refused->id, refused->args);
        throw NameRefused{};
    }
    return true;
}

} // namespace

// These are the tonnes as charged, with no loss on ignition taken off, unlike SavedClinkerTonnes.
double SavedCrudeTonnes(const ClinkerSaveInput& in) {
    double d = 0.0;
    for (size_t j = 0; j < in.sources.size() && j < in.tonnes.size(); ++j)
        if (in.sources[j].kind == SOURCE::Stockpile || in.sources[j].kind == SOURCE::Additive)
            d += in.tonnes[j];
    return d;
}

// For example, 100 t of crude with LOI 35 give 65 t, and 10 t of coal with 20 % ash and no LOI
// give 2 t, together 67 t.
double SavedClinkerTonnes(const ClinkerSaveInput& in) {
    double b = 0.0;
    for (size_t j = 0; j < in.sources.size() && j < in.tonnes.size(); ++j)
        b += LoiFree(in.sources[j], in.tonnes[j]);
    return b;
}

// Sums each figure times its tonnes first and divides once at the end. Coals of 30 t at 6000 BTU
// and 10 t at 7000 BTU sum to 250000, which over 40 t is 6250.
CoalMixRecord CoalMixOf(const ClinkerSaveInput& in) {
    CoalMixRecord coal;
    for (size_t j = 0; j < in.sources.size() && j < in.tonnes.size(); ++j) {
        const SOURCE& s = in.sources[j];
        if (!s.IsCoal())
            continue;
        const double x = in.tonnes[j];
        coal.tonnes += x;
        coal.btu += static_cast<double>(s.BTU) * x;
        coal.ash += static_cast<double>(s.Ash) * x;
        coal.volatiles += static_cast<double>(s.Volatiles) * x;
        coal.humidity += static_cast<double>(s.Humidity) * x;
        coal.sulfur += static_cast<double>(s.Sulfur) * x;
        for (int e = SiO2; e < kElementCount; ++e)
            coal.values[static_cast<size_t>(e)] += static_cast<double>(s.Values[static_cast<size_t>(e)]) * x;
    }
    // Without coal the divisions below would be by zero. The record stays all zero, and
    // WriteRecords then makes no coal mix.
    if (coal.tonnes == 0.0)
        return coal;
    for (double* average : {&coal.btu, &coal.ash, &coal.volatiles, &coal.humidity, &coal.sulfur})
        *average /= coal.tonnes;
    for (int e = SiO2; e < kElementCount; ++e)
        coal.values[static_cast<size_t>(e)] /= coal.tonnes;
    return coal;
}

ClinkerSaveResult SaveClinkerResults(Database& db, UserInterface& ui, const ClinkerSaveInput& in) {
    ClinkerSaveResult result;
    // This holds the user's answer, not the effect: after Yes and a cancelled name prompt it is
    // true while reduced and deleted may both be 0.
    result.subtracted = ui.Ask(msg::SubtractQuantities);
    const bool raw = in.selection == ClinkerSelection::StockpileAdditivesAndCoal;

    // The records, backups and reductions stand or fall together.
    Transaction transaction(db);
    if (result.subtracted) {
        // Both tables are checked before the first prompt or write. Additives are not among the
        // kinds, as their stock is not tracked.
        for (char kind : {raw ? SOURCE::Stockpile : SOURCE::Crude, SOURCE::Coal})
            if (!CheckSourcesHold(db, ui, TableOf(kind), TakingsOf(in, kind))) {
                result.refused = true;
                return result;
            }
    }

    // Only a refused name is turned into a result; a database exception passes through and also
    // misses Commit. Records written before the refusal may still stand in result.saved, so
    // refused has to be read first.
    try {
        WriteRecords(db, ui, in, raw, result);
    } catch (const NameRefused&) {
        result.refused = true;
        return result;
    }
    transaction.Commit();
    return result;
}

namespace {

// Each block writes its record and then its own reductions, so a cancelled prompt leaves both out
// and the next block still runs.
void WriteRecords(Database& db, UserInterface& ui, const ClinkerSaveInput& in, bool raw,
                  ClinkerSaveResult& result) {
    std::string name;
    const double clinkerTonnes = SavedClinkerTonnes(in);
    if (raw) {
        const double crudeTonnes = SavedCrudeTonnes(in);
        // The tonnage is tested before the prompt, so no name is asked for a crude of 0 t. The
        // stockpiles are reduced with this record and not with the clinker one, since the crude is
        // what they were turned into.
        if (crudeTonnes > 0.0 && Prompt(ui, msg::CrudeNamePrompt, name)) {
            AppendCompositionRecord(db, "Crude", {name, " ", crudeTonnes, in.crude});
            result.saved.push_back("Crude");
            if (result.subtracted)
                Subtract(db, in, SOURCE::Stockpile, result);
        }
        if (clinkerTonnes > 0.0 && Prompt(ui, msg::ClinkerNamePrompt, name)) {
            AppendCompositionRecord(db, "Clinker", {name, " ", clinkerTonnes, in.clinker});
            result.saved.push_back("Clinker");
        }
    } else {
        // In this mode no crude is made, so the crude stock is reduced along with the clinker
        // record.
        if (Prompt(ui, msg::ClinkerNamePrompt, name)) {
            AppendCompositionRecord(db, "Clinker", {name, " ", clinkerTonnes, in.clinker});
            result.saved.push_back("Clinker");
            if (result.subtracted)
                Subtract(db, in, SOURCE::Crude, result);
        }
    }

    // Coal columns from which nothing was taken make no coal mix.
    const CoalMixRecord coal = CoalMixOf(in);
    if (coal.tonnes > 0.0 && Prompt(ui, msg::CoalNamePrompt, name)) {
        AppendCoal(db, name, coal);
        result.saved.push_back("Coal");
        if (result.subtracted)
            Subtract(db, in, SOURCE::Coal, result);
    }
}

} // namespace

} // namespace kalvera
