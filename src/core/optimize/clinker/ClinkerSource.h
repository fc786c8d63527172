#pragma once

#include "chemistry/Elements.h"

#include <string>
#include <vector>

namespace kalvera {

class Database;
struct CClinkerOptParameters;
struct TonnageLine;

// Additives are not counted in tonnes: they may give as much as the kiln needs.
inline constexpr double kAdditiveQuantity = 1e8;

// One column of the clinker programs: a crude, additive, stockpile or coal as read for the run.
struct SOURCE {
    enum Kind : char { Unknown = 0, Crude = 'L', Additive = 'A', Stockpile = 'S', Coal = 'C' };

    std::string Name;
    std::string Source; // empty for additives and coals
    double Quantity = 0.0;
    Composition Values{};
    char kind = Unknown;
    float BTU = 0.0f, Ash = 0.0f, Volatiles = 0.0f, Sulfur = 0.0f, Humidity = 0.0f;
    double minTonnage = 0.0;
    double maxTonnage = 0.0;

    bool IsCoal() const { return kind == Coal; }
    bool operator==(const SOURCE&) const = default;
};

// "Crude + Coal" (0) or "Stockpile + Additives + Coal" (1).
enum class ClinkerSelection { CrudeAndCoal = 0, StockpileAdditivesAndCoal = 1 };

// The selected entries that make the columns, in column order: crude then coal, or additives, stockpiles
// then coal. Hidden lists play no part.
struct ClinkerColumns {
    std::vector<std::string> entries;
    std::vector<char> kinds; // the kind each entry is read as
};
// The entries selected in the four source lists, in list order.
struct ClinkerEntries {
    std::vector<std::string> crude;
    std::vector<std::string> additives;
    std::vector<std::string> stockpiles;
    std::vector<std::string> coal;
    // Every selected entry, whatever the mode: what the two-source test counts.
    size_t Count() const { return crude.size() + additives.size() + stockpiles.size() + coal.size(); }
    bool operator==(const ClinkerEntries&) const = default;
};
ClinkerEntries EntriesOf(const CClinkerOptParameters& parameters);
ClinkerColumns ColumnsOf(const ClinkerEntries& entries, ClinkerSelection selection);
ClinkerColumns ColumnsOf(const CClinkerOptParameters& parameters, ClinkerSelection selection);

// What the four source lists and the tonnage stockpile list of the dialog show, in stored order.
struct ClinkerSourceLists {
    std::vector<std::string> crude;          // "[Name]='…' and[Source]='…'"
    std::vector<std::string> stockpiles;     // "[Name]='…' and[Source]='…'"
    std::vector<std::string> stockpileNames; // plain names, for the tonnage lines
    std::vector<std::string> additives;      // "[Name]='…'"
    std::vector<std::string> coal;           // "[Name]='…'"
};
ClinkerSourceLists ReadClinkerSourceLists(Database& db);

// Every selected entry of the four lists, whatever the mode: what the two-source test counts.
size_t SelectedEntryCount(const CClinkerOptParameters& parameters);

// Reads the record of each column's entry (the first whose Name, and for crude and stockpiles Source,
// equal the entry's texts, passed as bound values). A record no longer found, or an entry that does not
// read, leaves a SOURCE of kind Unknown with everything 0. Stockpile bounds are narrowed by every
// bound naming the record: the larger minimum and the smaller maximum.
std::vector<SOURCE> ReadClinkerSources(Database& db, const ClinkerColumns& columns,
                                       const std::vector<TonnageLine>& stockpileBounds);

} // namespace kalvera
