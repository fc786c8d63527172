#pragma once

#include "optimize/Explanation.h"

#include <functional>
#include <string>
#include <string_view>

namespace kalvera {

// The label of a position of an optimizer's element list.
using ElementLabeller = std::function<std::string(int)>;
// The element list's own labels (every optimizer but coal).
std::string DefaultElementLabel(int element);

// How a limit is named to the planner: "LSF max 0.96", "SiO2 (left) min 12", "Quarry A min 1500 t",
// "requested tonnage 20000 t".
std::string LimitName(const ExplainedLimit& limit, const ModelInput& input, const ElementLabeller& label);
// The element label a limit is on (empty for a source or the tonnage).
std::string LimitElementLabel(const ExplainedLimit& limit, const ModelInput& input,
                              const ElementLabeller& label);
// What the optimized figure is called: the element's label, or "tonnage".
std::string FigureName(const ModelInput& input, const ElementLabeller& label);

// Whether the optimized figure is a cost (its label names one): left-out sources then get the cost at
// which they would enter.
bool IsCostFigure(const ModelInput& input, const ElementLabeller& label);
// The explanation of a run as the planner is shown it, with the confidence of the blend where the
// sources' standard deviations are given (blasts), in column order.
Explanation ExplainRun(const RunOutcome& outcome, const ElementLabeller& label,
                       const std::vector<MeasuredSigmas>& sigmas = {});

// A binding limit whose two sides, both able to move, differ: the optimum is degenerate there.
bool Degenerate(const ExplainedLimit& limit);

// The explanation as the planner reads it, binding limits first: one line per limit, then the sources
// left out, the confidence table, or the conflict and its relaxations. Empty when there is nothing to
// explain.
std::string ExplanationText(const Explanation& explanation, const ModelInput& input,
                            const ElementLabeller& label);

} // namespace kalvera
