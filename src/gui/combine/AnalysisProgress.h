#pragma once

#include "combine/CombinationAnalysis.h"

#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace kalvera {

// Runs the combination analysis on a worker thread while the window stays painted. After about half a
// second a progress dialog with Cancel stands over `parent`; until then user input waits. Returns the
// outcome, the same as a direct call gives, or nullopt when the user cancelled.
std::optional<CombinationOutcome> AnalyseWithProgress(QWidget* parent,
                                                      const std::vector<CombinationBlast>& blasts,
                                                      const CombinationSetup& setup, int period,
                                                      const std::vector<std::string>& leftOut);

// How long a run may take before the progress dialog shows, in milliseconds (tests make it 0).
int& ProgressDelayMs();

} // namespace kalvera
