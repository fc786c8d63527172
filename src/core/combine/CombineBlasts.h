#pragma once

#include "combine/CCombinationParameters.h"
#include "combine/CombinationAnalysis.h"
#include "optimize/ModelMessage.h"

#include <optional>
#include <string>
#include <vector>

namespace kalvera {

class Database;

// One press of "Combine", in the three steps the dialog needs: the checks and the reading on the thread
// that owns the database, the analysis on any thread, and the outcome.

struct PreparedCombination {
    std::vector<CombinationBlast> blasts; // in selection order
    std::vector<std::string> leftOut;     // selected but not readable from the working copy
};

// Copies the tonnage and the selection into the parameters (the tonnage also when refused), refuses too
// few blasts, a tonnage of 0 or less and a closest-grade ranking without its element, and reads the
// selected blasts from the working copy.
std::optional<ModelMessage> PrepareCombination(Database& db, const CombinationSetup& setup,
                                               const std::vector<std::string>& selected,
                                               CCombinationParameters& parameters,
                                               PreparedCombination& prepared);

// Message 29301 when no pair succeeded.
std::optional<ModelMessage> NoCombinationMessage(const CombinationOutcome& outcome);

// The three steps at once, for callers that need no progress (the command line, tests); `output` as for
// AnalyseCombinations.
struct CombineRun {
    std::optional<ModelMessage> message;
    CombinationOutcome outcome;
};
CombineRun RunCombination(Database& db, const CombinationSetup& setup,
                          const std::vector<std::string>& selected, CCombinationParameters& parameters,
                          int period, const CombinationOutput& output = {});

} // namespace kalvera
