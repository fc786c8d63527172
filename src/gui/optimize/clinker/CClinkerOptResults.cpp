/*
 * Gives the shared results dialog the clinker report and a Save button whose handler owns its run
 * data but refers to the database, which must outlive it.
 */
#include "optimize/clinker/CClinkerOptResults.h"

#include "widgets/QtUserInterface.h"

namespace kalvera {

CClinkerOptResults::CClinkerOptResults(Database& db, const std::string& report, ClinkerSaveInput run,
                                       QWidget* parent)
    : COptimizationResults(
          QStringLiteral("Clinker Optimization results"), report,
          {QStringLiteral("saveButton"), tr("&Save..."),
           [&db, run = std::move(run)](QtUserInterface& ui) { SaveClinkerResults(db, ui, run); }},
          parent) {}

} // namespace kalvera
