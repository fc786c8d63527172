/*
 * Turns database records into the text rows of the program's lists, with captions, column names
 * and total rows. A fill function reads the table definition, runs a SELECT through ForEachRecord,
 * converts each record to a ListRow and, for a selection, also feeds it to a total whose row goes
 * last. Long lists can be read in two stages instead: ListKeys gives the record numbers in display
 * order, and ReadListRows fetches the rows for some of them. Records are addressed by field
 * position, so the column constants here must agree with the field order of the table definitions.
 * The rest converts selection entries to and from text and sorts out which stockpile rows may be
 * deleted.
 */
#include "database/TableBrowse.h"

#include "chemistry/DerivedElements.h"
#include "database/Database.h"
#include "database/Statement.h"
#include "database/VariantToText.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <utility>

namespace kalvera {

// All cells share one string, and ends_ holds the offset where each cell stops. Appending "Fe", ""
// and "12" gives the text "Fe12" with ends 2, 2 and 4.
void ListRow::Append(std::string_view text) {
    text_.append(text);
    ends_.push_back(static_cast<std::uint32_t>(text_.size()));
}

void ListRow::SetCell(std::size_t column, std::string_view text) {
    // Missing cells up to the column are added empty, so a single call on the last column gives a
    // row its full width.
    while (ends_.size() <= column)
        Append({});
    const std::size_t begin = column == 0 ? 0 : ends_[column - 1];
    const std::size_t oldLength = ends_[column] - begin;
    text_.replace(begin, oldLength, text);
    // Signed, because the new text may be shorter. With cells "ab" and "c" the ends are 2 and 3;
    // setting cell 0 to "x" shifts both by -1, to 1 and 2.
    const auto shift = static_cast<std::int64_t>(text.size()) - static_cast<std::int64_t>(oldLength);
    for (std::size_t i = column; i < ends_.size(); ++i)
        ends_[i] = static_cast<std::uint32_t>(ends_[i] + shift);
}

// A column past the end reads as empty. The view points into the row and holds only until the row
// is changed.
std::string_view ListRow::Cell(std::size_t column) const {
    if (column >= ends_.size())
        return {};
    const std::size_t begin = column == 0 ? 0 : ends_[column - 1];
    return std::string_view(text_).substr(begin, ends_[column] - begin);
}

std::string FormatListNumber(double value) {
    char buffer[64];
    // Two decimals, so 17.456 is shown as 17.46. snprintf stays within the buffer and cuts a
    // longer number off.
    std::snprintf(buffer, sizeof buffer, "%.2f", value);
    return buffer;
}

namespace {

// Reads a quoted literal at the start of text ("'it''s'"), returning its value and the rest.
std::optional<std::string> ReadQuoted(std::string_view& text) {
    // The caller's text moves forward only on success; without an opening or closing quote it is
    // left as it was.
    if (text.empty() || text.front() != '\'')
        return std::nullopt;
    std::string value;
    std::size_t i = 1;
    for (;;) {
        if (i >= text.size())
            return std::nullopt;
        if (text[i] == '\'') {
            // Two quotes in a row stand for one quote in the value, while a single one ends the
            // literal.
            if (i + 1 < text.size() && text[i + 1] == '\'') {
                value += '\'';
                i += 2;
                continue;
            }
            text.remove_prefix(i + 1);
            return value;
        }
        value += text[i++];
    }
}

bool Consume(std::string_view& text, std::string_view prefix) {
    // substr stops at the end of the text, so a text shorter than the prefix simply does not
    // match.
    if (text.substr(0, prefix.size()) != prefix)
        return false;
    text.remove_prefix(prefix.size());
    return true;
}

} // namespace

// Reads back what FormatSourceEntry writes, to the letter: the missing space before [Source] is
// part of the format, and anything left over after the last literal makes the entry invalid.
std::optional<SourceSelector> ParseSourceEntry(std::string_view entry) {
    SourceSelector selector;
    if (!Consume(entry, "[Name]="))
        return std::nullopt;
    auto name = ReadQuoted(entry);
    if (!name)
        return std::nullopt;
    selector.name = std::move(*name);
    // A name alone leaves the source unset, which WhereSelector takes as a record of any source.
    if (entry.empty())
        return selector;
    if (!Consume(entry, " and[Source]="))
        return std::nullopt;
    auto source = ReadQuoted(entry);
    if (!source || !entry.empty())
        return std::nullopt;
    selector.source = std::move(*source);
    return selector;
}

namespace {

// Doubles each quote so that ReadQuoted can find the end again. This is for list entries; in
// queries the name and source are bound as values.
std::string Quoted(std::string_view text) {
    std::string quoted = "'";
    for (char c : text) {
        quoted += c;
        if (c == '\'')
            quoted += '\'';
    }
    return quoted + "'";
}

} // namespace

std::string FormatSourceEntry(const SourceSelector& selector) {
    std::string entry = "[Name]=" + Quoted(selector.name);
    // A source that is set but empty is still written, as [Source]='', and so stays distinct from
    // no source at all.
    if (selector.source)
        entry += " and[Source]=" + Quoted(*selector.source);
    return entry;
}

WeightedTotal::WeightedTotal(std::string label, int columnCount, int quantityColumn, int firstElementColumn)
    : label_(std::move(label)), columnCount_(columnCount), quantityColumn_(quantityColumn),
      firstElementColumn_(firstElementColumn) {}

void WeightedTotal::Add(double quantity, const Composition& values) {
    tonnes_ += quantity;
    // Each sum is cut to single precision after every record, so the last digits can depend on the
    // order in which records are added.
    for (int i = 0; i < kElementCount; ++i)
        sums_[i] = static_cast<float>(sums_[i] + values[i] * quantity);
}

ListRow WeightedTotal::Row() const {
    ListRow row;
    // Writing the last cell first creates all the cells, so the row is as wide as the list even
    // when it stops at the label.
    row.SetCell(static_cast<std::size_t>(columnCount_ - 1), {});
    row.SetCell(0, label_);
    // With no quantity there is nothing to divide by, and only the label is shown.
    if (tonnes_ <= 0.0)
        return row;
    row.SetCell(static_cast<std::size_t>(quantityColumn_), FormatListNumber(tonnes_));
    std::array<double, kElementCount> means{};
    // The mean is weighted by quantity: 100 at 10 and 300 at 20 sum to 7000, and 7000 / 400 is
    // shown as 17.50.
    for (int i = 0; i < kElementCount; ++i)
        means[i] = sums_[i] / tonnes_;
    // The derived elements come from the plain quotients, before a negative sum is shown as missing.
    std::array<double, kElementCount> derived = means;
    ComputeDerivedElements(derived, 0.0);
    for (int i = 0; i < kElementCount; ++i) {
        // Derived elements are recomputed from the mean composition rather than averaged, because
        // a ratio of means is not the mean of the ratios. Of the others, one with a negative sum
        // is shown as -1.00.
        const double shown =
            IsDerivedElement(i) ? static_cast<float>(derived[i]) : (sums_[i] < 0 ? -1.0 : means[i]);
        row.SetCell(static_cast<std::size_t>(firstElementColumn_ + i), FormatListNumber(shown));
    }
    return row;
}

namespace {

// Positions in CoalValues (field index - 2).
constexpr int kCoalBtu = 0;
constexpr int kCoalFirstOxide = 5;    // SiO2 .. P2O5 follow, in element order 1..11
constexpr int kCoalFirstDerived = 16; // MS .. NaEq, element order 12..18
constexpr int kCoalCostFactor = 23;
// The cost factor at 23 separates C4AF from the other derived values at 16 to 22, which is why
// C4AF gets its own test and its own line in CoalTotal::Row.
constexpr int kCoalC4AF = 24;
constexpr int kCoalColumns = 28;

} // namespace

CoalTotal::CoalTotal() = default;

void CoalTotal::Add(double quantity, const CoalValues& values) {
    tonnes_ += quantity;
    // The first value is summed apart from the rest, without the cut to single precision that the
    // others get.
    btu_ += values[kCoalBtu] * quantity;
    for (int k = 1; k < kCoalValueCount; ++k)
        sums_[k] = static_cast<float>(sums_[k] + values[k] * quantity);
}

ListRow CoalTotal::Row() const {
    ListRow row;
    row.SetCell(kCoalColumns - 1, {});
    row.SetCell(0, "Total");
    if (tonnes_ <= 0.0)
        return row;
    row.SetCell(1, FormatListNumber(tonnes_));
    row.SetCell(2, FormatListNumber(btu_ / tonnes_));
    std::array<double, kElementCount> oxides{};
    for (int k = 1; k < kCoalValueCount; ++k) {
        // Derived values are skipped here and filled in below from the mean oxides. A value k
        // belongs in cell k + 2, after the name and the quantity.
        const bool derived = (k >= kCoalFirstDerived && k < kCoalCostFactor) || k == kCoalC4AF;
        if (!derived)
            row.SetCell(static_cast<std::size_t>(k + 2), FormatListNumber(sums_[k] / tonnes_));
    }
    // Maps the value positions back to element numbers: element 1 comes from value 5 and element
    // 11 from value 15. Elements not set here stay 0 for the derivation.
    for (int e = SiO2; e <= P2O5; ++e)
        oxides[e] = sums_[kCoalFirstOxide + e - 1] / tonnes_;
    ComputeDerivedElements(oxides, 0.0);
    // Element 12 lands in cell 16 + 12 - 12 + 2 = 18, and element 18 in cell 24.
    for (int e = MS; e <= NaEq; ++e)
        row.SetCell(static_cast<std::size_t>(kCoalFirstDerived + e - MS + 2),
                    FormatListNumber(static_cast<float>(oxides[e])));
    row.SetCell(kCoalC4AF + 2, FormatListNumber(static_cast<float>(oxides[C4AF])));
    return row;
}

// Every record weighs the same here, whatever its quantity.
void MeanTotal::Add(const Composition& values) {
    ++count_;
    for (int i = 0; i < kElementCount; ++i)
        sums_[i] += values[i];
}

ListRow MeanTotal::Row() const {
    constexpr int kColumns = 25, kFirstElement = 3;
    ListRow row;
    row.SetCell(kColumns - 1, {});
    row.SetCell(0, "Total");
    // Dividing by 1 when nothing was added avoids a division by zero.
    const double n = count_ == 0 ? 1.0 : count_;
    std::array<double, kElementCount> means{};
    for (int i = 0; i < kElementCount; ++i)
        means[i] = sums_[i] / n;
    std::array<double, kElementCount> derived = means;
    // As in WeightedTotal, derived elements are worked out from the means, but here a negative
    // mean is shown as it is.
    ComputeDerivedElements(derived, 0.0);
    for (int i = 0; i < kElementCount; ++i) {
        const double shown = IsDerivedElement(i) ? static_cast<float>(derived[i]) : means[i];
        row.SetCell(static_cast<std::size_t>(kFirstElement + i), FormatListNumber(shown));
    }
    return row;
}

std::string AdditiveSelectionCaption(bool additives, bool crude, bool stockpiles) {
    std::string caption;
    if (additives)
        caption += "Additives";
    if (crude)
        caption += " Crude";
    if (stockpiles)
        caption += " Stockpiles";
    return caption;
}

// Sorting and removing duplicates first means a row selected twice is handled once: 5, 2, 5
// becomes 2, 5. Both resulting lists are therefore in ascending order.
StockpileDeletion SplitStockpileDeletion(std::vector<int> selectedRows) {
    std::sort(selectedRows.begin(), selectedRows.end());
    selectedRows.erase(std::unique(selectedRows.begin(), selectedRows.end()), selectedRows.end());
    StockpileDeletion result;
    // The first kActualStockpileRows rows of the list cannot be deleted; the condition picks which
    // of the two lists takes the row.
    for (int row : selectedRows)
        (row < kActualStockpileRows ? result.refused : result.deleted).push_back(row);
    return result;
}

} // namespace kalvera

// ---- Filling the lists from the database ----

namespace kalvera {

// Two of the names contain a hyphen, so a name has to pass through QuoteName before it goes into
// SQL.
std::string_view ListTableName(ListTable table) {
    switch (table) {
    case ListTable::Blast:
        return "Blast";
    case ListTable::Stockpile:
        return "Stockpile";
    case ListTable::Crude:
        return "Crude";
    case ListTable::Clinker:
        return "Clinker";
    case ListTable::Additives:
        return "Additives";
    case ListTable::Coal:
        return "Coal";
    case ListTable::BackupBlast:
        return "backup-Blast";
    case ListTable::BackupStockpile:
        break;
    }
    return "backup-Stockpile";
}

// The names come in definition order, the same order in which SelectSql reads the fields, so
// heading i belongs to field i.
std::vector<std::string> ListColumns(Database& db, std::string_view table) {
    std::vector<std::string> columns;
    for (const auto& field : db.GetTableDef(table).fields)
        columns.push_back(field.name);
    return columns;
}

namespace {

constexpr int kBlastQuantity = 4, kBlastFirstElement = 5;
// Crude records are read with these positions too, through addSourced.
constexpr int kStockpileQuantity = 2, kStockpileFirstElement = 3;
// A position in the record only: in the list AdditiveRow moves the elements on to cell 3.
constexpr int kAdditiveFirstElement = 1;

// "SELECT rowid, <every field> FROM [table] <tail>": the fields named, so that column i + 1 is field i.
std::string SelectSql(const TableDef& def, std::string_view tail) {
    // The tail goes into the text unchanged, so values belong in it as ? marks and are bound by
    // ForEachRecord.
    std::string sql = "SELECT rowid";
    for (const auto& field : def.fields)
        sql += ", " + QuoteName(field.name);
    sql += " FROM " + QuoteName(def.name) + " ";
    sql += tail;
    return sql;
}

// Runs the statement and hands each record's values (field order) and rowid to onRecord.
template <class OnRecord>
void ForEachRecord(Database& db, const TableDef& def, std::string_view tail,
                   const std::vector<Variant>& values, OnRecord&& onRecord) {
    Statement statement(db, SelectSql(def, tail));
    // Throws unless there are exactly as many values as ? marks in the tail.
    statement.BindAll(values);
    // One vector serves all records and is overwritten by the next, so onRecord must copy whatever
    // it wants to keep.
    std::vector<Variant> record(def.fields.size());
    while (statement.Step()) {
        for (std::size_t i = 0; i < def.fields.size(); ++i)
            record[i] = statement.ColumnValue(static_cast<int>(i + 1), def.fields[i].type);
        onRecord(statement.ColumnInt64(0), record);
    }
}

// Field i becomes cell i, which lets the quantity and element positions of Blast and Stockpile
// serve both as record and as list positions.
ListRow PlainRow(std::int64_t rowid, const std::vector<Variant>& record) {
    ListRow row(rowid);
    for (const auto& value : record)
        row.Append(VariantToText(value));
    return row;
}

// An additive in the columns of Crude: Name, two empty cells, then its 22 elements.
ListRow AdditiveRow(std::int64_t rowid, const std::vector<Variant>& record) {
    ListRow row(rowid);
    row.Append(VariantToText(record.at(0)));
    row.Append({});
    row.Append({});
    // Field 1 of the record goes to cell 3, under the first element column of Crude.
    for (std::size_t i = 1; i < record.size(); ++i)
        row.Append(VariantToText(record[i]));
    return row;
}

// The record must reach kElementCount fields past firstElement, or at throws.
Composition ElementsFrom(const std::vector<Variant>& record, int firstElement) {
    Composition values{};
    for (int i = 0; i < kElementCount; ++i)
        values[i] = record.at(static_cast<std::size_t>(firstElement + i)).ToFloat();
    return values;
}

// Replaces the contents of values, in the order of the ? marks, so one vector can serve a whole
// loop of selectors. Additives are asked for without a source, since their records go straight
// from the name to the elements.
std::string WhereSelector(const SourceSelector& selector, bool withSource, std::vector<Variant>& values) {
    values = {Variant(selector.name)};
    if (withSource && selector.source) {
        values.emplace_back(*selector.source);
        return "WHERE [Name] = ? AND [Source] = ? ORDER BY rowid";
    }
    return "WHERE [Name] = ? ORDER BY rowid";
}

} // namespace

// Rows are added to those already in the list, which is not emptied here; the other fill functions
// do the same.
void FillAllRecords(Database& db, ListTable table, TableList& list) {
    const std::string_view name = ListTableName(table);
    const bool additives = table == ListTable::Additives;
    list.caption = additives ? "Additives" : "";
    // Additives are shown under the headings of Crude, and AdditiveRow pads their cells to fit.
    list.columns = ListColumns(db, additives ? "Crude" : name);
    const TableDef& def = db.GetTableDef(name);
    // Blasts are grouped by name and, within a name, kept in stored order; the other tables stay
    // in stored order throughout.
    ForEachRecord(db, def, table == ListTable::Blast ? "ORDER BY [Name], rowid" : "ORDER BY rowid", {},
                  [&](std::int64_t rowid, const std::vector<Variant>& record) {
                      list.rows.push_back(additives ? AdditiveRow(rowid, record) : PlainRow(rowid, record));
                  });
}

void FillSelectedBlasts(Database& db, const std::vector<std::string>& names, bool temporary,
                        TableList& list) {
    // The headings are those of Blast even when the records come from temp-Blast, so both tables
    // need the same field order.
    list.columns = ListColumns(db, "Blast");
    const TableDef& def = db.GetTableDef(temporary ? "temp-Blast" : "Blast");
    WeightedTotal total("Total (Blasts only)", static_cast<int>(list.columns.size()), kBlastQuantity,
                        kBlastFirstElement);
    // The order of names is the order of the list, and a name given twice is listed and counted
    // twice.
    for (const auto& blastName : names)
        ForEachRecord(db, def, "WHERE [Name] = ? ORDER BY rowid", {Variant(blastName)},
                      [&](std::int64_t rowid, const std::vector<Variant>& record) {
                          list.rows.push_back(PlainRow(rowid, record));
                          total.Add(record.at(kBlastQuantity).ToDouble(),
                                    ElementsFrom(record, kBlastFirstElement));
                      });
    list.rows.push_back(total.Row());
}

void FillSelectedStockpiles(Database& db, const std::vector<SourceSelector>& stockpiles,
                            const std::vector<SourceSelector>& additives, TableList& list) {
    list.columns = ListColumns(db, "Stockpile");
    WeightedTotal total("Total (Stockpiles only)", static_cast<int>(list.columns.size()), kStockpileQuantity,
                        kStockpileFirstElement);
    std::vector<Variant> values;
    const TableDef& stockpileDef = db.GetTableDef("Stockpile");
    for (const auto& selector : stockpiles) {
        const std::string where = WhereSelector(selector, true, values);
        ForEachRecord(db, stockpileDef, where, values,
                      [&](std::int64_t rowid, const std::vector<Variant>& record) {
                          list.rows.push_back(PlainRow(rowid, record));
                          // Only stockpiles reach the total. The additives below are listed but
                          // not added, as the label of the total row says.
                          total.Add(record.at(kStockpileQuantity).ToDouble(),
                                    ElementsFrom(record, kStockpileFirstElement));
                      });
    }
    const TableDef& additiveDef = db.GetTableDef("Additives");
    for (const auto& selector : additives) {
        const std::string where = WhereSelector(selector, false, values);
        ForEachRecord(db, additiveDef, where, values,
                      [&](std::int64_t rowid, const std::vector<Variant>& record) {
                          // The two empty cells of an additive fall under source and quantity, so
                          // its elements line up with those of the stockpiles.
                          list.rows.push_back(AdditiveRow(rowid, record));
                      });
    }
    // Added after the additives, so the total stays the last row of the list.
    list.rows.push_back(total.Row());
}

void FillSelectedCoals(Database& db, const std::vector<std::string>& names, TableList& list) {
    list.columns = ListColumns(db, "Coal");
    const TableDef& def = db.GetTableDef("Coal");
    CoalTotal total;
    for (const auto& coalName : names)
        ForEachRecord(db, def, "WHERE [Name] = ? ORDER BY rowid", {Variant(coalName)},
                      [&](std::int64_t rowid, const std::vector<Variant>& record) {
                          list.rows.push_back(PlainRow(rowid, record));
                          CoalValues values{};
                          // Value k is field k + 2, after the name and the quantity. The first is
                          // read as a double and the rest as singles, matching how CoalTotal adds
                          // them.
                          for (int k = 0; k < kCoalValueCount; ++k)
                              values[k] = k == 0 ? record.at(2).ToDouble() : record.at(k + 2).ToFloat();
                          total.Add(record.at(1).ToDouble(), values);
                      });
    list.rows.push_back(total.Row());
}

void FillSelectedAdditives(Database& db, const std::vector<SourceSelector>& additives,
                           const std::vector<SourceSelector>& crude,
                           const std::vector<SourceSelector>& stockpiles, TableList& list) {
    list.caption = AdditiveSelectionCaption(!additives.empty(), !crude.empty(), !stockpiles.empty());
    list.columns = ListColumns(db, "Crude");
    // One mean runs over all three kinds of record, so a stockpile's quantity is shown but carries
    // no weight.
    MeanTotal total;
    std::vector<Variant> values;
    const TableDef& additiveDef = db.GetTableDef("Additives");
    for (const auto& selector : additives) {
        const std::string where = WhereSelector(selector, false, values);
        ForEachRecord(db, additiveDef, where, values,
                      [&](std::int64_t rowid, const std::vector<Variant>& record) {
                          list.rows.push_back(AdditiveRow(rowid, record));
                          total.Add(ElementsFrom(record, kAdditiveFirstElement));
                      });
    }
    // A crude or stockpile shows "name (source)" in the name column; only a stockpile shows its quantity.
    const auto addSourced = [&](std::string_view table, const std::vector<SourceSelector>& selectors,
                                bool quantity) {
        const TableDef& def = db.GetTableDef(table);
        for (const auto& selector : selectors) {
            const std::string where = WhereSelector(selector, true, values);
            ForEachRecord(
                db, def, where, values, [&](std::int64_t rowid, const std::vector<Variant>& record) {
                    ListRow row(rowid);
                    // Name Sand with source North becomes "Sand (North)", and the empty cell after
                    // it keeps the elements under their headings.
                    row.Append(VariantToText(record.at(0)) + " (" + VariantToText(record.at(1)) + ")");
                    row.Append({});
                    row.Append(quantity ? VariantToText(record.at(kStockpileQuantity)) : std::string());
                    for (std::size_t i = kStockpileFirstElement; i < record.size(); ++i)
                        row.Append(VariantToText(record[i]));
                    list.rows.push_back(std::move(row));
                    total.Add(ElementsFrom(record, kStockpileFirstElement));
                });
        }
    };
    // The order of the calls is the order of the list: additives, then crude, then stockpiles,
    // with the mean at the end.
    addSourced("Crude", crude, false);
    addSourced("Stockpile", stockpiles, true);
    list.rows.push_back(total.Row());
}

namespace {

// A record's place in the list by folded name, then stored order: the folded name kept in a buffer
// shared by all, its first eight bytes also as one number, so that most comparisons of the sort compare
// two integers rather than two texts.
struct FoldedName {
    // The first byte of the name is the highest, so comparing heads as numbers compares the names
    // bytewise: "abc" gives 0x6162630000000000.
    std::uint64_t head = 0;
    // An offset rather than a pointer, because the shared buffer moves as it grows.
    std::uint32_t begin = 0;
    std::uint32_t length = 0;
    std::int64_t key = 0;
};

constexpr std::size_t kHeadBytes = sizeof(std::uint64_t);

// Sorts by head, stably, sixteen bits at a time from the lowest: a tenth of the time of a sort by
// comparison. A pass whose digit is the same for every name is left out.
void SortByHead(std::vector<FoldedName>& names) {
    // Besides saving work, this keeps names.front() below from being called on an empty list.
    if (names.size() < 2)
        return;
    std::vector<FoldedName> sorted(names.size());
    std::vector<std::uint32_t> starts(std::size_t{1} << 16);
    // Four passes from the lowest digit to the highest. Each pass keeps the order of equal digits,
    // so the work of the earlier passes survives in the later ones.
    for (int shift = 0; shift < 64; shift += 16) {
        const auto digit = [shift](const FoldedName& n) { return (n.head >> shift) & 0xffff; };
        std::fill(starts.begin(), starts.end(), 0);
        for (const FoldedName& n : names)
            ++starts[digit(n)];
        // All names share one digit, so the pass would change nothing. When no name is longer than
        // six bytes, for example, the lowest digit is zero throughout.
        if (starts[digit(names.front())] == names.size())
            continue;
        std::uint32_t start = 0;
        // Turns the counts into starting places: counts 2, 0 and 3 become 0, 2 and 2. exchange
        // stores the running start and returns the old count to be added to it.
        for (std::uint32_t& count : starts)
            start += std::exchange(count, start);
        // Going forward and advancing each start by one keeps names of equal digit in their order,
        // on which the next pass depends.
        for (const FoldedName& n : names)
            sorted[starts[digit(n)]++] = n;
        // After the swap names holds the newest order, and the old array is written over by the
        // next pass.
        names.swap(sorted);
    }
}

// The keys in the server's order of the blast list: names with ASCII letters folded, compared bytewise
// (a name that is the start of another first), then stored order.
std::vector<std::int64_t> KeysByFoldedName(Statement& statement) {
    // Expects the record number in column 0 and the name in column 1 of the statement.
    std::string folded;
    std::vector<FoldedName> names;
    while (statement.Step()) {
        // The view is valid only until the next step, so the name is folded into the buffer within
        // this turn of the loop.
        const std::string_view name = statement.ColumnView(1);
        FoldedName entry;
        entry.begin = static_cast<std::uint32_t>(folded.size());
        entry.length = static_cast<std::uint32_t>(name.size());
        entry.key = statement.ColumnInt64(0);
        folded.resize(folded.size() + name.size());
        // Taken after the resize, which may have moved the buffer.
        char* out = folded.data() + entry.begin;
        for (std::size_t i = 0; i < name.size(); ++i) {
            // Unsigned, so that a byte above 127 does not spread its sign over the head when it is
            // shifted. Such bytes are not folded.
            auto c = static_cast<unsigned char>(name[i]);
            if (c >= 'A' && c <= 'Z')
                c = static_cast<unsigned char>(c - 'A' + 'a');
            out[i] = static_cast<char>(c);
            // No text on the server holds a zero byte, so a shorter head padded with zeros sorts first.
            if (i < kHeadBytes)
                entry.head |= static_cast<std::uint64_t>(c) << (8 * (kHeadBytes - 1 - i));
        }
        names.push_back(entry);
    }
    SortByHead(names);
    // Names of one head are few: they are ordered by the rest of the name, then by stored order.
    const auto tail = [&folded](const FoldedName& n) {
        // The head already covers the first eight bytes. "blast 10" and "blast 10a" share a head,
        // and their tails "" and "a" put the shorter name first.
        const std::size_t skip = std::min<std::size_t>(n.length, kHeadBytes);
        return std::string_view(folded).substr(n.begin + skip, n.length - skip);
    };
    // After the sort, names of equal head stand next to each other, so each run can be finished by
    // itself.
    for (auto run = names.begin(); run != names.end();) {
        const auto end =
            std::find_if(run, names.end(), [&](const FoldedName& n) { return n.head != run->head; });
        if (end - run > 1)
            std::sort(run, end, [&](const FoldedName& a, const FoldedName& b) {
                // char_traits<char> compares as unsigned bytes, as the engines do.
                if (const int order = tail(a).compare(tail(b)); order != 0)
                    return order < 0;
                // Record numbers differ, so no two entries compare equal and it does not matter
                // that std::sort is not stable.
                return a.key < b.key;
            });
        run = end;
    }
    std::vector<std::int64_t> keys;
    keys.reserve(names.size());
    for (const FoldedName& n : names)
        keys.push_back(n.key);
    return keys;
}

} // namespace

// Reads just the keys and not the records, so the order of a whole list is known before any row of
// it is fetched with ReadListRows.
std::vector<std::int64_t> ListKeys(Database& db, ListTable table) {
    const TableDef& def = db.GetTableDef(ListTableName(table));
    if (table == ListTable::Blast && db.IsServer()) {
        // The server sorts a large table by folded name several times slower than its records reach us:
        // they are sorted here, in the server's order.
        Statement statement(db, "SELECT rowid, [Name] FROM " + QuoteName(def.name));
        return KeysByFoldedName(statement);
    }
    Statement statement(db, "SELECT rowid FROM " + QuoteName(def.name) +
                                (table == ListTable::Blast ? " ORDER BY [Name], rowid" : " ORDER BY rowid"));
    std::vector<std::int64_t> keys;
    while (statement.Step())
        keys.push_back(statement.ColumnInt64(0));
    return keys;
}

std::vector<ListRow> ReadListRows(Database& db, ListTable table, const std::vector<std::int64_t>& rowids) {
    const TableDef& def = db.GetTableDef(ListTableName(table));
    const bool additives = table == ListTable::Additives;
    // A query with IN returns its records in no promised order, so they are collected by record
    // number and put in order afterwards.
    std::map<std::int64_t, ListRow> found;
    constexpr std::size_t kChunk = 500; // well below the engine's limit of bound values per statement
    // 1200 record numbers are read in three queries of 500, 500 and 200; an empty list runs no
    // query at all.
    for (std::size_t first = 0; first < rowids.size(); first += kChunk) {
        const std::size_t count = std::min(kChunk, rowids.size() - first);
        std::string marks;
        std::vector<Variant> values;
        for (std::size_t i = 0; i < count; ++i) {
            marks += i ? ", ?" : "?";
            values.emplace_back(static_cast<long long>(rowids[first + i]));
        }
        ForEachRecord(db, def, "WHERE rowid IN (" + marks + ")", values,
                      [&](std::int64_t key, const std::vector<Variant>& record) {
                          found.emplace(key, additives ? AdditiveRow(key, record) : PlainRow(key, record));
                      });
    }
    std::vector<ListRow> rows;
    rows.reserve(found.size());
    // The rows follow the order asked for. A record that is gone is left out, so the result can be
    // shorter than rowids, and callers should match rows by record number rather than by position.
    // A number asked for twice gives two rows, which is why rows are copied out of the map.
    for (std::int64_t rowid : rowids)
        if (auto it = found.find(rowid); it != found.end())
            rows.push_back(it->second);
    return rows;
}

ListRow ReadListRow(Database& db, ListTable table, std::int64_t rowid) {
    std::vector<ListRow> rows = ReadListRows(db, table, {rowid});
    // Here a missing record is an error, whereas ReadListRows passes over it.
    if (rows.empty())
        throw DatabaseError("The record is no longer in table " + std::string(ListTableName(table)) + ".");
    return std::move(rows.front());
}

void DeleteListRecord(Database& db, ListTable table, std::int64_t rowid) {
    // A ? mark cannot stand for a table name, so the name is quoted into the text while the record
    // number is bound. If the record is already gone, the statement simply matches nothing.
    db.Execute("DELETE FROM " + QuoteName(ListTableName(table)) + " WHERE rowid = ?",
               {Variant(static_cast<long long>(rowid))});
}

} // namespace kalvera
