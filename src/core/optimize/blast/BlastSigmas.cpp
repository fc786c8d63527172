/*
 * Looks up the measured elements' standard deviations blast by blast with one prepared statement,
 * giving one entry per name in the order of the names.
 */
#include "optimize/blast/BlastSigmas.h"

#include "database/Database.h"
#include "database/RecordEdit.h"
#include "database/Statement.h"

namespace kalvera {

std::vector<MeasuredSigmas> ReadBlastSigmas(Database& db, const std::vector<std::string>& names) {
    // The field names are the table's own, never the caller's; the name is bound.
    std::string sql = "SELECT ";
    const auto& fields = BlastStdFields();
    // Column e of the query is element e, which the reading loop below relies on.
    for (int e = 0; e < kMeasuredElementCount; ++e)
        sql += (e ? ", [" : "[") + std::string(fields[static_cast<size_t>(e)].field) + "]";
    sql += " FROM [stdBlast] WHERE [Name] = ?";
    Statement statement(db, sql);
    std::vector<MeasuredSigmas> sigmas;
    for (const std::string& name : names) {
        MeasuredSigmas sigma{};
        // Ends the previous name's read before the next name is bound.
        statement.Reset();
        statement.Bind(1, Variant(name));
        // A missing record and a NULL field both leave the zero set above.
        if (statement.Step())
            for (int e = 0; e < kMeasuredElementCount; ++e)
                if (!statement.ColumnIsNull(e))
                    sigma[static_cast<size_t>(e)] = statement.ColumnDouble(e);
        sigmas.push_back(sigma);
    }
    return sigmas;
}

} // namespace kalvera
