#pragma once

#include "optimize/ExplanationText.h"
#include "optimize/RunOutcome.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace kalvera {

// What the results dialog of every optimizer shows in its "Explain" tab: the run's explanation as the
// planner reads it. The outcome refers into the run, which must outlive the dialog; sigmas, when given,
// reads the sources' standard deviations (blasts) when the tab is opened.
inline std::function<std::string()> ExplainResults(RunOutcome outcome,
                                                   ElementLabeller label = DefaultElementLabel,
                                                   std::function<std::vector<MeasuredSigmas>()> sigmas = {}) {
    return [outcome, label = std::move(label), sigmas = std::move(sigmas)] {
        if (!outcome.input)
            return std::string();
        const Explanation explanation =
            ExplainRun(outcome, label, sigmas ? sigmas() : std::vector<MeasuredSigmas>{});
        return ExplanationText(explanation, *outcome.input, label);
    };
}

} // namespace kalvera
