#pragma once

#include "optimize/ModelMessage.h"
#include "optimize/OptimizationModel.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kalvera {

// How a run of an optimizer ended.
enum class RunEnd {
    Result,        // an optimum, with its report
    ModelMessage,  // stopped before solving, or the solution was refused: the message says why
    SolverOutcome, // the programs ended without an optimum (29102, 29103, 29104)
    Mixed,         // neither program optimal with differing outcomes, where the optimizer shows nothing
    Cancelled,     // stopped through the cancel flag
};

// The end of a run as every optimizer reports it, so that what handles a run's end (the dialogs'
// press, the command line's finish, anything that reads a run beyond its report) is written once. It
// refers into the run it was taken from and must not outlive it.
struct RunOutcome {
    RunEnd end = RunEnd::Result;
    std::optional<ModelMessage> message; // why there is no result; set for every end but Result
    std::vector<ModelMessage> warnings;  // shown before the results of a Result
    std::string_view report;             // of a Result
    // What was solved: the request as the model took it, the programs as built and whose solution was
    // used (1 or 2, 0 when none). Null where the run stopped before the model was made.
    const ModelInput* input = nullptr;
    const ProgramPair* programs = nullptr;
    int program = 0;

    bool Succeeded() const { return end == RunEnd::Result; }
    // The solver was reached: the quantities of the sources may have been looked at anew.
    bool Solved() const {
        return end == RunEnd::Result || end == RunEnd::SolverOutcome || end == RunEnd::Mixed;
    }
};

// The end that a stopped run's message stands for; Result without one.
RunEnd EndOf(const std::optional<ModelMessage>& message, bool cancelled = false);

// The outcome of a run read through the shared driver. mixedShowsNothing: the optimizer shows nothing
// for a mixed pair (its end is then Mixed); otherwise the pair's message stands as a solver outcome.
RunOutcome OutcomeOf(const OptimizationResult& result, std::string_view report, const ModelInput* input,
                     bool mixedShowsNothing);

} // namespace kalvera
