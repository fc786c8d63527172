#pragma once

#include "optimize/COptimizationResults.h"
#include "optimize/stockpile/CrudeSave.h"

namespace kalvera {

class Database;

// The stockpile optimization results: "Crude..." saves the product as a crude.
class CSTKOptResults : public COptimizationResults {
    Q_OBJECT
public:
    CSTKOptResults(Database& db, const std::string& report, CrudeSaveInput product,
                   QWidget* parent = nullptr);
};

} // namespace kalvera
