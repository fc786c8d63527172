#pragma once

#include "chemistry/Elements.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kalvera {

// One row of a table list: the cell texts packed in one buffer, so that a list of 100 000 records
// costs two allocations per row instead of one per cell. key is the record's rowid (0 for a total row).
class ListRow {
public:
    ListRow() = default;
    explicit ListRow(std::int64_t rowKey) : key(rowKey) {}

    void Append(std::string_view text);
    // Sets a cell, adding empty cells before it when the row is shorter.
    void SetCell(std::size_t column, std::string_view text);
    // Empty for a column the row does not reach.
    std::string_view Cell(std::size_t column) const;
    std::size_t Size() const { return ends_.size(); }

    std::int64_t key = 0;

private:
    std::string text_;
    std::vector<std::uint32_t> ends_;
};

// The text of a single or double value in a list cell.
std::string FormatListNumber(double value);

// Selects the records of a source table by Name, or by Name and Source. The values travel to the
// database as bound values only.
struct SourceSelector {
    std::string name;
    std::optional<std::string> source;
    bool operator==(const SourceSelector&) const = default;
};

// Reads a source entry of the optimization source lists, "[Name]='n'" or "[Name]='n' and[Source]='s'"
// with embedded quotes doubled; nullopt when the text is not such an entry.
std::optional<SourceSelector> ParseSourceEntry(std::string_view entry);
// The entry of a record in an optimization source list: ParseSourceEntry reads it back whatever quotes
// the name and source hold.
std::string FormatSourceEntry(const SourceSelector& selector);

// Total row of the selected blasts (columns of Blast) and of the selected stockpiles (columns of
// Stockpile): quantity-weighted, single-precision accumulators, missing values weighted in.
class WeightedTotal {
public:
    WeightedTotal(std::string label, int columnCount, int quantityColumn, int firstElementColumn);
    void Add(double quantity, const Composition& values);
    ListRow Row() const;
    double Tonnes() const { return tonnes_; }

private:
    std::string label_;
    int columnCount_, quantityColumn_, firstElementColumn_;
    double tonnes_ = 0.0;
    Composition sums_{};
};

// The fields of a Coal record after Name and Quantity: BTU, Ash, Humidity, Volatiles, Sulfur,
// the eleven oxides, MS..NaEq, CostFactor, C4AF, Cl (Coal has no Titration).
inline constexpr int kCoalValueCount = 26;
using CoalValues = std::array<double, kCoalValueCount>;

// Total row of the selected coals (columns of Coal): quantity-weighted, no missing-value test.
class CoalTotal {
public:
    CoalTotal();
    void Add(double quantity, const CoalValues& values);
    ListRow Row() const;

private:
    double tonnes_ = 0.0;
    double btu_ = 0.0;
    std::array<float, kCoalValueCount> sums_{};
};

// Total row of the additive dialog's selected sources (columns of Crude): a plain mean over the rows,
// whatever their tonnages, missing values included.
class MeanTotal {
public:
    void Add(const Composition& values);
    ListRow Row() const;

private:
    int count_ = 0;
    Composition sums_{};
};

// Caption of the additive dialog in selected-sources mode.
std::string AdditiveSelectionCaption(bool additives, bool crude, bool stockpiles);

// The first four rows of the stockpile list are taken for the Actual stockpiles, which a new database
// stores first; they are never deleted from the list.
inline constexpr int kActualStockpileRows = 4;
struct StockpileDeletion {
    std::vector<int> refused; // rows shown message 29200, in list order
    std::vector<int> deleted; // rows to delete, in list order
};
StockpileDeletion SplitStockpileDeletion(std::vector<int> selectedRows);

class Database;

// The tables that a table list shows.
enum class ListTable { Blast, Stockpile, Crude, Clinker, Additives, Coal, BackupBlast, BackupStockpile };
std::string_view ListTableName(ListTable table);

// What a table dialog shows: its caption, its column headings and its rows (each with the rowid of
// its record, so that Modify and Delete find the very record behind a row).
struct TableList {
    std::string caption;
    std::vector<std::string> columns;
    std::vector<ListRow> rows;
};

// The field names of a table, read from its definition, in field order.
std::vector<std::string> ListColumns(Database& db, std::string_view table);

// Each Fill function reads straight from a statement, without materialising the records twice, and
// throws DatabaseError on an engine failure, leaving the rows read so far in the list.

// All records: Blast by Name, every other table in stored order. The additive list takes the columns
// of Crude, with Source and Quantity left empty.
void FillAllRecords(Database& db, ListTable table, TableList& list);
// The selected blasts (from temp-Blast when temporary) and "Total (Blasts only)".
void FillSelectedBlasts(Database& db, const std::vector<std::string>& names, bool temporary, TableList& list);
// The selected stockpiles, then the selected additives, and "Total (Stockpiles only)" over the stockpiles.
void FillSelectedStockpiles(Database& db, const std::vector<SourceSelector>& stockpiles,
                            const std::vector<SourceSelector>& additives, TableList& list);
// The selected coals and "Total".
void FillSelectedCoals(Database& db, const std::vector<std::string>& names, TableList& list);
// The selected additives, crude and stockpiles in the columns of Crude, and their plain mean "Total".
void FillSelectedAdditives(Database& db, const std::vector<SourceSelector>& additives,
                           const std::vector<SourceSelector>& crude,
                           const std::vector<SourceSelector>& stockpiles, TableList& list);

// The rowids of every record of a table in the order of its all-records list. With ReadListRows this
// lets a list of 100 000 records open at once and read only the rows that are shown.
std::vector<std::int64_t> ListKeys(Database& db, ListTable table);
// The rows of those records, placed as in the all-records list, in the order given; a record that is
// gone by now is left out.
std::vector<ListRow> ReadListRows(Database& db, ListTable table, const std::vector<std::int64_t>& rowids);

// One record as its row of the all-records list; throws when the record is gone.
ListRow ReadListRow(Database& db, ListTable table, std::int64_t rowid);

// Deletes the record behind a list row (a blast's stdBlast record goes with it through the relation).
// By rowid rather than by name: tables other than Blast may hold several records of one name, and a
// row stands for one of them.
void DeleteListRecord(Database& db, ListTable table, std::int64_t rowid);

} // namespace kalvera
