/*
 * Runs the refresh of the Actual stockpiles under a guard, then reports what was left out: one
 * joint warning for the missing names and a separate one for each refused row.
 */
#include "database/RefreshActualCommand.h"

#include "widgets/HandlerGuard.h"
#include "widgets/QtUserInterface.h"

#include <QStringList>

namespace kalvera {

RefreshActualResult RefreshActualCommand(Database& db, QtUserInterface& ui) {
    RefreshActualResult result;
    // The assignment happens only when the refresh returns. If it throws, result keeps its empty
    // lists and neither warning below appears.
    Guarded(ui, [&] { result = RefreshActualStockpiles(db, ui); });
    if (!result.missing.empty()) {
        QStringList names;
        for (const std::string& name : result.missing)
            names << QString::fromStdString(name);
        ui.WarnPlain(QStringLiteral("The project database has no stockpile named %1: the outside values of "
                                    "that name were not stored. The other Actual stockpiles were refreshed.")
                         .arg(names.join(QStringLiteral(", "))));
    }
    for (const RefusedOutsideRow& row : result.refused)
        ui.WarnPlain(QStringLiteral("The outside row %1 was not stored, and the stockpile of that name is "
                                    "unchanged: %2")
                         .arg(QString::fromStdString(row.name), QString::fromStdString(row.reason)));
    return result;
}

} // namespace kalvera
