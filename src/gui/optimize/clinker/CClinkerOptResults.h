#pragma once

#include "optimize/COptimizationResults.h"
#include "optimize/clinker/ClinkerSave.h"

namespace kalvera {

class Database;

// "Clinker Optimization results": "Save..." saves the crude, the clinker and the coal mix of the run.
class CClinkerOptResults : public COptimizationResults {
    Q_OBJECT
public:
    CClinkerOptResults(Database& db, const std::string& report, ClinkerSaveInput run,
                       QWidget* parent = nullptr);
};

} // namespace kalvera
