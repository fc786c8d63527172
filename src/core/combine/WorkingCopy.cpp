#include "combine/WorkingCopy.h"

#include "database/Database.h"
#include "database/Schema.h"
#include "database/Statement.h"
#include "database/Transaction.h"
#include "optimize/CheckSourcesHold.h"
#include "optimize/SubtractFromBlasts.h"
#include "optimize/blast/BlastOptimizationDialogRules.h"

namespace kalvera {

namespace {

constexpr const char* kCopyBlasts = "temp.[temp-Blast]";
constexpr const char* kCopyDeviations = "temp.[temp-stdBlast]";

// Copies every record of a table of the file into the copy's table of the same fields, in stored order.
void CopyRecords(Database& db, const std::string& from, const std::string& to) {
    std::string fields;
    for (const FieldInfo& field : db.GetTableDef(from).fields)
        fields += (fields.empty() ? "" : ", ") + QuoteName(field.name);
    db.Execute("INSERT INTO " + to + " (" + fields + ") SELECT " + fields + " FROM main." + QuoteName(from) +
               " ORDER BY rowid");
}

void DropCopy(Database& db) {
    // A statement kept prepared on the copy would keep its tables from being dropped.
    db.InvalidateTableDefs();
    db.Execute(std::string("DROP TABLE IF EXISTS ") + kCopyDeviations);
    db.Execute(std::string("DROP TABLE IF EXISTS ") + kCopyBlasts);
    db.InvalidateTableDefs();
}

// Changes of the copy alone, all or nothing: a savepoint outside a transaction begins a deferred one, so
// the file's write lock is never taken for them.
class CopyChange {
public:
    explicit CopyChange(Database& db) : db_(db) { db_.Execute("SAVEPOINT kv_working_copy"); }
    ~CopyChange() {
        if (done_)
            return;
        try {
            db_.Execute("ROLLBACK TO kv_working_copy; RELEASE kv_working_copy");
        } catch (const DatabaseError&) {
            // The connection drops the transaction when it closes.
        }
    }
    CopyChange(const CopyChange&) = delete;
    CopyChange& operator=(const CopyChange&) = delete;
    void Commit() {
        db_.Execute("RELEASE kv_working_copy");
        done_ = true;
    }

private:
    Database& db_;
    bool done_ = false;
};

std::string CombinationSelectByName() {
    std::string sql = "SELECT b.[Name], b.[Quantity]";
    for (int e = 0; e < kElementCount; ++e)
        sql += ", b." + QuoteName(ElementFieldName(e));
    for (int e = 0; e < kStdElementCount; ++e)
        sql += ", s." + QuoteName(ElementFieldName(e));
    return sql + " FROM " + kCopyBlasts + " AS b INNER JOIN " + kCopyDeviations +
           " AS s ON b.[Name] = s.[Name] WHERE b.[Name] = ?";
}

} // namespace

WorkingCopy::WorkingCopy(Database& db) : db_(db) {
    DropCopy(db_);
    try {
        // One transaction, so both tables are read from one state of the file and each blast comes with
        // its own deviations.
        CopyChange change(db_);
        for (const char* table : {"temp-Blast", "temp-stdBlast"})
            CreateProjectTable(db_, *FindProjectTable(table), true);
        db_.InvalidateTableDefs();
        CopyRecords(db_, "Blast", kCopyBlasts);
        CopyRecords(db_, "stdBlast", kCopyDeviations);
        change.Commit();
        open_ = true;
    } catch (...) {
        try {
            DropCopy(db_);
        } catch (const DatabaseError&) {
            // The first failure is the one to tell; the tables go with the connection.
        }
        throw;
    }
}

WorkingCopy::~WorkingCopy() {
    try {
        Close();
    } catch (const DatabaseError&) {
        // Nothing more can be done here; the tables go with the connection.
    }
}

void WorkingCopy::Close() {
    if (!open_)
        return;
    open_ = false;
    if (db_.IsOpen())
        DropCopy(db_);
}

std::vector<std::string> WorkingCopy::Take(const CSuccessfulComb& pair) {
    std::vector<std::string> deleted;
    std::vector<std::pair<std::string, double>> taken;
    CopyChange change(db_);
    const std::string select = std::string("SELECT [Quantity] FROM ") + kCopyBlasts + " WHERE [Name] = ?";
    for (size_t k = 0; k < pair.names.size() && k < pair.tonnages.size(); ++k) {
        const double tonnes = pair.tonnages[k];
        if (tonnes == 0.0)
            continue;
        const Variant name(pair.names[k]);
        const Variant quantity = db_.QueryValue(select, {name});
        if (quantity.IsNull())
            continue;
        const double before = quantity.ToDouble();
        const double remainder = WholeRemainder(before - tonnes);
        if (remainder > 0.0) {
            db_.Execute(std::string("UPDATE ") + kCopyBlasts + " SET [Quantity] = ? WHERE [Name] = ?",
                        {Variant(remainder), name});
            taken.emplace_back(pair.names[k], before - remainder);
        } else {
            db_.Execute(std::string("DELETE FROM ") + kCopyBlasts + " WHERE [Name] = ?", {name});
            deleted.push_back(pair.names[k]);
            taken.emplace_back(pair.names[k], before);
        }
    }
    change.Commit();
    // Counted only once the copy holds the change, so the two never disagree.
    for (const auto& [name, tonnes] : taken) {
        auto it = taken_.begin();
        while (it != taken_.end() && it->first != name)
            ++it;
        if (it == taken_.end())
            taken_.emplace_back(name, tonnes);
        else
            it->second += tonnes;
    }
    return deleted;
}

bool WorkingCopy::HasUnwrittenTakings() const {
    for (const auto& entry : taken_)
        if (entry.second > 0.0)
            return true;
    return false;
}

WriteBackResult WorkingCopy::WriteBack(UserInterface& ui) {
    WriteBackResult result;
    std::vector<SourceTaking> takings;
    for (const auto& [name, tonnes] : taken_)
        takings.push_back({name, std::nullopt, tonnes});
    // The write lock taken here keeps the blasts as checked until the commit.
    Transaction transaction(db_);
    if (!CheckSourcesHold(db_, ui, "Blast", takings)) {
        result.refused = true;
        return result;
    }
    const BlastsTaken taken = SubtractFromBlasts(db_, takings, WholeRemainder);
    result.blastsReduced = taken.reduced;
    result.blastsDeleted = taken.deleted;
    transaction.Commit();
    taken_.clear();
    return result;
}

void EmptyTempBlast(Database& db) {
    Transaction transaction(db);
    db.Execute("DELETE FROM main.[temp-stdBlast]");
    db.Execute("DELETE FROM main.[temp-Blast]");
    transaction.Commit();
}

std::vector<std::string> ListWorkingCopyNames(Database& db, bool filter, const CoordinateBox& box,
                                              bool positiveOnly) {
    // Read by name: on a connection holding a working copy, temp-Blast is the copy.
    const BoundQuery query = BlastNameQuery(filter, box, "temp-Blast");
    Statement statement(db, query.sql);
    statement.BindAll(query.values);
    std::vector<std::string> names;
    while (statement.Step())
        if (!positiveOnly || statement.ColumnDouble(1) > 0.0)
            names.push_back(statement.ColumnText(0));
    return names;
}

std::vector<CombinationBlast> ReadCombinationBlasts(Database& db, const std::vector<std::string>& names,
                                                    std::vector<std::string>& leftOut) {
    static const std::string sql = CombinationSelectByName();
    std::vector<CombinationBlast> blasts;
    blasts.reserve(names.size());
    for (const std::string& name : names) {
        Statement& statement = db.Cached(sql);
        statement.Bind(1, Variant(name));
        if (statement.Step()) {
            CombinationBlast blast;
            blast.name = statement.ColumnText(0);
            blast.quantity = statement.ColumnDouble(1);
            for (int e = 0; e < kElementCount; ++e)
                blast.values[static_cast<size_t>(e)] = static_cast<float>(statement.ColumnDouble(2 + e));
            for (int e = 0; e < kStdElementCount; ++e)
                blast.std[static_cast<size_t>(e)] =
                    static_cast<float>(statement.ColumnDouble(2 + kElementCount + e));
            blasts.push_back(std::move(blast));
        } else {
            leftOut.push_back(name);
        }
        statement.Reset();
    }
    return blasts;
}

} // namespace kalvera
