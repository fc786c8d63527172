#pragma once

#include "optimize/ElementConstraints.h"
#include "optimize/stockpile/CSTKOptParameters.h"

namespace kalvera {

// The stockpile parameters hold two groups of slots: constraints on the product and on what is left in
// the stockpiles. Storing a set slot also sets its apply-on code (0 product, 1 left), which stays when the
// slot is cleared.
enum class StockpileGroup { Product = 0, Left = 1 };
ElementConstraints ConstraintsOf(const CSTKOptParameters& p, StockpileGroup group);
void StoreConstraints(const ElementConstraints& c, CSTKOptParameters& p, StockpileGroup group);

} // namespace kalvera
