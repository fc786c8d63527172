#include "combine/WorkingCopy.h"

#include "database/Database.h"
#include "database/Statement.h"
#include "database/Transaction.h"
#include "optimize/BlastOptimizationDialogRules.h"

namespace kalvera {

namespace {

// Copies every record of one table into another of the same fields, by field name, in stored order.
void CopyRecords(Database& db, const std::string& from, const std::string& to) {
    std::string fields;
    for (const FieldInfo& field : db.GetTableDef(to).fields)
        fields += (fields.empty() ? "" : ", ") + QuoteName(field.name);
    db.Execute("INSERT INTO " + QuoteName(to) + " (" + fields + ") SELECT " + fields + " FROM " +
               QuoteName(from) + " ORDER BY rowid");
}

struct BlastTables {
    const char* blasts;
    const char* deviations;
};

// Replaces the records of one pair of blast tables by those of another, deviations after their blasts.
void ReplaceBlastTables(Database& db, BlastTables from, BlastTables to) {
    Transaction transaction(db);
    db.Execute("DELETE FROM " + QuoteName(to.deviations));
    db.Execute("DELETE FROM " + QuoteName(to.blasts));
    CopyRecords(db, from.blasts, to.blasts);
    CopyRecords(db, from.deviations, to.deviations);
    transaction.Commit();
}

std::string CombinationSelectByName() {
    std::string sql = "SELECT b.[Name], b.[Quantity]";
    for (int e = 0; e < kElementCount; ++e)
        sql += ", b." + QuoteName(ElementFieldName(e));
    for (int e = 0; e < kStdElementCount; ++e)
        sql += ", s." + QuoteName(ElementFieldName(e));
    return sql + " FROM [temp-Blast] AS b INNER JOIN [temp-stdBlast] AS s ON b.[Name] = s.[Name] WHERE "
                 "b.[Name] = ?";
}

} // namespace

void FillWorkingCopy(Database& db) {
    ReplaceBlastTables(db, {"Blast", "stdBlast"}, {"temp-Blast", "temp-stdBlast"});
}

void EmptyTempBlast(Database& db) {
    Transaction transaction(db);
    db.Execute("DELETE FROM [temp-stdBlast]");
    db.Execute("DELETE FROM [temp-Blast]");
    transaction.Commit();
}

void WriteBackWorkingCopy(Database& db) {
    ReplaceBlastTables(db, {"temp-Blast", "temp-stdBlast"}, {"Blast", "stdBlast"});
}

std::vector<std::string> ListWorkingCopyNames(Database& db, bool filter, const CoordinateBox& box,
                                              bool positiveOnly) {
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

std::vector<std::string> TakeCombination(Database& db, const CSuccessfulComb& pair) {
    std::vector<std::string> deleted;
    Transaction transaction(db);
    for (size_t k = 0; k < pair.names.size() && k < pair.tonnages.size(); ++k) {
        const double taken = pair.tonnages[k];
        if (taken == 0.0)
            continue;
        const Variant name(pair.names[k]);
        const Variant quantity =
            db.QueryValue("SELECT [Quantity] FROM [temp-Blast] WHERE [Name] = ?", {name});
        if (quantity.IsNull())
            continue;
        const double remainder = quantity.ToDouble() - taken;
        if (remainder > 0.0) {
            db.Execute("UPDATE [temp-Blast] SET [Quantity] = ? WHERE [Name] = ?", {Variant(remainder), name});
        } else {
            db.Execute("DELETE FROM [temp-Blast] WHERE [Name] = ?", {name});
            deleted.push_back(pair.names[k]);
        }
    }
    transaction.Commit();
    return deleted;
}

} // namespace kalvera
