/*
 * Turns finished optimizations into chart sections, with a row for each constrained element and
 * one for the optimized element. The four public chart functions differ only in where the values
 * and labels come from; ChartSectionOf builds the rows for all of them. It fetches values through
 * a callback by element position, so blend, remainder, clinker and coal results need no common
 * type.
 */
#include "optimize/chart/BlendChart.h"

#include "optimize/OptimizationModel.h"
#include "optimize/blast/BlastOptimizationRequest.h"
#include "optimize/clinker/ClinkerOptimization.h"
#include "optimize/coal/CoalOptimization.h"
#include "optimize/stockpile/StockpileOptimization.h"

#include <algorithm>
#include <cmath>

namespace kalvera {

namespace {

std::vector<std::string> ElementLabels() {
    std::vector<std::string> labels;
    for (int e = 0; e < kElementCount; ++e)
        labels.emplace_back(ElementLabel(e));
    return labels;
}

// Gives no value for the missing mark or for NaN, so that neither is drawn or compared with a
// limit.
std::optional<double> Measured(double value) {
    if (value == static_cast<double>(kMissing) || std::isnan(value))
        return std::nullopt;
    return value;
}

ChartSection SectionOf(std::string heading, const OptimizationObjective& objective,
                       const ElementLimits& constraints, const std::vector<std::string>& labels,
                       const ListValue& value) {
    return ChartSectionOf(std::move(heading), constraints, labels, value, objective.request.mode,
                          objective.request.element, objective.request.target);
}

} // namespace

// A chart without sections counts as empty too.
bool BlendChart::Empty() const {
    return std::all_of(sections.begin(), sections.end(),
                       [](const ChartSection& s) { return s.rows.empty(); });
}

// The tolerance grows with the limit, since a solved value rarely meets it to the last digit:
// about 0.001 at a limit of 1000, and 0.0000011 at a limit of 0.
bool OnLimit(double value, double limit) {
    return std::abs(value - limit) <= 1e-6 * std::max(1.0, std::abs(limit)) + 1e-7;
}

ChartSection ChartSectionOf(std::string heading, const ElementLimits& constraints,
                            const std::vector<std::string>& labels, const ListValue& value,
                            std::optional<OptimizationMode> mode, std::optional<int> optimized,
                            double target) {
    ChartSection section{std::move(heading), {}};
    // A position past the labels is named by its constraint's own label.
    auto constraintAt = [&](int position) {
        return std::find_if(constraints.begin(), constraints.end(),
                            [position](const ElementLimit& limit) { return limit.element == position; });
    };
    // The label list comes first, then the constraint at that position; a position found in
    // neither gets an empty label.
    auto labelOf = [&](int position) {
        if (position >= 0 && static_cast<size_t>(position) < labels.size())
            return labels[static_cast<size_t>(position)];
        const auto limit = constraintAt(position);
        return limit != constraints.end() ? limit->label : std::string();
    };
    for (const ElementLimit& limit : constraints) {
        ChartRow row;
        row.label = labelOf(limit.element);
        row.value = Measured(value(static_cast<size_t>(limit.element)));
        row.min = limit.min;
        row.max = limit.max;
        // A missing value is never marked as binding. When minimum and maximum are equal, a value
        // on them is marked at both.
        row.bindingMin = row.value && OnLimit(*row.value, *row.min);
        row.bindingMax = row.value && OnLimit(*row.value, *row.max);
        section.rows.push_back(std::move(row));
    }
    // Maximizing tonnage has no element to show. For the other modes the element needs a position
    // that a label or a constraint can name, otherwise the row is left out.
    if (mode && *mode != OptimizationMode::MaximizeTonnage && optimized && *optimized >= 0 &&
        (static_cast<size_t>(*optimized) < labels.size() || constraintAt(*optimized) != constraints.end())) {
        // An element that is also constrained gets this row in addition to its constraint row. The
        // target is filled in only in Target mode.
        ChartRow row;
        row.label = labelOf(*optimized);
        row.value = Measured(value(static_cast<size_t>(*optimized)));
        row.optimized = true;
        if (*mode == OptimizationMode::Target)
            row.target = target;
        section.rows.push_back(std::move(row));
    }
    return section;
}

BlendChart BlastChart(const BlastOptimizationRequest& request, const OptimizationResult& result) {
    const auto value = [&](size_t e) { return result.blend.values[e]; };
    return {{SectionOf("Blend", request.objective, request.limits, ElementLabels(), value)}};
}

BlendChart StockpileChart(const StockpileOptimizationRequest& request, const StockpileOptimizationRun& run) {
    const std::vector<std::string> labels = ElementLabels();
    const auto product = [&](size_t e) { return run.result.blend.values[e]; };
    BlendChart chart{{SectionOf("Product", request.objective, request.product, labels, product)}};
    // Worked out from the same sources and tonnes as the run, so the second section shows what
    // remains after this blend.
    const std::array<double, kElementCount> left =
        LeftInStockpiles(run.sources, run.stockpileCount, run.result.tonnes).values;
    // Passes no objective, unlike the product section, because the objective applies to the
    // product.
    chart.sections.push_back(
        ChartSectionOf("Left in stockpiles", request.left, labels, [&](size_t e) { return left[e]; }));
    return chart;
}

BlendChart ClinkerChart(const ClinkerOptimizationRequest& request, const ClinkerOptimizationRun& run) {
    const auto value = [&](size_t e) { return run.save.clinker[e]; };
    return {{SectionOf("Clinker", request.objective, request.limits, ElementLabels(), value)}};
}

BlendChart CoalChart(const CoalOptimizationRequest& request, const CoalOptimizationRun& run) {
    // The composition may be shorter than the positions asked for; -1 marks such a value as
    // missing.
    const auto value = [&](size_t e) { return e < run.composition.size() ? run.composition[e] : -1.0; };
    return {{SectionOf("Coal mix", request.objective, request.limits, CoalElementLabels(), value)}};
}

} // namespace kalvera
