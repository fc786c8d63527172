/*
 * Checks that the records a result takes tonnes from still hold them. FindSourceShortfall merges
 * the takings by folded key, reads the stored quantities in batches through a join on bound rows,
 * and returns the first source that falls short. CheckSourcesHold turns that finding into one of
 * two warnings, depending on whether a quantity was found.
 */
#include "optimize/CheckSourcesHold.h"

#include "database/BoundRows.h"
#include "database/Database.h"
#include "database/Schema.h"
#include "database/Statement.h"
#include "messages/MessageTable.h"
#include "messages/UserInterface.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <utility>

namespace kalvera {

namespace {

std::string Tonnes(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

std::string SourceLabel(const SourceShortfall& s) {
    std::string label = s.table + " \"" + s.name + "\"";
    if (s.source)
        label += " (source \"" + *s.source + "\")";
    return label;
}

} // namespace

std::optional<SourceShortfall> FindSourceShortfall(Database& db, std::string_view table,
                                                   const std::vector<SourceTaking>& takings) {
    // The same record may be taken from twice (two list entries with one key, in the same or other
    // capitals, which the engines compare as one): what counts is the sum.
    std::vector<SourceShortfall> wanted;
    std::vector<std::pair<std::string, std::optional<std::string>>> keys; // folded, as the engines compare
    // Maps a folded key to its index in wanted; keys runs parallel to wanted, so both must grow
    // together.
    std::map<std::pair<std::string, std::optional<std::string>>, size_t> at;
    for (const SourceTaking& t : takings) {
        // Written as a negated comparison so that a NaN tonnage is skipped too.
        if (!(t.tonnes > kTakenTonnes))
            continue;
        // A taking without a source and one with an empty source are different keys, since only
        // the latter is matched against the Source column.
        auto key =
            std::pair(FoldedText(t.name), t.source ? std::optional(FoldedText(*t.source)) : std::nullopt);
        // The key is copied into the map here, which leaves it whole to be moved into keys below.
        const auto [found, added] = at.try_emplace(key, wanted.size());
        if (added) {
            // The spelling of the first taking is kept, so the warning names the source as the
            // caller wrote it and not folded.
            wanted.push_back({std::string(table), t.name, t.source, t.tonnes, std::nullopt});
            keys.push_back(std::move(key));
        } else {
            wanted[found->second].taken += t.tonnes;
        }
    }
    // What the records hold, a few hundred to a statement; of several records with one key the first in
    // stored order.
    const std::string quoted = QuoteName(table);
    for (size_t first = 0; first < wanted.size(); first += kBoundRowsPerStatement) {
        const size_t count = std::min(kBoundRowsPerStatement, wanted.size() - first);
        std::vector<std::optional<double>> holds(count);
        // Kept apart from holds because a record with a NULL quantity counts as read: a later
        // record with the same key must not stand in for it.
        std::vector<char> read(count, 0);
        // Sources with and without a Source value need different joins, so each batch is read in
        // up to two statements.
        for (const bool bySource : {false, true}) {
            std::vector<size_t> positions;
            for (size_t i = 0; i < count; ++i)
                if (keys[first + i].second.has_value() == bySource)
                    positions.push_back(i);
            if (positions.empty())
                continue;
            std::vector<BoundRows::Column> columns{{"kv_pos", BoundRows::Type::Integer},
                                                   {"kv_name", BoundRows::Type::Text}};
            if (bySource)
                columns.push_back({"kv_source", BoundRows::Type::Text});
            const BoundRows rows(db, "kv_wanted", std::move(columns));
            Statement statement(db, rows.With(positions.size()) +
                                        "SELECT kv_wanted.kv_pos, x.[Quantity] FROM kv_wanted JOIN " +
                                        quoted + " x ON x.[Name] = kv_wanted.kv_name" +
                                        (bySource ? " AND x.[Source] = kv_wanted.kv_source" : "") +
                                        " ORDER BY kv_wanted.kv_pos, x.rowid");
            std::vector<Variant> values;
            for (size_t i : positions) {
                // The position is relative to this batch, not to wanted; it comes back in column 0
                // to tell which source a row belongs to.
                values.emplace_back(static_cast<long long>(i));
                values.emplace_back(keys[first + i].first);
                if (bySource)
                    values.emplace_back(*keys[first + i].second);
            }
            rows.Bind(statement, values);
            while (statement.Step()) {
                const size_t i = static_cast<size_t>(statement.ColumnInt64(0));
                // Rows come ordered by position and then rowid, so the first row of a position is
                // the first stored record and later ones are ignored.
                if (i >= count || read[i])
                    continue;
                read[i] = 1;
                const Variant stored = statement.ColumnValue(1);
                if (!stored.IsNull())
                    holds[i] = stored.ToDouble();
            }
        }
        // Both passes are finished before the verdict, so the shortfall returned is the first in
        // the order of the takings, whichever pass read it.
        for (size_t i = 0; i < count; ++i) {
            SourceShortfall& w = wanted[first + i];
            // w.holds stays empty here, both for a missing record and for one with a NULL
            // quantity, and the caller reports the source as gone.
            if (!holds[i])
                return w;
            // With 100 t taken, a record holding 99.95 passes (100.05 is not below 100), while one
            // holding 99.8 fails (99.9 is).
            if (*holds[i] + kRemainderKept < w.taken) {
                w.holds = *holds[i];
                return w;
            }
        }
    }
    return std::nullopt;
}

bool CheckSourcesHold(Database& db, UserInterface& ui, std::string_view table,
                      const std::vector<SourceTaking>& takings) {
    const std::optional<SourceShortfall> shortfall = FindSourceShortfall(db, table, takings);
    if (!shortfall)
        return true;
    if (shortfall->holds)
        ui.Warn(msg::SourceHoldsLess, {SourceLabel(*shortfall), Tonnes(shortfall->taken)});
    else
        ui.Warn(msg::SourceGone, {SourceLabel(*shortfall)});
    return false;
}

} // namespace kalvera
