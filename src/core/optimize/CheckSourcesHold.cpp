#include "optimize/CheckSourcesHold.h"

#include "database/Database.h"
#include "messages/MessageTable.h"
#include "messages/UserInterface.h"

#include <cstdio>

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
    // The same record may be taken from twice (two list entries with one key): what counts is the sum.
    std::vector<SourceShortfall> wanted;
    for (const SourceTaking& t : takings) {
        if (!(t.tonnes > kTakenTonnes))
            continue;
        bool merged = false;
        for (SourceShortfall& w : wanted) {
            if (w.name == t.name && w.source == t.source) {
                w.taken += t.tonnes;
                merged = true;
                break;
            }
        }
        if (!merged)
            wanted.push_back({std::string(table), t.name, t.source, t.tonnes, std::nullopt});
    }
    const std::string quoted = QuoteName(table);
    for (SourceShortfall& w : wanted) {
        const Variant stored =
            w.source ? db.QueryValue("SELECT [Quantity] FROM " + quoted +
                                         " WHERE [Name] = ? AND [Source] = ? ORDER BY rowid LIMIT 1",
                                     {Variant(w.name), Variant(*w.source)})
                     : db.QueryValue("SELECT [Quantity] FROM " + quoted +
                                         " WHERE [Name] = ? ORDER BY rowid LIMIT 1",
                                     {Variant(w.name)});
        if (stored.IsNull())
            return w;
        const double holds = stored.ToDouble();
        if (holds + kRemainderKept < w.taken) {
            w.holds = holds;
            return w;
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
