/*
 * Passes the blast report to the shared results dialog with a Stockpile button whose handler owns
 * the blend but only refers to the database, which must outlive it.
 */
#include "optimize/blast/CBlastOptResults.h"

#include "widgets/QtUserInterface.h"

namespace kalvera {

CBlastOptResults::CBlastOptResults(Database& db, const std::string& report, BlastStockpileInput blend,
                                   QWidget* parent)
    : COptimizationResults(
          QStringLiteral("Blast Optimization Results"), report,
          {QStringLiteral("stockpileButton"), tr("&Stockpile"),
           [&db, blend = std::move(blend)](QtUserInterface& ui) { SaveBlastStockpile(db, ui, blend); }},
          parent) {}

} // namespace kalvera
