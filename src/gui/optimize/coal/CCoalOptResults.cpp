/*
 * Hands the shared results dialog a Save button whose callback owns its copy of the mix but only
 * references the database, which must outlive the dialog.
 */
#include "optimize/coal/CCoalOptResults.h"

#include "widgets/QtUserInterface.h"

namespace kalvera {

CCoalOptResults::CCoalOptResults(Database& db, const std::string& report, CoalSaveInput mix, QWidget* parent)
    : COptimizationResults(QStringLiteral("Coal Optimization Results"), report,
                           {QStringLiteral("saveButton"), tr("&Save"),
                            [&db, mix = std::move(mix)](QtUserInterface& ui) { SaveCoalMix(db, ui, mix); }},
                           parent) {}

} // namespace kalvera
