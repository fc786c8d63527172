/*
 * Reads blasts from the database for the optimize dialog, lists and totals them, and runs the
 * optimization on a selection. ReadSelectedBlasts picks one of three ways to read, by the kind of
 * database and the size of the selection, and all of them return one record per requested name in
 * the order asked. RunBlastOptimization passes these records on to OptimizeBlasts unless
 * ReadBlastsToOptimize has already set a message. The running total works on records already read
 * and needs no database.
 */
#include "optimize/blast/BlastOptimizationDialogRules.h"

#include "chemistry/DerivedElements.h"
#include "database/Database.h"
#include "database/Schema.h"
#include "database/Statement.h"
#include "database/Transaction.h"
#include "messages/MessageTable.h"
#include "optimize/OptimizationMode.h"
#include "optimize/RunningTotal.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace kalvera {

namespace {

// BlastOfRow reads by position, so the order here is fixed: name at 0, quantity at 1, element e at
// 2 + e.
std::string BlastSelectAll() {
    std::string sql = "SELECT [Name], [Quantity]";
    for (int e = 0; e < kElementCount; ++e)
        sql += ", " + QuoteName(ElementFieldName(e));
    return sql + " FROM [Blast]";
}

std::string BlastSelectByName() {
    return BlastSelectAll() + " WHERE [Name] = ?";
}

BLAST BlastOfRow(const Statement& statement) {
    BLAST blast;
    blast.Name = statement.ColumnText(0);
    blast.Quantity = statement.ColumnDouble(1);
    for (int e = 0; e < kElementCount; ++e)
        blast.Values[static_cast<size_t>(e)] = static_cast<float>(statement.ColumnDouble(2 + e));
    return blast;
}

// On a server each read is a round trip: the blasts are read a few hundred to a query, found by their
// names folded as the server's comparison of names folds them (ASCII letters only).
std::vector<BLAST> ReadSelectedServerBlasts(Database& db, const std::vector<std::string>& names) {
    // Each folded name starts with an empty record, which stays when no row is found. Names that
    // fold alike share one entry and are queried once.
    std::map<std::string, BLAST> found;
    std::vector<std::string> wanted;
    for (const std::string& name : names)
        if (found.emplace(FoldedText(name), BLAST()).second)
            wanted.push_back(FoldedText(name));
    std::string head = "SELECT [Name], [Quantity]";
    for (int e = 0; e < kElementCount; ++e)
        head += ", " + QuoteName(ElementFieldName(e));
    head += " FROM [Blast] WHERE lower([Name]) IN (";
    constexpr size_t kChunk = 500;
    // 1200 different names make three queries, of 500, 500 and 200 names.
    for (size_t first = 0; first < wanted.size(); first += kChunk) {
        const size_t count = std::min(kChunk, wanted.size() - first);
        std::string sql = head;
        std::vector<Variant> values;
        for (size_t i = 0; i < count; ++i) {
            sql += i ? ", ?" : "?";
            values.emplace_back(wanted[first + i]);
        }
        Statement statement(db, sql + ")");
        statement.BindAll(values);
        while (statement.Step())
            found[FoldedText(statement.ColumnText(0))] = BlastOfRow(statement);
    }
    std::vector<BLAST> blasts;
    blasts.reserve(names.size());
    // Goes by the requested names rather than the rows, which restores the order asked for and
    // repeats a blast named twice.
    for (const std::string& name : names)
        blasts.push_back(found[FoldedText(name)]);
    return blasts;
}

// Below this many names a look-up per name is as quick as reading the table through.
constexpr size_t kScanFromNames = 32;

std::vector<BLAST> ReadSelectedBlastsInOnePass(Database& db, const std::vector<std::string>& names) {
    static const std::string scanSql = BlastSelectAll();
    std::vector<BLAST> blasts(names.size());
    std::unordered_map<std::string, size_t> first;
    std::vector<size_t> next(names.size(), names.size()); // the next position of the same name
    first.reserve(names.size());
    // Going backwards leaves the lowest position of each name in first and links the later ones
    // through next. For A, B, A the chain of A is 0, then 2, then 3, the size of the list, which
    // ends it.
    for (size_t i = names.size(); i-- > 0;) {
        auto [at, added] = first.try_emplace(FoldedText(names[i]), i);
        if (!added)
            next[i] = std::exchange(at->second, i);
    }
    Statement& statement = db.Cached(scanSql);
    while (statement.Step()) {
        const auto at = first.find(FoldedText(statement.ColumnText(0)));
        if (at == first.end())
            continue;
        const BLAST blast = BlastOfRow(statement);
        for (size_t i = at->second; i < names.size(); i = next[i])
            blasts[i] = blast;
    }
    // The statement belongs to the database's cache and is used again by later calls, so it is not
    // left in the middle of a read.
    statement.Reset();
    return blasts;
}

} // namespace

std::vector<BLAST> ReadSelectedBlasts(Database& db, const std::vector<std::string>& names) {
    static const std::string sql = BlastSelectByName();
    // A whole quarry is thousands of reads; on their own each would open and end a read of its own.
    const ReadTransaction read(db);
    // Decided before the size of the selection is looked at, so a server is never asked for the
    // count of the table here.
    if (db.IsServer())
        return ReadSelectedServerBlasts(db, names);
    // A look-up per name costs a few times a row read in order: a selection of a good part of the table
    // reads the table once and places each row at the positions of its name.
    if (names.size() >= kScanFromNames && 4 * static_cast<long>(names.size()) >= CountBlasts(db))
        return ReadSelectedBlastsInOnePass(db, names);
    // Reached with fewer than 32 names, or with less than a quarter of the table selected: 40
    // names are looked up one by one once the table holds more than 160 blasts. The count is
    // queried only from 32 names on.
    std::vector<BLAST> blasts;
    blasts.reserve(names.size());
    for (const std::string& name : names) {
        Statement& statement = db.Cached(sql);
        statement.Bind(1, Variant(name));
        // A new record for each name, so that a name without a row cannot take over the values of
        // the blast before it.
        BLAST blast;
        if (statement.Step())
            blast = BlastOfRow(statement);
        statement.Reset();
        blasts.push_back(std::move(blast));
    }
    return blasts;
}

BoundQuery BlastNameQuery(bool filter, const CoordinateBox& box, std::string_view table) {
    BoundQuery query{"Select Name, Quantity From " + QuoteName(table), {}};
    if (filter) {
        query.sql += " WHERE [East]>=? AND [East]<=? AND [North]>=? AND [North]<=? AND [Elevation]>=? AND "
                     "[Elevation]<=?";
        // The order must follow the question marks in the text above: minimum then maximum, for
        // east, north and elevation.
        query.values = {box.eastMin, box.eastMax, box.northMin, box.northMax, box.elevMin, box.elevMax};
    }
    query.sql += " ORDER BY [Name]";
    return query;
}

std::vector<std::string> ListBlastNames(Database& db, bool filter, const CoordinateBox& box) {
    const BoundQuery query = BlastNameQuery(filter, box);
    Statement statement(db, query.sql);
    statement.BindAll(query.values);
    std::vector<std::string> names;
    while (statement.Step())
        names.push_back(statement.ColumnText(0));
    return names;
}

long CountBlasts(Database& db) {
    return static_cast<long>(db.QueryValue("SELECT count(*) FROM [Blast]").ToDouble());
}

// The counts decide, not the filter switch: a filter that lets every blast through still gives
// "Blasts".
std::string BlastListLabel(size_t listed, long tableCount) {
    return static_cast<long>(listed) == tableCount ? "Blasts" : "Blasts (filtered)";
}

// Sums quantity times value and divides by the total quantity: 100 tonnes at 10 and 300 tonnes at
// 20 give 7000 / 400 = 17.5. When the total is not above 0, both the division and the derived
// elements are skipped.
RunningTotal ComputeRunningTotal(const std::vector<BLAST>& blasts) {
    RunningTotal total;
    for (const BLAST& blast : blasts) {
        total.quantity += blast.Quantity;
        for (int e = 0; e < kElementCount; ++e)
            total.values[static_cast<size_t>(e)] += blast.Quantity * blast.Values[static_cast<size_t>(e)];
    }
    if (total.quantity > 0.0) {
        for (int e = 0; e < kElementCount; ++e)
            if (IsAveragedElement(e))
                total.values[static_cast<size_t>(e)] /= total.quantity;
        // Has to follow the division, since the derived elements are worked out from the averages
        // and not from the weighted sums.
        ComputeDerivedElements(total.values, 0.0);
    }
    return total;
}

std::string RunningTotalText(const std::vector<BLAST>& blasts) {
    if (blasts.empty())
        return {};
    const RunningTotal t = ComputeRunningTotal(blasts);
    return RunningTotalLine(t.quantity, t.values);
}

CoordinateBox BlastExtents(Database& db) {
    // The box starts inside out, so the first row sets both ends of each axis; this is also why
    // the minimum and maximum tests are separate and not an either-or.
    CoordinateBox box{1e39, -1e39, 1e39, -1e39, 1e39, -1e39};
    Statement statement(db, "SELECT [East], [North], [Elevation] FROM [Blast]");
    while (statement.Step()) {
        const double east = statement.ColumnDouble(0);
        const double north = statement.ColumnDouble(1);
        const double elev = statement.ColumnDouble(2);
        if (east <= box.eastMin)
            box.eastMin = east;
        if (east >= box.eastMax)
            box.eastMax = east;
        if (north <= box.northMin)
            box.northMin = north;
        if (north >= box.northMax)
            box.northMax = north;
        if (elev <= box.elevMin)
            box.elevMin = elev;
        if (elev >= box.elevMax)
            box.elevMax = elev;
    }
    return box;
}

// Writes only the objective and the selection; the limits, the second list and the coordinate
// filter in the parameters stay as they were. A list position that stands for no mode is stored as
// Maximize.
void StoreOptimizeFields(const BlastOptimizeFields& fields, COptimizationParameters& parameters) {
    const std::optional<OptimizationMode> mode = ModeFromListPosition(fields.modeListPosition);
    parameters.mode = CodeOf(mode.value_or(OptimizationMode::Maximize));
    parameters.element = fields.element;
    parameters.target = fields.target;
    parameters.tonnage = fields.tonnage;
    parameters.selected = fields.selected;
}

BlastOptimizeOutcome RunBlastOptimization(Database& db, const BlastOptimizationRequest& request,
                                          const std::vector<std::string>& constraintLines,
                                          const std::string& debugFilePath) {
    // A message set here means there is nothing to solve, and it is returned as it stands.
    BlastOptimizeOutcome outcome = ReadBlastsToOptimize(db, request.blasts);
    if (!outcome.run.result.message)
        outcome.run = OptimizeBlasts(request, outcome.blasts, constraintLines, debugFilePath);
    return outcome;
}

BlastOptimizeOutcome ReadBlastsToOptimize(Database& db, const std::vector<std::string>& selected) {
    BlastOptimizeOutcome outcome;
    // Too few blasts is told before anything is read.
    if (selected.size() < 2) {
        outcome.run.result.message = ModelMessage{msg::SelectTwoSources, {}};
        return outcome;
    }
    outcome.blasts = ReadSelectedBlasts(db, selected);
    return outcome;
}

} // namespace kalvera
