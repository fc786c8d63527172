/*
 * Takes one combination run from the dialog's settings to its result: a check that stops at the
 * first refusal, the reading of the blasts, then the pair analysis. A refusal travels back as a
 * message, and an empty optional means the next step may go on.
 */
#include "combine/CombineBlasts.h"

#include "combine/WorkingCopy.h"

namespace kalvera {

std::optional<ModelMessage> PrepareCombination(Database& db, const CombinationSetup& setup,
                                               const std::vector<std::string>& selected,
                                               CCombinationParameters& parameters,
                                               PreparedCombination& prepared) {
    parameters.tonnage = setup.tonnage;
    if (selected.size() < 2)
        return ModelMessage{msg::SelectTwoSources, {}};
    // With a single name selected, the return above leaves the earlier selection in the
    // parameters, though the tonnage is already replaced.
    parameters.selected = selected;
    // Without a tonnage every share of the report is a division by zero, and a closest-grade ranking
    // without its element has nothing to rank by.
    if (!(setup.tonnage > 0.0))
        return ModelMessage{msg::CombinationTonnage, {}};
    if ((setup.ranking == 0 && !setup.combinedClosestElement) ||
        (setup.ranking == 1 && !setup.inventoryClosestElement))
        return ModelMessage{msg::CombinationRankingElement, {}};
    // Needs an open WorkingCopy on this connection, since the query reads its temp tables.
    // Unreadable names go to leftOut, so fewer than two blasts may remain here.
    prepared.blasts = ReadCombinationBlasts(db, selected, prepared.leftOut);
    return std::nullopt;
}

// Goes by the count because the list of successes stays empty when the report is handed on in
// pieces.
std::optional<ModelMessage> NoCombinationMessage(const CombinationOutcome& outcome) {
    if (outcome.successCount > 0)
        return std::nullopt;
    return ModelMessage{msg::SuccessfulCombinations, {"0", "2"}};
}

CombineRun RunCombination(Database& db, const CombinationSetup& setup,
                          const std::vector<std::string>& selected, CCombinationParameters& parameters,
                          int period, const CombinationOutput& output) {
    CombineRun run;
    PreparedCombination prepared;
    run.message = PrepareCombination(db, setup, selected, parameters, prepared);
    if (run.message)
        return run;
    run.outcome = AnalyseCombinations(prepared.blasts, setup, period, prepared.leftOut, {}, output);
    // The outcome is kept beside this message, so the short report of a run without a pair still
    // reaches the caller.
    run.message = NoCombinationMessage(run.outcome);
    return run;
}

} // namespace kalvera
