#pragma once

#include "optimize/COptimizationResults.h"
#include "optimize/coal/CoalSave.h"

namespace kalvera {

class Database;

// The coal optimization results: "Save" saves the mix as a new coal.
class CCoalOptResults : public COptimizationResults {
    Q_OBJECT
public:
    CCoalOptResults(Database& db, const std::string& report, CoalSaveInput mix, QWidget* parent = nullptr);
};

} // namespace kalvera
