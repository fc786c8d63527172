/*
 * Takes the tonnes of a save out of the stored blasts, backing up each blast before it is changed.
 * Quantities are read once into a map keyed by folded name, and from then on the map, not the
 * table, carries what earlier takings left. Takings are handled in order and their writes gathered
 * in a Batch, which goes to the database when it is full, when a blast comes up again, and at the
 * end.
 */
#include "optimize/SubtractFromBlasts.h"

#include "database/Backup.h"
#include "database/BoundRows.h"
#include "database/Database.h"
#include "database/Schema.h"
#include "database/Statement.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace kalvera {

namespace {

// A blast the save takes from, as the entries before leave it.
struct Held {
    Bookmark record = 0;
    double quantity = 0.0;
    bool deleted = false;
    // The initial value equals no batch number in use, so a blast's first taking never forces a
    // write by itself.
    size_t batch = std::numeric_limits<size_t>::max(); // the last batch that took from it
};

// Every blast the entries name, by its name folded as the engines compare names.
std::unordered_map<std::string, Held> ReadHeld(Database& db,
                                               const std::vector<const SourceTaking*>& entries) {
    std::vector<std::string> names;
    std::unordered_set<std::string> named;
    for (const SourceTaking* entry : entries) {
        std::string folded = FoldedText(entry->name);
        if (named.insert(folded).second)
            names.push_back(std::move(folded));
    }
    std::unordered_map<std::string, Held> held;
    const BoundRows rows(db, "kv_named", {{"kv_name", BoundRows::Type::Text}});
    // One statement binds at most kBoundRowsPerStatement names: if that were 100, 250 names would
    // be read as 100, 100 and 50.
    for (size_t first = 0; first < names.size(); first += kBoundRowsPerStatement) {
        const size_t count = std::min(kBoundRowsPerStatement, names.size() - first);
        Statement read(db, rows.With(count) +
                               "SELECT b.rowid, b.[Name], b.[Quantity] FROM kv_named JOIN main.[Blast] b"
                               " ON b.[Name] = kv_named.kv_name ORDER BY b.rowid");
        rows.Bind(read, std::vector<Variant>(names.begin() + static_cast<std::ptrdiff_t>(first),
                                             names.begin() + static_cast<std::ptrdiff_t>(first + count)));
        while (read.Step()) {
            const Variant quantity = read.ColumnValue(2);
            // A blast with a null quantity stays out of the map, so nothing is taken from it.
            // Where rows share a name, try_emplace keeps the first, which the ORDER BY makes the
            // lowest rowid.
            if (!quantity.IsNull())
                held.try_emplace(FoldedText(read.ColumnText(1)),
                                 Held{read.ColumnInt64(0), quantity.ToDouble()});
        }
    }
    return held;
}

// The writes of one batch, where each blast comes once: the backups in entry order, then the blasts
// reduced and those used up.
struct Batch {
    std::vector<Bookmark> backups;
    std::vector<std::pair<Bookmark, double>> kept;
    std::vector<Bookmark> deleted;

    void Write(Database& db) {
        // Every kept or deleted record also has a backup entry, so no backups means nothing to
        // write.
        if (backups.empty())
            return;
        // The backup has to come first, while the rows still hold their quantities from before
        // this batch.
        BackupBlasts(db, backups);
        if (!kept.empty()) {
            const BoundRows rows(db, "kv_left",
                                 {{"kv_rec", BoundRows::Type::Integer}, {"kv_qty", BoundRows::Type::Real}});
            Statement update(db, rows.With(kept.size()) +
                                     "UPDATE main.[Blast] SET [Quantity] = kv_left.kv_qty FROM kv_left"
                                     " WHERE [Blast].rowid = kv_left.kv_rec");
            std::vector<Variant> values;
            // Values are bound as one flat list, so record and quantity must alternate in the
            // column order of kv_left.
            for (const auto& [record, quantity] : kept) {
                values.emplace_back(static_cast<long long>(record));
                values.emplace_back(quantity);
            }
            rows.Bind(update, values);
            update.Step();
        }
        if (!deleted.empty()) {
            const BoundRows rows(db, "kv_gone", {{"kv_rec", BoundRows::Type::Integer}});
            Statement remove(
                db, rows.With(deleted.size()) +
                        "DELETE FROM main.[Blast] WHERE rowid IN (SELECT kv_gone.kv_rec FROM kv_gone)");
            std::vector<Variant> values;
            for (const Bookmark record : deleted)
                values.emplace_back(static_cast<long long>(record));
            rows.Bind(remove, values);
            remove.Step();
        }
        backups.clear();
        kept.clear();
        deleted.clear();
    }
};

} // namespace

BlastsTaken SubtractFromBlasts(Database& db, const std::vector<SourceTaking>& takings,
                               double (*remainderOf)(double)) {
    std::vector<const SourceTaking*> entries;
    for (const SourceTaking& taking : takings)
        if (taking.tonnes > kTakenTonnes)
            entries.push_back(&taking);
    std::unordered_map<std::string, Held> held = ReadHeld(db, entries);

    // A blast taken from twice starts a new batch, so that its second backup copies what the first left.
    BlastsTaken taken;
    Batch batch;
    size_t number = 0;
    for (const SourceTaking* entry : entries) {
        const auto found = held.find(FoldedText(entry->name));
        if (found == held.end() || found->second.deleted)
            continue;
        Held& blast = found->second;
        // With 100 t in A and takings A 30, B 10, A 20, the second A finds its own batch number:
        // the batch is written, leaving A at 70, and the next one backs up 70 before leaving 50.
        if (blast.batch == number || batch.backups.size() == kBoundRowsPerStatement) {
            batch.Write(db);
            ++number;
        }
        blast.batch = number;
        batch.backups.push_back(blast.record);
        double remainder = blast.quantity - entry->tonnes;
        if (remainderOf)
            remainder = remainderOf(remainder);
        // A remainder at or below kRemainderKept, negative ones included, deletes the blast, and
        // later takings from it are skipped.
        if (remainder > kRemainderKept) {
            blast.quantity = remainder;
            batch.kept.emplace_back(blast.record, remainder);
            ++taken.reduced;
        } else {
            blast.deleted = true;
            batch.deleted.push_back(blast.record);
            ++taken.deleted;
        }
    }
    batch.Write(db);
    return taken;
}

} // namespace kalvera
