#include "optimize/stockpile/CSTKOptResults.h"

#include "widgets/QtUserInterface.h"

namespace kalvera {

// The title is the one the plant's users know, misspelling included.
CSTKOptResults::CSTKOptResults(Database& db, const std::string& report, CrudeSaveInput product,
                               QWidget* parent)
    : COptimizationResults(
          QStringLiteral("Stocckpile Optimization results"), report,
          {QStringLiteral("crudeButton"), tr("&Crude..."),
           [&db, product = std::move(product)](QtUserInterface& ui) { SaveCrude(db, ui, product); }},
          parent) {}

} // namespace kalvera
