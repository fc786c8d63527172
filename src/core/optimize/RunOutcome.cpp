/*
 * Condenses an optimizer's result into the one outcome form that callers handle, taking the end
 * from the mixed and cancel flags before the message.
 */
#include "optimize/RunOutcome.h"

#include "messages/MessageTable.h"

namespace kalvera {

RunEnd EndOf(const std::optional<ModelMessage>& message, bool cancelled) {
    // A cancelled solve also carries ConstraintsNotProcessed, so the flag is tested first;
    // otherwise the run would end as SolverOutcome.
    if (cancelled)
        return RunEnd::Cancelled;
    if (!message)
        return RunEnd::Result;
    switch (message->id) {
    case msg::ConstraintsNotProcessed:
    case msg::Unbounded:
    case msg::Infeasible:
        return RunEnd::SolverOutcome;
    default:
        return RunEnd::ModelMessage;
    }
}

RunOutcome OutcomeOf(const OptimizationResult& result, std::string_view report, const ModelInput* input,
                     bool mixedShowsNothing) {
    RunOutcome outcome;
    outcome.end = result.mixed && mixedShowsNothing ? RunEnd::Mixed : EndOf(result.message, result.cancelled);
    outcome.message = result.message;
    if (outcome.Succeeded())
        outcome.report = report;
    if (input) {
        outcome.input = input;
        outcome.programs = &result.programs;
        outcome.program = result.program;
    }
    return outcome;
}

} // namespace kalvera
