#pragma once

#include "optimize/ElementConstraints.h"
#include "optimize/OptimizationMode.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kalvera {

struct ClinkerOptimizationRequest;
struct CoalOptimizationRequest;
struct BlastOptimizationRequest;
struct ClinkerOptimizationRun;
struct CoalOptimizationRun;
struct OptimizationResult;
struct StockpileOptimizationRequest;
struct StockpileOptimizationRun;

// One line of the blend chart: a constrained element's value in the blend against its limits, or the
// optimized element (with its target in Target mode).
struct ChartRow {
    std::string label;
    std::optional<double> value; // nothing when the blend's value is missing
    std::optional<double> min, max;
    std::optional<double> target;
    bool optimized = false;
    // The value sits on the limit, as far as the solver's accuracy tells.
    bool bindingMin = false, bindingMax = false;
    bool operator==(const ChartRow&) const = default;
};

// The rows of one blend (the product, the material left, the clinker).
struct ChartSection {
    std::string heading;
    std::vector<ChartRow> rows;
};

struct BlendChart {
    std::vector<ChartSection> sections;
    bool Empty() const;
};

// The value at a constraint list position; -1 is missing.
using ListValue = std::function<double(size_t position)>;

// A row per constraint in the order given, then the optimized element unless the mode optimizes tonnage.
// labels names the list positions.
ChartSection ChartSectionOf(std::string heading, const ElementLimits& constraints,
                            const std::vector<std::string>& labels, const ListValue& value,
                            std::optional<OptimizationMode> mode = std::nullopt,
                            std::optional<int> optimized = std::nullopt, double target = 0.0);

// Whether a value sits on a limit: within a millionth of the limit's size (at least of 1) plus the
// solver's tolerance.
bool OnLimit(double value, double limit);

// The chart of each optimization's successful run.
BlendChart BlastChart(const BlastOptimizationRequest& request, const OptimizationResult& result);
BlendChart StockpileChart(const StockpileOptimizationRequest& request, const StockpileOptimizationRun& run);
BlendChart ClinkerChart(const ClinkerOptimizationRequest& request, const ClinkerOptimizationRun& run);
BlendChart CoalChart(const CoalOptimizationRequest& request, const CoalOptimizationRun& run);

} // namespace kalvera
