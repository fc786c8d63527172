#pragma once

#include "chemistry/ClinkerProcessParameters.h"
#include "optimize/OptimizationModel.h"
#include "optimize/RunOutcome.h"
#include "optimize/clinker/CClinkerOptParameters.h"
#include "optimize/clinker/ClinkerOptimizationRequest.h"
#include "optimize/clinker/ClinkerReport.h"
#include "optimize/clinker/ClinkerSave.h"
#include "optimize/clinker/ClinkerSource.h"

#include <atomic>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kalvera {

class Database;

// The "Optimize:" element list of the clinker dialog: elements 0 to 20, index 19 labelled "CostFactor".
inline constexpr int kClinkerOptimizeElementCount = 21;
std::string_view ClinkerOptimizeLabel(int element);
std::optional<int> FindClinkerOptimizeElement(std::string_view label);

// What the results dialog needs of a successful run, and the message of one that stopped.
struct ClinkerOptimizationRun {
    std::optional<ModelMessage> message; // the run stopped: show it, no report
    bool degenerate = false;             // 29114 is shown before the report
    std::string report;
    // What "Save..." works on: the columns, their entries and sources, the tonnes (0 for a column not
    // listed) and the clinker and crude compositions.
    ClinkerSaveInput save;
    // What was solved: the request as the model took it (nullopt when none was made), the programs as
    // built and whose solution was used.
    std::optional<ModelInput> input;
    ProgramPair programs;
    int program = 0;
    bool cancelled = false;

    bool Succeeded() const { return !message.has_value(); }
    // A mixed pair is told with its message; 29114 comes before the report.
    RunOutcome Outcome() const;
};

// The columns of a run and what was read of them; the part of "Optimize" that needs the database.
struct ClinkerColumnsRead {
    ClinkerSelection selection = ClinkerSelection::CrudeAndCoal;
    ClinkerColumns columns;
    std::vector<SOURCE> sources;
};
ClinkerColumnsRead ReadClinkerColumns(Database& db, const ClinkerOptimizationRequest& request);

// "Optimize" of the clinker dialog on its request (the selection lists already hold the selected
// entries). Throws std::invalid_argument for Maximize Tonnage, which the clinker has not, or a request
// without an element to optimize.
ClinkerOptimizationRun OptimizeClinker(Database& db, const ClinkerOptimizationRequest& request,
                                       const ClinkerProcessParameters& process,
                                       const std::vector<std::string>& constraintLines,
                                       const std::string& debugFilePath = {});

// The same on the columns already read: it touches no database, so it may run off the user-interface
// thread; cancel, when given, stops the solver (the run then ends with 29102).
ClinkerOptimizationRun
OptimizeClinkerColumns(const ClinkerOptimizationRequest& request, const ClinkerProcessParameters& process,
                       ClinkerColumnsRead read, const std::vector<std::string>& constraintLines,
                       const std::string& debugFilePath = {}, const std::atomic<bool>* cancel = nullptr);

// The model and report on sources in column order; selectedEntries is what the two-source test counts.
ClinkerOptimizationRun OptimizeClinkerSources(const ClinkerOptimizationRequest& request,
                                              const ClinkerProcessParameters& process,
                                              std::vector<SOURCE> sources, size_t selectedEntries,
                                              const std::vector<std::string>& constraintLines,
                                              const std::string& debugFilePath = {},
                                              const std::atomic<bool>* cancel = nullptr);

} // namespace kalvera
