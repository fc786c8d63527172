/*
 * Blends source stockpiles into a destination record by tonnage-weighted averaging, recomputes the
 * derived elements from the averages, and deletes the sources on request. One recordset does the
 * reading, writing and deleting, moved from record to record by bookmark. A single transaction
 * spans all of it, so an exception before the commit undoes both the new averages and the
 * deletions.
 */
#include "database/UpdateStockpile.h"

#include "chemistry/DerivedElements.h"
#include "chemistry/Elements.h"
#include "database/Database.h"
#include "database/Transaction.h"

#include <algorithm>
#include <array>

namespace kalvera {

namespace {

constexpr double kMissingValue = -1.0;

double ValueOr(const Variant& value, double whenNull) {
    return value.IsNull() ? whenNull : value.ToDouble();
}

} // namespace

std::vector<Bookmark> StockpileBookmarks(Database& db) {
    std::vector<Bookmark> bookmarks;
    for (Recordset rs = Recordset::OpenQuery(db, "Select [Name] From [Stockpile]"); !rs.IsEOF();
         rs.MoveNext())
        bookmarks.push_back(rs.GetBookmark());
    return bookmarks;
}

StockpileUpdateResult UpdateStockpile(Database& db, const StockpileUpdate& update) {
    Transaction transaction(db);
    Recordset rs = Recordset::OpenQuery(db, "Select * from [Stockpile]");
    rs.SetBookmark(update.destination);

    std::array<int, kElementCount> field{};
    for (int e = 0; e < kElementCount; ++e)
        field[e] = rs.FieldIndex(ElementFieldName(e));

    // The accumulators hold value x tonnes, or -1 once any part is missing.
    const double destinationTonnes = ValueOr(rs.GetField("Quantity"), 0.0);
    std::array<double, kElementCount> sums{};
    for (int e = 0; e < kElementCount; ++e) {
        if (!IsAveragedElement(e))
            continue;
        double v = ValueOr(rs.GetField(field[e]), 0.0);
        if (destinationTonnes == 0.0 && v == kMissingValue)
            v = 0.0; // an empty destination has no analysis to keep
        // A missing value stays -1 instead of being scaled by the tonnes, so the tests below can
        // still recognise it.
        sums[e] = v >= 0.0 ? v * destinationTonnes : v;
    }
    double total = destinationTonnes;

    std::vector<Bookmark> sources = update.sources;
    std::sort(sources.begin(), sources.end()); // stored order is bookmark order
    // A bookmark given twice would otherwise count its tonnes twice; unique drops only adjacent
    // repeats, hence the sort first.
    sources.erase(std::unique(sources.begin(), sources.end()), sources.end());
    for (Bookmark source : sources) {
        rs.SetBookmark(source);
        if (rs.GetField("Name") == Variant(update.destinationName))
            continue;
        const double tonnes = ValueOr(rs.GetField("Quantity"), 0.0);
        // Skipped before its analysis is read, so a missing value in an empty source cannot make
        // the average missing.
        if (tonnes <= 0.0)
            continue;
        for (int e = 0; e < kElementCount; ++e) {
            if (!IsAveragedElement(e))
                continue;
            // Null means missing here, while in the destination it counted as 0. Once a sum is -1,
            // later sources leave it so.
            const double v = ValueOr(rs.GetField(field[e]), kMissingValue);
            if (v == kMissingValue || sums[e] == kMissingValue)
                sums[e] = kMissingValue;
            else
                sums[e] += v * tonnes;
        }
        total += tonnes;
    }

    StockpileUpdateResult result;
    if (total > 0.0) {
        for (int e = 0; e < kElementCount; ++e) {
            // For example, 200 t at 5 and 100 t at 8 give 1800 / 300 = 6.
            if (IsAveragedElement(e) && sums[e] != kMissingValue)
                sums[e] /= total;
        }
        ComputeDerivedElements(sums, 0.0);
        // The loop over the sources moved the recordset, so the destination must be made current
        // before Edit.
        rs.SetBookmark(update.destination);
        rs.Edit();
        rs.SetField("Quantity", Variant(total));
        for (int e = 0; e < kElementCount; ++e)
            rs.SetField(field[e], Variant(static_cast<float>(sums[e])));
        rs.Update();
        result.written = true;
        result.quantity = total;
    } else {
        result.quantity = destinationTonnes;
    }

    if (update.deleteSources) {
        for (Bookmark source : sources) {
            // The destination may be listed among its own sources and must survive.
            if (source == update.destination)
                continue;
            rs.SetBookmark(source);
            rs.Delete();
            result.deleted.push_back(source);
        }
    }
    transaction.Commit();
    return result;
}

} // namespace kalvera
