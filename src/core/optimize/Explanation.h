#pragma once

#include "chemistry/Elements.h"
#include "optimize/RunOutcome.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace kalvera {

// One limit of a request: a chemistry bound (of the product or of what is left), a source's minimum or
// maximum (a tonnage line or its available tonnes) or the requested tonnage. An element bound whose
// minimum equals its maximum, and a source held at one tonnage, are one limit with bound Equal.
struct ExplainedLimit {
    enum class Bound { Min, Max, Equal };
    LimitRow::Kind kind =
        LimitRow::Kind::Element; // Element, LeftElement, SourceMin (also for Equal), Tonnage
    int element = -1;
    int source = -1;
    Bound bound = Bound::Max;
    double value = 0.0;
    std::vector<int> rows; // indices into ProgramPair::limits

    bool binding = false;
    // d(figure)/d(value) as the value rises up to `until` and as it falls down to `until`; no until
    // where the rate holds without end.
    struct Side {
        double rate = 0.0;
        std::optional<double> until;
    };
    Side up, down;
};

struct ExplainedSource {
    std::string name;
    double tonnes = 0.0;
    // Left out: d(figure)/d(tonnes forced in); nullopt where no tonne can be forced in.
    std::optional<double> rate;
    std::optional<double> entersAt; // the cost figure only: the objective coefficient at which it enters
};

// The blend's standard deviation of an element and, for a constrained one, the probability that it lies
// within its limits (normal errors).
struct ElementConfidence {
    int element = 0;
    double sigma = 0.0;
    std::optional<double> within;
};

struct ExplainedRelaxation {
    ExplainedLimit limit;
    double from = 0.0;
    double to = 0.0;
};

struct Explanation {
    bool optimal = false;
    double figure = 0.0;
    std::vector<ExplainedLimit> limits;
    std::vector<ExplainedSource> sources;
    std::vector<ElementConfidence> confidence;
    // An infeasible request: an irreducible set of its limits, each one's relaxation alone, and one
    // relaxation of several by the least total change scaled by each limit's width.
    bool infeasible = false;
    std::vector<ExplainedLimit> conflict;
    std::vector<ExplainedRelaxation> relaxations;
    std::vector<ExplainedRelaxation> combined;
};

struct ExplainOptions {
    bool costFigure = false; // the optimized figure is a cost: left-out sources get their entering cost
};

// The explanation of a run's outcome, found by re-solving variations of its programs on the project's own
// solver. Empty (neither optimal nor infeasible) where the run stopped before solving or was cancelled.
Explanation Explain(const RunOutcome& outcome, const ExplainOptions& options = {});

// The figure of the chosen program at the given program, or nullopt where it has no optimum; for tests
// and the explanation alike.
std::optional<double> OptimizedFigure(const ProgramPair& programs, OptimizationMode mode, double target);

// Whether the constraints of the programs (the target row left out) admit a blend.
bool ProgramsFeasible(const ProgramPair& programs);

// The programs with one limit moved to a value: every row of it shifted along its slope.
ProgramPair WithLimitValue(const ProgramPair& programs, const ExplainedLimit& limit, double value);

// The blend's standard deviations of the measured elements 0..11 for tonnes x_j of sources with
// sigma_j: sqrt(sum (sigma_j x_j / T)^2); the moduli and phases by first-order propagation of those of
// the oxides (independent errors); within for each set constraint.
inline constexpr int kMeasuredElementCount = 12;
using MeasuredSigmas = std::array<double, kMeasuredElementCount>;
std::vector<ElementConfidence> BlendConfidence(const std::vector<OptimizationSource>& sources,
                                               const std::vector<MeasuredSigmas>& sigmas,
                                               const std::vector<double>& tonnes,
                                               const ElementLimits& constraints);

// The probability that a normal value with this mean and sigma lies within [min, max].
double NormalWithin(double mean, double sigma, double min, double max);

} // namespace kalvera
