#pragma once

#include "optimize/COptimizationResults.h"
#include "optimize/blast/BlastStockpileSave.h"

namespace kalvera {

class Database;

// "Blast Optimization Results": "Stockpile" saves the blend as a stockpile.
class CBlastOptResults : public COptimizationResults {
    Q_OBJECT
public:
    CBlastOptResults(Database& db, const std::string& report, BlastStockpileInput blend,
                     QWidget* parent = nullptr);
};

} // namespace kalvera
