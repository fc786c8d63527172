/*
 * Turns the entries chosen in the source lists into the ordered columns of a clinker run and reads
 * each column's record. ReadClinkerSourceLists writes the entry texts with FormatSourceEntry and
 * FetchEntry reads them back with ParseSourceEntry, so both must agree on the format. ColumnsOf
 * fixes the column order, and ReadClinkerSources returns exactly one SOURCE per column, found or
 * not. That keeps an index valid across entries, kinds and sources.
 */
#include "optimize/clinker/ClinkerSource.h"

#include "database/Database.h"
#include "database/Recordset.h"
#include "database/Statement.h"
#include "database/TableBrowse.h"
#include "optimize/TonnageConstraintList.h"
#include "optimize/clinker/CClinkerOptParameters.h"

#include <algorithm>
#include <optional>

namespace kalvera {
namespace {

// Entries and kinds are extended together, because ReadClinkerSources indexes both with the same
// j.
void Append(ClinkerColumns& columns, const std::vector<std::string>& entries, char kind) {
    for (const std::string& entry : entries) {
        columns.entries.push_back(entry);
        columns.kinds.push_back(kind);
    }
}

// The result is put straight into the SQL text, so it has to stay a fixed name and never come from
// an entry.
const char* TableOf(char kind) {
    switch (kind) {
    case SOURCE::Crude:
        return "Crude";
    case SOURCE::Additive:
        return "Additives";
    case SOURCE::Stockpile:
        return "Stockpile";
    default:
        return "Coal";
    }
}

float Single(const Recordset& record, std::string_view field) {
    return record.GetField(field).ToFloat();
}

// The first record of the entry in its table, or nullopt when it is gone.
std::optional<Recordset> FetchEntry(Database& db, char kind, const std::string& entry) {
    const std::optional<SourceSelector> selector = ParseSourceEntry(entry);
    const bool withSource = kind == SOURCE::Crude || kind == SOURCE::Stockpile;
    // The form of the entry must suit its kind: a stockpile entry without a Source, or a coal
    // entry with one, counts as not found rather than matching by name alone.
    if (!selector || selector->source.has_value() != withSource)
        return std::nullopt;
    std::string sql = std::string("SELECT * FROM [") + TableOf(kind) + "] WHERE [Name] = ?";
    std::vector<Variant> values{Variant(selector->name)};
    if (withSource) {
        sql += " AND [Source] = ?";
        values.emplace_back(*selector->source);
    }
    Recordset record = Recordset::OpenQuery(db, sql, values);
    // Being at the end directly after opening means that no row matched.
    if (record.IsEOF())
        return std::nullopt;
    return record;
}

// Fields that a kind's table lacks are not read and keep the zero or empty default of SOURCE.
SOURCE ReadSource(const Recordset& record, char kind) {
    SOURCE source;
    source.kind = kind;
    source.Name = record.GetField("Name").Text();
    if (kind == SOURCE::Crude || kind == SOURCE::Stockpile)
        source.Source = record.GetField("Source").Text();
    // An additive gets the fixed large quantity, which also becomes its upper bound below, so its
    // stock never limits the run.
    source.Quantity = kind == SOURCE::Additive ? kAdditiveQuantity : record.GetField("Quantity").ToDouble();
    // The coal table has no titration: a coal never stops a run for one.
    for (int e = kind == SOURCE::Coal ? SiO2 : Titration; e < kElementCount; ++e)
        source.Values[static_cast<size_t>(e)] = Single(record, ElementFieldName(e));
    // Crude was costed when it was made; its cost is not the kiln's to count again.
    if (kind == SOURCE::Crude)
        source.Values[CostFactor] = 0.0f;
    if (kind == SOURCE::Coal) {
        source.BTU = Single(record, "BTU");
        source.Ash = Single(record, "Ash");
        source.Volatiles = Single(record, "Volatiles");
        source.Sulfur = Single(record, "Sulfur");
        source.Humidity = Single(record, "Humidity");
    }
    // The bounds start as the whole stock, from 0 to Quantity. ReadClinkerSources narrows them
    // afterwards, for stockpiles only.
    source.minTonnage = 0.0;
    source.maxTonnage = source.Quantity;
    return source;
}

} // namespace

// The order must follow the members of ClinkerEntries. All four lists have the same type, so a
// swap would compile and read entries from the wrong tables.
ClinkerEntries EntriesOf(const CClinkerOptParameters& p) {
    return {p.selectedCrude, p.selectedAdditives, p.selectedStockpiles, p.selectedCoal};
}

// Two crudes and one coal give the kinds L, L, C; one additive, two stockpiles and one coal give
// A, S, S, C. Coal is last in both modes.
ClinkerColumns ColumnsOf(const ClinkerEntries& entries, ClinkerSelection selection) {
    ClinkerColumns columns;
    if (selection == ClinkerSelection::CrudeAndCoal) {
        Append(columns, entries.crude, SOURCE::Crude);
    } else {
        Append(columns, entries.additives, SOURCE::Additive);
        Append(columns, entries.stockpiles, SOURCE::Stockpile);
    }
    Append(columns, entries.coal, SOURCE::Coal);
    return columns;
}

ClinkerColumns ColumnsOf(const CClinkerOptParameters& p, ClinkerSelection selection) {
    return ColumnsOf(EntriesOf(p), selection);
}

ClinkerSourceLists ReadClinkerSourceLists(Database& db) {
    ClinkerSourceLists lists;
    // Source is selected only for tables that have it, and the selector's source otherwise stays
    // empty, which is the form FetchEntry expects for additives and coals.
    auto read = [&db](const char* table, bool withSource, std::vector<std::string>& entries,
                      std::vector<std::string>* names) {
        const std::string sql = std::string("SELECT [Name]") + (withSource ? ", [Source]" : "") + " FROM [" +
                                table + "] ORDER BY rowid";
        Statement statement(db, sql);
        while (statement.Step()) {
            SourceSelector selector{statement.ColumnText(0), std::nullopt};
            if (withSource)
                selector.source = statement.ColumnText(1);
            // Name and entry are added in the same turn, so stockpileNames and stockpiles share
            // their index.
            if (names)
                names->push_back(selector.name);
            entries.push_back(FormatSourceEntry(selector));
        }
    };
    read("Crude", true, lists.crude, nullptr);
    read("Stockpile", true, lists.stockpiles, &lists.stockpileNames);
    read("Additives", false, lists.additives, nullptr);
    read("Coal", false, lists.coal, nullptr);
    return lists;
}

size_t SelectedEntryCount(const CClinkerOptParameters& p) {
    return EntriesOf(p).Count();
}

std::vector<SOURCE> ReadClinkerSources(Database& db, const ClinkerColumns& columns,
                                       const std::vector<TonnageLine>& stockpileBounds) {
    std::vector<SOURCE> sources;
    sources.reserve(columns.entries.size());
    for (size_t j = 0; j < columns.entries.size(); ++j) {
        const char kind = columns.kinds[j];
        const std::optional<Recordset> record = FetchEntry(db, kind, columns.entries[j]);
        if (!record) {
            // The empty SOURCE holds the column's place; skipping it would shift the later columns
            // against their entries.
            sources.emplace_back();
            continue;
        }
        SOURCE source = ReadSource(*record, kind);
        // A stock of 800 t with bounds 100 to 500 and 200 to 900 ends at 200 to 500. The match is
        // by Name alone, so stockpiles that share a name but differ in Source all get the bound.
        // The minimum is not held below the maximum here.
        if (kind == SOURCE::Stockpile)
            for (const TonnageLine& bound : stockpileBounds)
                if (bound.name == source.Name) {
                    source.minTonnage = std::max(source.minTonnage, bound.min);
                    source.maxTonnage = std::min(source.maxTonnage, bound.max);
                }
        sources.push_back(std::move(source));
    }
    return sources;
}

} // namespace kalvera
