/*
 * Reads the sources selected for a clinker run from their tables. ColumnsOf flattens the selected
 * lists into one row of columns, each with its kind, and ReadClinkerSources turns each column into
 * one SOURCE at the same index. Stockpiles are further limited by the bounds that
 * ParseTonnageBound reads from the constraint lines. An entry whose record cannot be found keeps
 * its place as a default SOURCE, so the indexes of entries and sources never drift apart.
 */
#include "optimize/ClinkerSource.h"

#include "database/Database.h"
#include "database/Recordset.h"
#include "database/TableBrowse.h"
#include "optimize/CClinkerOptParameters.h"

#include <algorithm>
#include <charconv>
#include <optional>

namespace kalvera {
namespace {

// Entries and kinds grow together: kinds[j] tells which table entries[j] is looked up in.
void Append(ClinkerColumns& columns, const std::vector<std::string>& entries, char kind) {
    for (const std::string& entry : entries) {
        columns.entries.push_back(entry);
        columns.kinds.push_back(kind);
    }
}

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
    // An entry must carry a source exactly when its table is keyed by one. A crude entry without a
    // source, or a coal entry with one, is treated as not found.
    if (!selector || selector->source.has_value() != withSource)
        return std::nullopt;
    // A table name cannot be bound as a parameter, so it is put into the text from the fixed names
    // of TableOf; the name and source are bound.
    std::string sql = std::string("SELECT * FROM [") + TableOf(kind) + "] WHERE [Name] = ?";
    std::vector<Variant> values{Variant(selector->name)};
    if (withSource) {
        sql += " AND [Source] = ?";
        values.emplace_back(*selector->source);
    }
    Recordset record = Recordset::OpenQuery(db, sql, values);
    if (record.IsEOF())
        return std::nullopt;
    return record;
}

SOURCE ReadSource(const Recordset& record, char kind) {
    SOURCE source;
    source.kind = kind;
    source.Name = record.GetField("Name").Text();
    if (kind == SOURCE::Crude || kind == SOURCE::Stockpile)
        source.Source = record.GetField("Source").Text();
    // Additives take a fixed quantity, and their Quantity field is not read.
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
    // The starting limits run from nothing to the whole quantity; ReadClinkerSources can only
    // narrow them.
    source.minTonnage = 0.0;
    source.maxTonnage = source.Quantity;
    return source;
}

// The leading number of the text, read in the C locale whatever the user's is.
std::optional<double> ReadNumber(std::string_view text) {
    double value = 0.0;
    // Parsing stops at the first character that is not part of the number, so "10<" gives 10.
    // Leading blanks are not skipped: " 10" fails.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc())
        return std::nullopt;
    return value;
}

} // namespace

// Reads a line such as "10<=Pile A<=500" into the name "Pile A", minimum 10 and maximum 500. The
// two equals signs mark the parts, so a name containing '=' is cut wrongly or refused.
std::optional<TonnageBound> ParseTonnageBound(std::string_view line) {
    const size_t first = line.find('=');
    if (first == std::string_view::npos)
        return std::nullopt;
    const size_t second = line.find('=', first + 1);
    if (second == std::string_view::npos || second == first + 1)
        return std::nullopt;
    // Searching backwards from the second '=' finds the '<' that closes the name, so a name may
    // itself contain '<'.
    const size_t nameEnd = line.rfind('<', second);
    if (nameEnd == std::string_view::npos || nameEnd <= first)
        return std::nullopt;
    const std::optional<double> min = ReadNumber(line.substr(0, first));
    const std::optional<double> max = ReadNumber(line.substr(second + 1));
    if (!min || !max)
        return std::nullopt;
    return TonnageBound{std::string(line.substr(first + 1, nameEnd - first - 1)), *min, *max};
}

ClinkerColumns ColumnsOf(const CClinkerOptParameters& p, ClinkerSelection selection) {
    ClinkerColumns columns;
    // The order of the Append calls fixes the column order, with coal last in both selections.
    if (selection == ClinkerSelection::CrudeAndCoal) {
        Append(columns, p.selectedCrude, SOURCE::Crude);
    } else {
        Append(columns, p.selectedAdditives, SOURCE::Additive);
        Append(columns, p.selectedStockpiles, SOURCE::Stockpile);
    }
    Append(columns, p.selectedCoal, SOURCE::Coal);
    return columns;
}

size_t SelectedEntryCount(const CClinkerOptParameters& p) {
    return p.selectedCrude.size() + p.selectedAdditives.size() + p.selectedStockpiles.size() +
           p.selectedCoal.size();
}

std::vector<SOURCE> ReadClinkerSources(Database& db, const ClinkerColumns& columns,
                                       const std::vector<TonnageBound>& stockpileBounds) {
    std::vector<SOURCE> sources;
    sources.reserve(columns.entries.size());
    for (size_t j = 0; j < columns.entries.size(); ++j) {
        const char kind = columns.kinds[j];
        const std::optional<Recordset> record = FetchEntry(db, kind, columns.entries[j]);
        if (!record) {
            // The placeholder must be added: skipping it would shift every later source against
            // columns.entries.
            sources.emplace_back();
            continue;
        }
        SOURCE source = ReadSource(*record, kind);
        if (kind == SOURCE::Stockpile)
            for (const TonnageBound& bound : stockpileBounds)
                if (bound.stockpile == source.Name) {
                    // The tighter limit wins: bounds of 50 and 500 on a stockpile holding 300 give
                    // 50 to 300. The match is by name alone, so stockpiles of the same name from
                    // different sources each get the bound, and several bounds for one name all
                    // apply.
                    source.minTonnage = std::max(source.minTonnage, bound.min);
                    source.maxTonnage = std::min(source.maxTonnage, bound.max);
                }
        sources.push_back(std::move(source));
    }
    return sources;
}

} // namespace kalvera
