#include "optimize/Explanation.h"

#include "chemistry/BlendComposition.h"
#include "optimize/SolverZero.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <string>

namespace kalvera {
namespace {

using Kind = LimitRow::Kind;
using Bound = ExplainedLimit::Bound;

// A program's solution; its solver is kept where the optimal basis is read afterwards.
struct Solution {
    int outcome = ClpSolve::Inconsistent;
    std::vector<double> x;
    double objective = 0.0;
    std::shared_ptr<const ClpSolve> solver;
    bool Optimal() const { return outcome == ClpSolve::Optimal; }
};

Solution SolveProgram(const LinearProgram& program, bool keepSolver = false) {
    Solution s;
    auto solver = std::make_shared<ClpSolve>();
    if (!LoadProgram(program, *solver))
        return s;
    s.outcome = solver->Solve();
    if (!s.Optimal())
        return s;
    s.objective = solver->GetObjectiveValue();
    s.x.assign(static_cast<size_t>(program.columns), 0.0);
    for (int j = 0; j < program.columns; ++j) {
        double v = 0.0;
        if (solver->GetValue(j + 1, v))
            s.x[static_cast<size_t>(j)] = v;
    }
    if (keepSolver)
        s.solver = std::move(solver);
    return s;
}

double Dot(const std::vector<double>& a, const std::vector<double>& x) {
    double sum = 0.0;
    for (size_t j = 0; j < a.size() && j < x.size(); ++j)
        sum += a[j] * x[j];
    return sum;
}

double RowActivity(const LinearProgram::Row& row, const std::vector<double>& x) {
    if (row.boundColumn >= 0)
        return x[static_cast<size_t>(row.boundColumn)];
    return Dot(row.coefficients, x);
}

// A row holds with equality within the solver's rounding, taken on the size of its terms.
bool Tight(const LinearProgram::Row& row, const std::vector<double>& x) {
    double size = std::max(1.0, std::abs(row.rhs));
    if (row.boundColumn >= 0)
        size = std::max(size, std::abs(x[static_cast<size_t>(row.boundColumn)]));
    for (size_t j = 0; j < row.coefficients.size() && j < x.size(); ++j)
        size = std::max(size, std::abs(row.coefficients[j] * x[j]));
    return IsSolverZero(RowActivity(row, x) - row.rhs, size);
}

// The chosen program's solution, as the run chooses it.
struct Chosen {
    bool optimal = false;
    int program = 0;
    Solution solution;
    double figure = 0.0;
    bool bothOptimal = false; // Target mode: the other program has an optimum too
};

double FigureOf(const ProgramPair& programs, const LinearProgram& p, OptimizationMode mode, double target,
                const std::vector<double>& x) {
    if (programs.figureWeights.empty())
        return Dot(p.objective, x);
    const double weight = Dot(programs.figureWeights, x);
    const double figure = weight != 0.0 ? Dot(programs.figureNumerators, x) / weight : 0.0;
    return mode == OptimizationMode::Target ? std::abs(figure - target) : figure;
}

Chosen SolveChosen(const ProgramPair& programs, OptimizationMode mode, double target,
                   bool keepSolver = false) {
    Chosen chosen;
    Solution s1 = SolveProgram(programs.p1, keepSolver);
    const bool same = programs.p1 == programs.p2;
    Solution s2 = same ? s1 : SolveProgram(programs.p2, keepSolver);
    chosen.bothOptimal = !same && s1.Optimal() && s2.Optimal();
    const OutcomeChoice choice =
        CombineOutcomes(mode, target, s1.outcome, s1.objective, s2.outcome, s2.objective);
    if (choice.message || choice.program == 0)
        return chosen;
    chosen.optimal = true;
    chosen.program = choice.program;
    chosen.solution = choice.program == 1 ? std::move(s1) : std::move(s2);
    chosen.figure =
        FigureOf(programs, choice.program == 1 ? programs.p1 : programs.p2, mode, target, chosen.solution.x);
    return chosen;
}

int TargetRow(const ProgramPair& programs) {
    for (const LimitRow& limit : programs.limits)
        if (limit.kind == Kind::Target)
            return limit.row;
    return -1;
}

// P1 without its target row, maximizing the tonnes: what the request's limits admit. A blend of no
// tonnes is no blend, as in the runs. Rows in rhsAt keep their place with another right-hand side.
LinearProgram FeasibilityProgram(const ProgramPair& programs, const std::vector<int>& dropRows = {},
                                 const std::map<int, double>& rhsAt = {}) {
    LinearProgram p(programs.p1.columns, 1);
    std::fill(p.objective.begin(), p.objective.end(), 1.0);
    const int target = TargetRow(programs);
    for (size_t i = 0; i < programs.p1.rows.size(); ++i) {
        const int r = static_cast<int>(i);
        if (r == target || std::find(dropRows.begin(), dropRows.end(), r) != dropRows.end())
            continue;
        p.rows.push_back(programs.p1.rows[i]);
        if (const auto at = rhsAt.find(r); at != rhsAt.end())
            p.rows.back().rhs = at->second;
    }
    return p;
}

// The feasibility program without some limits. A source's maximum left out falls back to what the
// source holds, not to no bound: a tonnage line does not add tonnes to a pile.
LinearProgram FeasibilityWithout(const ProgramPair& programs, const ModelInput& input,
                                 const std::vector<const ExplainedLimit*>& limits) {
    std::vector<int> dropRows;
    std::map<int, double> rhsAt;
    for (const ExplainedLimit* limit : limits)
        for (int index : limit->rows) {
            const LimitRow& lr = programs.limits[static_cast<size_t>(index)];
            const bool hasSource = lr.source >= 0 && static_cast<size_t>(lr.source) < input.sources.size();
            if (lr.kind == Kind::SourceMax && hasSource && lr.slope.empty()) {
                const double held = input.sources[static_cast<size_t>(lr.source)].quantity;
                rhsAt[lr.row] =
                    programs.p1.rows[static_cast<size_t>(lr.row)].rhs + (held - lr.value) * lr.rhsSlope;
            } else {
                dropRows.push_back(lr.row);
            }
        }
    return FeasibilityProgram(programs, dropRows, rhsAt);
}

bool Feasible(const LinearProgram& p) {
    const Solution s = SolveProgram(p);
    if (!s.Optimal())
        return false;
    // The solver can end on an empty blend when the program is not really feasible.
    double total = 0.0;
    for (double v : s.x)
        total += std::abs(v);
    return total >= kUsedTonnes;
}

double Scale(const ExplainedLimit& limit) {
    return std::max(std::abs(limit.value),
                    limit.kind == Kind::Element || limit.kind == Kind::LeftElement ? 0.01 : 1.0);
}

// The distance between a bound and the other bound of its constraint, or the source's room.
double Width(const ExplainedLimit& limit, const ModelInput& input, const ProgramPair& programs) {
    if (limit.kind == Kind::Element || limit.kind == Kind::LeftElement) {
        double low = limit.value, high = limit.value;
        for (const LimitRow& row : programs.limits)
            if (row.kind == limit.kind && row.element == limit.element) {
                low = std::min(low, row.value);
                high = std::max(high, row.value);
            }
        if (high > low)
            return high - low;
    }
    if (limit.kind == Kind::SourceMin || limit.kind == Kind::SourceMax) {
        const OptimizationSource& s = input.sources[static_cast<size_t>(limit.source)];
        if (s.upperBound - s.lowerBound > 0.0)
            return s.upperBound - s.lowerBound;
    }
    return Scale(limit);
}

// How far the planner would move a limit: its width, or its own size where that is more. A rate is
// judged on the figure's change over it.
double Reach(const ExplainedLimit& limit, const ModelInput& input, const ProgramPair& programs) {
    return std::max(Width(limit, input, programs), Scale(limit));
}

// Which rows are tight and which columns sit strictly inside their bounds: the basis as far as a
// solution shows it. Where it changes, the rates change.
std::vector<bool> Signature(const LinearProgram& p, const std::vector<double>& x) {
    std::vector<bool> signature;
    signature.reserve(p.rows.size());
    for (const LinearProgram::Row& row : p.rows)
        signature.push_back(Tight(row, x));
    return signature;
}

class Explainer {
public:
    Explainer(const RunOutcome& outcome, const ExplainOptions& options)
        : input_(*outcome.input), programs_(*outcome.programs), options_(options) {}

    Explanation Run();

private:
    OptimizationMode Mode() const { return input_.request.mode; }
    double Target() const { return input_.request.target; }
    const LinearProgram& Chosen() const { return chosen_.program == 2 ? programs_.p2 : programs_.p1; }

    std::vector<ExplainedLimit> Limits() const;
    struct Probe {
        bool optimal = false;
        double figure = 0.0;
        std::vector<bool> signature;
    };
    Probe At(const ExplainedLimit& limit, double value) const;
    void Rate(ExplainedLimit& limit) const;
    ExplainedLimit::Side Side(const ExplainedLimit& limit, double direction) const;
    // The chosen program's basis answers for a right-hand side: not where Target's other program has an
    // optimum too, which a step may make the closer one.
    bool BasisAnswers() const { return chosen_.solution.solver != nullptr && !chosen_.bothOptimal; }
    std::optional<ExplainedLimit::Side> RhsSide(const ExplainedLimit& limit, double direction) const;
    std::optional<double> ForcedInRate(int source) const;
    std::optional<std::vector<double>> FigureGradient(const LinearProgram& p,
                                                      const std::vector<double>& x) const;
    bool IsBinding(const ExplainedLimit& limit) const;
    std::optional<double> TightAt(const ExplainedLimit& limit) const;
    void Sources(Explanation& explanation) const;
    void Conflict(Explanation& explanation) const;
    std::optional<double> Relax(const ExplainedLimit& limit) const;
    std::optional<double> RhsMove(const ExplainedLimit& limit, double direction) const;
    std::optional<std::vector<double>> ElasticChange(const std::vector<ExplainedLimit>& conflict,
                                                     const std::vector<bool>& movable) const;
    void Combined(Explanation& explanation) const;
    double AtEnd(const ExplainedLimit& limit, double value, double size) const;
    double FigureSize() const;
    double UnlimitedTonnes() const;
    double OnMetTarget(const ExplainedLimit& limit, double direction, double rate, double reach) const;

    const ModelInput& input_;
    const ProgramPair& programs_;
    ExplainOptions options_;
    struct Chosen chosen_;
    double figureSize_ = 0.0;
    bool targetMet_ = false; // Target mode, the distance the solver's rounding of 0
};

// A source whose tonnes stand at its optimizer's sentinel, with no tonnage line below them.
bool Unlimited(const ModelInput& input, int source) {
    if (source < 0 || static_cast<size_t>(source) >= input.sources.size())
        return false;
    const OptimizationSource& s = input.sources[static_cast<size_t>(source)];
    return s.unlimited && s.upperBound >= s.quantity;
}

std::vector<ExplainedLimit> Explainer::Limits() const {
    std::vector<ExplainedLimit> limits;
    const auto& rows = programs_.limits;
    for (size_t i = 0; i < rows.size(); ++i) {
        const LimitRow& row = rows[i];
        ExplainedLimit limit;
        limit.kind = row.kind;
        limit.element = row.element;
        limit.source = row.source;
        limit.value = row.value;
        limit.rows = {static_cast<int>(i)};
        limit.bound = row.type == ClpSolve::LessEqual ? Bound::Max
                      : row.type == ClpSolve::Equal   ? Bound::Equal
                                                      : Bound::Min;
        switch (row.kind) {
        case Kind::Target:
            continue;
        case Kind::Element:
        case Kind::LeftElement:
            // The maximum row comes first; a minimum equal to it makes one limit of the two.
            if (row.type == ClpSolve::LessEqual && i + 1 < rows.size() && rows[i + 1].kind == row.kind &&
                rows[i + 1].element == row.element && rows[i + 1].value == row.value) {
                limit.bound = Bound::Equal;
                limit.rows.push_back(static_cast<int>(i) + 1);
                ++i;
            }
            break;
        case Kind::SourceMin:
        case Kind::SourceMax: {
            // The source rows come in pairs, minimum first; a source held at one tonnage is one limit.
            if (row.kind == Kind::SourceMin && i + 1 < rows.size() && rows[i + 1].value == row.value) {
                limit.bound = Bound::Equal;
                limit.rows.push_back(static_cast<int>(i) + 1);
                ++i;
            } else if (row.kind == Kind::SourceMin && row.value == 0.0) {
                continue; // no tonnage line: a source can always be left out
            } else if (row.kind == Kind::SourceMax && Unlimited(input_, row.source)) {
                continue; // an additive's sentinel tonnes bound nothing the planner set
            }
            break;
        }
        case Kind::Tonnage: {
            // An optimizer whose other rows follow the tonnage lists them as tonnage rows too: one limit.
            const auto tonnage = std::find_if(limits.begin(), limits.end(), [](const ExplainedLimit& l) {
                return l.kind == Kind::Tonnage;
            });
            if (tonnage != limits.end()) {
                tonnage->rows.push_back(static_cast<int>(i));
                continue;
            }
            break;
        }
        }
        limits.push_back(std::move(limit));
    }
    return limits;
}

} // namespace

ProgramPair WithLimitValue(const ProgramPair& programs, const ExplainedLimit& limit, double value) {
    ProgramPair moved = programs;
    const double delta = value - limit.value;
    for (int index : limit.rows) {
        LimitRow& row = moved.limits[static_cast<size_t>(index)];
        for (LinearProgram* p : {&moved.p1, &moved.p2}) {
            LinearProgram::Row& r = p->rows[static_cast<size_t>(row.row)];
            for (size_t j = 0; j < row.slope.size() && j < r.coefficients.size(); ++j)
                r.coefficients[j] += delta * row.slope[j];
            r.rhs += delta * row.rhsSlope;
        }
        row.value += delta;
    }
    return moved;
}

std::optional<double> OptimizedFigure(const ProgramPair& programs, OptimizationMode mode, double target) {
    const struct Chosen chosen = SolveChosen(programs, mode, target);
    if (!chosen.optimal)
        return std::nullopt;
    return chosen.figure;
}

bool ProgramsFeasible(const ProgramPair& programs) {
    return Feasible(FeasibilityProgram(programs));
}

namespace {

Explainer::Probe Explainer::At(const ExplainedLimit& limit, double value) const {
    const ProgramPair moved = WithLimitValue(programs_, limit, value);
    const struct Chosen c = SolveChosen(moved, Mode(), Target());
    Probe probe;
    probe.optimal = c.optimal;
    if (c.optimal) {
        probe.figure = c.figure;
        probe.signature = Signature(c.program == 2 ? moved.p2 : moved.p1, c.solution.x);
        probe.signature.push_back(c.program == 2);
    }
    return probe;
}

bool Explainer::IsBinding(const ExplainedLimit& limit) const {
    for (int index : limit.rows) {
        const auto row = static_cast<size_t>(programs_.limits[static_cast<size_t>(index)].row);
        if (Tight(Chosen().rows[row], chosen_.solution.x))
            return true;
    }
    return false;
}

// The value at which a limit that does not hold the blend would start to: its row becomes tight.
std::optional<double> Explainer::TightAt(const ExplainedLimit& limit) const {
    const LimitRow& lr = programs_.limits[static_cast<size_t>(limit.rows.front())];
    const LinearProgram::Row& row = Chosen().rows[static_cast<size_t>(lr.row)];
    const std::vector<double>& x = chosen_.solution.x;
    const double gap = row.rhs - RowActivity(row, x);
    const double moves = (lr.slope.empty() ? 0.0 : Dot(lr.slope, x)) - lr.rhsSlope;
    if (moves == 0.0)
        return std::nullopt;
    return limit.value + gap / moves;
}

// A limit that moves right-hand sides only (a source's tonnage, the requested tonnage): its rows, each
// moving by its slope per unit of the value; empty for a limit that moves coefficients.
std::vector<std::pair<int, double>> RhsRows(const ProgramPair& programs, const ExplainedLimit& limit) {
    std::vector<std::pair<int, double>> rows;
    for (int index : limit.rows) {
        const LimitRow& row = programs.limits[static_cast<size_t>(index)];
        if (std::any_of(row.slope.begin(), row.slope.end(), [](double v) { return v != 0.0; }))
            return {};
        rows.emplace_back(row.row + 1, row.rhsSlope);
    }
    return rows;
}

// The figure's rate along a direction of the values; what the rounding of the basis left of a 0 is
// judged with the other rates.
double Along(const std::vector<double>& gradient, const std::vector<double>& columnChange) {
    double sum = 0.0;
    for (size_t j = 0; j < gradient.size() && j + 1 < columnChange.size(); ++j)
        sum += gradient[j] * columnChange[j + 1];
    return sum;
}

// d(figure)/d(tonnes of each source) at x: the objective, or the gradient of the ratio the figure is
// (and of its distance to the target); nullopt where it has none.
std::optional<std::vector<double>> Explainer::FigureGradient(const LinearProgram& p,
                                                             const std::vector<double>& x) const {
    if (programs_.figureWeights.empty())
        return p.objective;
    const double weight = Dot(programs_.figureWeights, x);
    if (weight == 0.0)
        return std::nullopt;
    const double figure = Dot(programs_.figureNumerators, x) / weight;
    double sign = 1.0;
    if (Mode() == OptimizationMode::Target) {
        if (figure == Target())
            return std::nullopt;
        sign = figure > Target() ? 1.0 : -1.0;
    }
    std::vector<double> gradient(programs_.figureWeights.size());
    for (size_t j = 0; j < gradient.size(); ++j)
        gradient[j] = sign * (programs_.figureNumerators[j] - figure * programs_.figureWeights[j]) / weight;
    return gradient;
}

// One side of a binding right-hand side from the optimal basis: the rate along the values' direction,
// valid up to the end of the rhs range. Where the range ends at the value (a degenerate optimum) the
// basis one short step beyond, which holds back to the value, gives that side's rate and range.
// nullopt where the basis cannot answer.
std::optional<ExplainedLimit::Side> Explainer::RhsSide(const ExplainedLimit& limit, double direction) const {
    const std::vector<std::pair<int, double>> rows = RhsRows(programs_, limit);
    if (rows.empty() || !BasisAnswers())
        return std::nullopt;
    std::vector<double> change;
    ClpSolve::RhsRange steps{};
    if (!chosen_.solution.solver->GetRhsDirection(rows, change, steps))
        return std::nullopt;
    const double scale = Scale(limit);
    ExplainedLimit::Side side;
    // A range within the rounding of the value is that of a degenerate optimum.
    const double reach = direction > 0 ? steps.high : -steps.low;
    if (!IsSolverZero(reach, scale)) {
        const auto gradient = FigureGradient(Chosen(), chosen_.solution.x);
        if (!gradient)
            return std::nullopt;
        side.rate = Along(*gradient, change);
        if (std::isfinite(reach))
            side.until = limit.value + direction * reach;
        return side;
    }
    for (double h = 1e-4 * scale; h > 1e-7 * scale; h /= 8.0) {
        const ProgramPair moved = WithLimitValue(programs_, limit, limit.value + direction * h);
        const struct Chosen beyond = SolveChosen(moved, Mode(), Target(), true);
        if (!beyond.optimal) {
            side.until = limit.value; // no step that way keeps an optimum
            return side;
        }
        if (beyond.program != chosen_.program || beyond.bothOptimal ||
            !beyond.solution.solver->GetRhsDirection(rows, change, steps))
            return std::nullopt;
        const double back = direction > 0 ? -steps.low : steps.high;
        if (back < 0.999 * h)
            continue; // another turn between: a shorter step
        std::vector<double> x = beyond.solution.x;
        for (size_t j = 0; j < x.size() && j + 1 < change.size(); ++j)
            x[j] -= direction * h * change[j + 1];
        const auto gradient = FigureGradient(beyond.program == 2 ? moved.p2 : moved.p1, x);
        if (!gradient)
            return std::nullopt;
        side.rate = Along(*gradient, change);
        const double ahead = direction > 0 ? steps.high : -steps.low;
        if (std::isfinite(ahead))
            side.until = limit.value + direction * (h + ahead);
        return side;
    }
    return std::nullopt;
}

// A left-out source forced in along its column's direction, the basis adjusting: exact where the basis
// holds some way along it; nullopt where the optimum is degenerate that way.
std::optional<double> Explainer::ForcedInRate(int source) const {
    if (!BasisAnswers() || chosen_.solution.solver->ColumnIsBasic(source + 1))
        return std::nullopt;
    std::vector<double> change;
    double reach = 0.0;
    if (!chosen_.solution.solver->GetColumnDirection(source + 1, change, reach) ||
        IsSolverZero(reach, std::max(1.0, std::abs(input_.request.tonnage))))
        return std::nullopt;
    const auto gradient = FigureGradient(Chosen(), chosen_.solution.x);
    if (!gradient)
        return std::nullopt;
    return Along(*gradient, change);
}

// One side of a binding limit that moves coefficients: the rate from a small step, and how far it holds
// by stepping out by fourfold steps until the basis changes and halving that one bracket to what the
// printed six digits of the value can show.
ExplainedLimit::Side Explainer::Side(const ExplainedLimit& limit, double direction) const {
    ExplainedLimit::Side side;
    const double scale = Scale(limit);
    const double h = 1e-4 * scale;
    const Probe near = At(limit, limit.value + direction * h);
    if (!near.optimal) {
        side.until = limit.value; // no step that way keeps an optimum
        return side;
    }
    side.rate = (near.figure - chosen_.figure) / (direction * h);
    double inside = h, outside = 0.0;
    for (double t = 4.0 * h; t < 1e6 * scale; t *= 4.0) {
        const Probe probe = At(limit, limit.value + direction * t);
        if (!probe.optimal || probe.signature != near.signature) {
            outside = t;
            break;
        }
        inside = t;
    }
    if (outside == 0.0)
        return side; // holds without end
    const double digits = 2e-7 * std::max(std::abs(limit.value + direction * outside), scale);
    for (int i = 0; i < 40 && outside - inside > digits; ++i) {
        const double mid = 0.5 * (inside + outside);
        const Probe probe = At(limit, limit.value + direction * mid);
        if (probe.optimal && probe.signature == near.signature)
            inside = mid;
        else
            outside = mid;
    }
    side.until = limit.value + direction * inside;
    return side;
}

void Explainer::Rate(ExplainedLimit& limit) const {
    limit.binding = limit.bound == Bound::Equal || IsBinding(limit);
    if (!limit.binding) {
        // Rate 0 until the row turns tight on the side towards the blend's value, without end on the other.
        const std::optional<double> tight = TightAt(limit);
        if (tight && *tight > limit.value)
            limit.up.until = tight;
        else if (tight && *tight < limit.value)
            limit.down.until = tight;
    } else {
        for (const double direction : {1.0, -1.0}) {
            std::optional<ExplainedLimit::Side> side = RhsSide(limit, direction);
            (direction > 0 ? limit.up : limit.down) = side ? *side : Side(limit, direction);
        }
    }
    // The ends are found on the solver's values, rounded on the largest of them.
    double size = 1.0;
    for (double v : chosen_.solution.x)
        size = std::max(size, std::abs(v));
    const double reach = Reach(limit, input_, programs_);
    const bool tonnes =
        limit.kind == Kind::SourceMin || limit.kind == Kind::SourceMax || limit.kind == Kind::Tonnage;
    for (const double direction : {1.0, -1.0}) {
        ExplainedLimit::Side& side = direction > 0 ? limit.up : limit.down;
        if (side.until)
            side.until = AtEnd(limit, *side.until, size);
        // A range of tonnes that only an additive's stand-in quantity ends has no end the planner set.
        if (tonnes && side.until && *side.until >= UnlimitedTonnes())
            side.until.reset();
        side.rate = RateOrZero(side.rate, figureSize_, reach);
        side.rate = OnMetTarget(limit, direction, side.rate, reach);
    }
    // A limit at its value that moves the figure neither way does not hold the blend, unless the
    // request cannot move it one way at all.
    const auto blocked = [&](const ExplainedLimit::Side& side) { return side.until == limit.value; };
    if (limit.up.rate == 0.0 && limit.down.rate == 0.0 && !blocked(limit.up) && !blocked(limit.down))
        limit.binding = false;
}

// A target met within the solver's rounding: the distance cannot fall, loosening a bound cannot lose
// the target, and the distance rises only where the target is lost once the limit moves. The solver may
// stop on a blend a rounding off the target, whose basis gives rates of that rounding. The distance
// only grows the further a bound is tightened (and along a right-hand side it is convex), so beyond the
// value it lies at least at rate x step: a target still met a step that the rate says would move the
// distance by a few roundings (fewer where a bound meets the other one first) shows the rate to be 0.
double Explainer::OnMetTarget(const ExplainedLimit& limit, double direction, double rate,
                              double reach) const {
    if (!targetMet_ || rate == 0.0)
        return rate;
    const bool loosens =
        (limit.bound == Bound::Max && direction > 0) || (limit.bound == Bound::Min && direction < 0);
    if (rate * direction < 0.0 || loosens)
        return 0.0;
    const double rounding = kSolverRounding * figureSize_ / std::abs(rate);
    for (const double times : {4.0, 2.0, 1.25}) {
        const double step = std::min(times * rounding, reach);
        const Probe probe = At(limit, limit.value + direction * step);
        if (probe.optimal)
            return IsSolverZero(probe.figure, figureSize_) ? 0.0 : rate;
    }
    return rate;
}

// The least of the stand-in quantities that make a source unlimited; infinity without one.
double Explainer::UnlimitedTonnes() const {
    double least = std::numeric_limits<double>::infinity();
    for (size_t j = 0; j < input_.sources.size(); ++j)
        if (Unlimited(input_, static_cast<int>(j)))
            least = std::min(least, input_.sources[j].quantity);
    return least;
}

// The size the figure's rounding is taken on: the figure, and in Target mode the target, whose
// distance can be 0.
double Explainer::FigureSize() const {
    const double size = std::abs(chosen_.figure);
    return Mode() == OptimizationMode::Target ? std::max(size, std::abs(Target())) : size;
}

void Explainer::Sources(Explanation& explanation) const {
    const std::vector<double> tonnes =
        TonnesTaken(std::vector<std::optional<double>>(chosen_.solution.x.begin(), chosen_.solution.x.end()));
    const double weight =
        programs_.figureWeights.empty() ? 1.0 : Dot(programs_.figureWeights, chosen_.solution.x);
    // A tonne forced in can displace at most the blend's tonnes: the reach its rate is judged on.
    double blended = 0.0;
    for (double t : tonnes)
        blended += t;
    blended = std::max(1.0, blended);
    for (size_t j = 0; j < input_.sources.size(); ++j) {
        ExplainedSource source;
        source.name = input_.sources[j].name;
        source.tonnes = tonnes[j];
        if (tonnes[j] == 0.0) {
            const double room = input_.sources[j].upperBound - input_.sources[j].lowerBound;
            const double step = std::min(room, std::max(1.0, 1e-4 * std::abs(input_.request.tonnage)));
            if (step > 0.0) {
                ExplainedLimit atLeast;
                atLeast.kind = Kind::SourceMin;
                atLeast.value = input_.sources[j].lowerBound;
                atLeast.rows = {static_cast<int>(2 * j)};
                // The source rows are listed after the element rows and the target row.
                for (size_t i = 0; i < programs_.limits.size(); ++i)
                    if (programs_.limits[i].kind == Kind::SourceMin &&
                        programs_.limits[i].source == static_cast<int>(j))
                        atLeast.rows = {static_cast<int>(i)};
                source.rate = ForcedInRate(static_cast<int>(j));
                if (!source.rate) {
                    const Probe probe = At(atLeast, atLeast.value + step);
                    if (probe.optimal)
                        source.rate = (probe.figure - chosen_.figure) / step;
                    // Forcing more in costs at least as much a tonne: a change that stays as the step
                    // grows fourfold is the rounding of the two solves, not a rate.
                    if (source.rate && *source.rate != 0.0 && 4.0 * step <= room) {
                        const Probe further = At(atLeast, atLeast.value + 4.0 * step);
                        if (further.optimal &&
                            std::abs(further.figure - chosen_.figure) < 2.0 * std::abs(*source.rate) * step)
                            source.rate = 0.0;
                    }
                }
                if (source.rate) {
                    source.rate = RateOrZero(*source.rate, figureSize_, blended);
                    source.rate = OnMetTarget(atLeast, 1.0, *source.rate, std::min(room, blended));
                }
                if (source.rate && options_.costFigure) {
                    const double cost = Chosen().objective[j], gain = *source.rate * weight;
                    source.entersAt = SolverZeroed(cost - gain, std::max(std::abs(cost), std::abs(gain)));
                }
            }
        }
        explanation.sources.push_back(std::move(source));
    }
}

// The limits a conflict is sought among: everything the planner set, not what the sources hold.
bool Relaxable(const ExplainedLimit& limit, const ModelInput& input) {
    if (limit.kind == Kind::SourceMax && limit.bound == Bound::Max) {
        const OptimizationSource& source = input.sources[static_cast<size_t>(limit.source)];
        return source.upperBound < source.quantity;
    }
    return true;
}

void Explainer::Conflict(Explanation& explanation) const {
    std::vector<ExplainedLimit> candidates;
    for (ExplainedLimit& limit : Limits())
        if (Relaxable(limit, input_))
            candidates.push_back(std::move(limit));
    // Deletion filter: a limit whose removal leaves the rest infeasible is not needed for the conflict.
    std::vector<bool> kept(candidates.size(), true);
    auto dropped = [&](size_t except) {
        std::vector<const ExplainedLimit*> limits;
        for (size_t i = 0; i < candidates.size(); ++i)
            if (!kept[i] || i == except)
                limits.push_back(&candidates[i]);
        return limits;
    };
    for (size_t i = 0; i < candidates.size(); ++i)
        if (!Feasible(FeasibilityWithout(programs_, input_, dropped(i))))
            kept[i] = false;
    for (size_t i = 0; i < candidates.size(); ++i)
        if (kept[i])
            explanation.conflict.push_back(candidates[i]);
    for (const ExplainedLimit& limit : explanation.conflict)
        if (const std::optional<double> to = Relax(limit))
            explanation.relaxations.push_back(ExplainedRelaxation{limit, limit.value, *to});
    Combined(explanation);
}

// The directions in which a limit loosens.
std::vector<double> Loosening(const ExplainedLimit& limit) {
    if (limit.bound == Bound::Max)
        return {1.0};
    if (limit.bound == Bound::Min)
        return {-1.0};
    return {1.0, -1.0};
}

// Whether moving the limit changes right-hand sides only (a tonnage or a source's bound).
bool MovesOnlyRhs(const ProgramPair& programs, const ExplainedLimit& limit) {
    for (int index : limit.rows) {
        const LimitRow& row = programs.limits[static_cast<size_t>(index)];
        if (std::any_of(row.slope.begin(), row.slope.end(), [](double s) { return s != 0.0; }))
            return false;
    }
    return true;
}

// A limit that moves right-hand sides only: the least move t >= 0 that way at which the rest admits a
// blend, found at once by one program in the blend and t. The feasible values of such a limit form an
// interval that need not reach without end (a tonnage lies between nothing and what the sources
// hold), so a bracket by doubling can step over it.
std::optional<double> Explainer::RhsMove(const ExplainedLimit& limit, double direction) const {
    LinearProgram base = FeasibilityProgram(programs_);
    const int targetRow = TargetRow(programs_);
    auto placeOf = [targetRow](int r) { return targetRow >= 0 && r > targetRow ? r - 1 : r; };
    const int n = base.columns;
    LinearProgram moved(n + 1, -1);
    for (LinearProgram::Row row : base.rows) {
        if (row.boundColumn < 0)
            row.coefficients.resize(static_cast<size_t>(moved.columns), 0.0);
        moved.rows.push_back(std::move(row));
    }
    for (int index : limit.rows) {
        const LimitRow& lr = programs_.limits[static_cast<size_t>(index)];
        LinearProgram::Row& row = moved.rows[static_cast<size_t>(placeOf(lr.row))];
        if (row.boundColumn >= 0) {
            std::vector<double> full(static_cast<size_t>(moved.columns), 0.0);
            full[static_cast<size_t>(row.boundColumn)] = 1.0;
            row.coefficients = std::move(full);
            row.boundColumn = -1;
        }
        row.coefficients[static_cast<size_t>(n)] = -direction * lr.rhsSlope;
    }
    // A blend of some tonnes, as Feasible asks of one.
    std::vector<double> some(static_cast<size_t>(moved.columns), 1.0);
    some[static_cast<size_t>(n)] = 0.0;
    moved.AddRow(std::move(some), 2.0 * kUsedTonnes, ClpSolve::GreaterEqual);
    moved.AddColumnBound(n, 0.0, ClpSolve::GreaterEqual);
    moved.objective[static_cast<size_t>(n)] = 1.0;
    const Solution solved = SolveProgram(moved);
    if (!solved.Optimal())
        return std::nullopt;
    // Certified on the programs themselves, a hair further where the solver's rounding fell short.
    const double scale = Scale(limit);
    for (double t = solved.x[static_cast<size_t>(n)], nudge = 1e-9 * scale; nudge <= 1e-5 * scale;
         t += nudge, nudge *= 10.0)
        if (Feasible(FeasibilityProgram(WithLimitValue(programs_, limit, limit.value + direction * t))))
            return t;
    return std::nullopt;
}

// Whether two values print alike in the six digits the planner is shown.
bool PrintsAlike(double a, double b) {
    char x[64], y[64];
    std::snprintf(x, sizeof x, "%.6g", a);
    std::snprintf(y, sizeof y, "%.6g", b);
    return std::string(x) == y;
}

// A change that the planner could not enter or see: below the printed digits of the value, or below
// the solver's rounding on the limit's width.
bool NoChange(const ExplainedLimit& limit, double change, double width) {
    return PrintsAlike(limit.value, limit.value + change) || IsSolverZero(change, width);
}

// The limit as one of its rows: the maximum row (LessEqual) or the minimum row of an element held at
// one value.
ExplainedLimit OneSide(const ProgramPair& programs, const ExplainedLimit& limit, int type) {
    ExplainedLimit side = limit;
    side.rows.clear();
    for (int index : limit.rows)
        if (programs.limits[static_cast<size_t>(index)].type == type)
            side.rows.push_back(index);
    side.bound = type == ClpSolve::LessEqual ? Bound::Max : Bound::Min;
    return side;
}

// The value this limit alone would need. One bound loosens monotonically: a bracket by doubling, halved
// until it is tight. An element held at one value is feasible only on a window of values, which a
// bracket of points can step over; it is searched as the window between its value and the moving
// bound, which only widens, and the end found is certified at one value.
std::optional<double> Explainer::Relax(const ExplainedLimit& limit) const {
    std::optional<double> best;
    const double scale = Scale(limit);
    const bool rhsOnly = MovesOnlyRhs(programs_, limit);
    auto feasibleAt = [&](const ExplainedLimit& moving, double value) {
        return Feasible(FeasibilityProgram(WithLimitValue(programs_, moving, value)));
    };
    for (double direction : Loosening(limit)) {
        std::optional<double> to;
        if (rhsOnly) {
            if (const std::optional<double> t = RhsMove(limit, direction))
                to = limit.value + direction * *t;
        }
        const bool window = limit.bound == Bound::Equal && !rhsOnly;
        const ExplainedLimit moving =
            window ? OneSide(programs_, limit, direction > 0 ? ClpSolve::LessEqual : ClpSolve::GreaterEqual)
                   : limit;
        if (!to && !moving.rows.empty()) {
            double infeasible = 0.0, feasible = 0.0;
            for (double t = 1e-3 * scale; t < 1e7 * scale; t *= 2.0) {
                if (feasibleAt(moving, limit.value + direction * t)) {
                    feasible = t;
                    break;
                }
                infeasible = t;
            }
            if (feasible != 0.0) {
                for (int i = 0; i < 50 && feasible - infeasible > 1e-9 * scale; ++i) {
                    const double mid = 0.5 * (infeasible + feasible);
                    if (feasibleAt(moving, limit.value + direction * mid))
                        feasible = mid;
                    else
                        infeasible = mid;
                }
                if (!window) {
                    to = limit.value + direction * feasible;
                } else {
                    // The window's end, held at one value: a hair inside where the rounding fell short.
                    for (double t = feasible, nudge = 1e-9 * scale; nudge <= 1e-5 * scale;
                         t += nudge, nudge *= 10.0)
                        if (feasibleAt(limit, limit.value + direction * t)) {
                            to = limit.value + direction * t;
                            break;
                        }
                }
            }
        }
        if (to && (!best || std::abs(*to - limit.value) < std::abs(*best - limit.value)))
            best = to;
    }
    if (best) {
        // A tonnage at the solver's rounding of its end is that end, where it holds there.
        const double end = AtEnd(limit, *best, std::max({1.0, std::abs(*best), std::abs(limit.value)}));
        if (end != *best && feasibleAt(limit, end))
            best = end;
    }
    // A source's tonnage cannot go below nothing.
    if (best && limit.kind == Kind::SourceMin && *best < 0.0)
        return std::nullopt;
    return best;
}

// A tonnage within the solver's rounding of an end it cannot pass: nothing, or what its source holds.
// Only tonnes have such ends; the requested tonnage counts in the optimizer's own tonnes, so only
// nothing is its end.
double Explainer::AtEnd(const ExplainedLimit& limit, double value, double size) const {
    std::vector<double> ends;
    if (limit.kind == Kind::Tonnage)
        ends = {0.0};
    if ((limit.kind == Kind::SourceMin || limit.kind == Kind::SourceMax) && limit.source >= 0 &&
        static_cast<size_t>(limit.source) < input_.sources.size()) {
        ends = {0.0};
        const OptimizationSource& source = input_.sources[static_cast<size_t>(limit.source)];
        if (!source.unlimited)
            ends.push_back(source.quantity);
    }
    for (double end : ends)
        if (IsSolverZero(value - end, size))
            return end;
    return value;
}

// An elastic program: each movable limit of the conflict may move by e_i in its loosening directions at
// a cost e_i / width_i. Element rows move in their coefficients, which the elastic column takes at the
// blend the others admit. Returns each member's change, nullopt where there is none.
std::optional<std::vector<double>> Explainer::ElasticChange(const std::vector<ExplainedLimit>& conflict,
                                                            const std::vector<bool>& movable) const {
    std::vector<const ExplainedLimit*> members;
    for (size_t i = 0; i < conflict.size(); ++i)
        if (movable[i])
            members.push_back(&conflict[i]);
    const Solution rest = SolveProgram(FeasibilityWithout(programs_, input_, members));
    if (!rest.Optimal())
        return std::nullopt;
    LinearProgram base = FeasibilityProgram(programs_);
    // Map each row of P1 to its place in the feasibility program (the target row is left out).
    const int targetRow = TargetRow(programs_);
    auto placeOf = [targetRow](int r) { return targetRow >= 0 && r > targetRow ? r - 1 : r; };
    struct Elastic {
        size_t limit;
        double direction;
    };
    std::vector<Elastic> elastics;
    for (size_t i = 0; i < conflict.size(); ++i)
        if (movable[i])
            for (double direction : Loosening(conflict[i]))
                elastics.push_back({i, direction});
    const int n = base.columns;
    LinearProgram elastic(n + static_cast<int>(elastics.size()), -1);
    for (LinearProgram::Row row : base.rows) {
        if (row.boundColumn < 0)
            row.coefficients.resize(static_cast<size_t>(elastic.columns), 0.0);
        elastic.rows.push_back(std::move(row));
    }
    for (size_t k = 0; k < elastics.size(); ++k) {
        const ExplainedLimit& limit = conflict[elastics[k].limit];
        const int column = n + static_cast<int>(k);
        for (int index : limit.rows) {
            const LimitRow& lr = programs_.limits[static_cast<size_t>(index)];
            LinearProgram::Row& row = elastic.rows[static_cast<size_t>(placeOf(lr.row))];
            const double along = (lr.slope.empty() ? 0.0 : Dot(lr.slope, rest.x)) - lr.rhsSlope;
            if (row.boundColumn >= 0) {
                // A bound row gains the elastic column: it becomes a full row.
                std::vector<double> full(static_cast<size_t>(elastic.columns), 0.0);
                full[static_cast<size_t>(row.boundColumn)] = 1.0;
                row.coefficients = std::move(full);
                row.boundColumn = -1;
            }
            row.coefficients[static_cast<size_t>(column)] = elastics[k].direction * along;
        }
        elastic.AddColumnBound(column, 0.0, ClpSolve::GreaterEqual);
        elastic.objective[static_cast<size_t>(column)] = 1.0 / Width(limit, input_, programs_);
    }
    const Solution solved = SolveProgram(elastic);
    if (!solved.Optimal())
        return std::nullopt;
    std::vector<double> change(conflict.size(), 0.0);
    for (size_t k = 0; k < elastics.size(); ++k)
        change[elastics[k].limit] +=
            elastics[k].direction * solved.x[static_cast<size_t>(n + static_cast<int>(k))];
    return change;
}

// The least change of several limits: the elastic program's changes, a member whose change is no
// change left out and the others found again without it, then scaled until the request is certified
// feasible with the changes as listed.
void Explainer::Combined(Explanation& explanation) const {
    const std::vector<ExplainedLimit>& conflict = explanation.conflict;
    if (conflict.empty())
        return;
    std::vector<bool> movable(conflict.size(), true);
    std::vector<double> change;
    for (;;) {
        const std::optional<std::vector<double>> found = ElasticChange(conflict, movable);
        if (!found)
            return; // without a member that moves by nothing the others cannot be listed truthfully
        change = *found;
        bool dropped = false;
        for (size_t i = 0; i < conflict.size(); ++i)
            if (movable[i] && (change[i] == 0.0 ||
                               NoChange(conflict[i], change[i], Width(conflict[i], input_, programs_)))) {
                dropped = dropped || change[i] != 0.0;
                movable[i] = false;
                change[i] = 0.0;
            }
        if (!dropped)
            break;
    }
    auto movedBy = [&](const std::vector<double>& to) {
        ProgramPair moved = programs_;
        for (size_t i = 0; i < conflict.size(); ++i)
            if (movable[i]) {
                ExplainedLimit at = conflict[i];
                at.value = moved.limits[static_cast<size_t>(at.rows.front())].value;
                moved = WithLimitValue(moved, at, to[i]);
            }
        return Feasible(FeasibilityProgram(moved));
    };
    auto valuesAt = [&](double factor) {
        std::vector<double> to(conflict.size());
        for (size_t i = 0; i < conflict.size(); ++i)
            to[i] = conflict[i].value + factor * change[i];
        return to;
    };
    auto feasibleWith = [&](double factor) { return movedBy(valuesAt(factor)); };
    // The elastic program takes ratio rows at one blend, so its changes can fall short or overshoot:
    // the least factor along them that holds is found either way, so that a conflict of one limit moves
    // it as far as its own relaxation does and no further.
    double factor = 1.0;
    double low = 0.0;
    if (!feasibleWith(factor)) {
        low = 1.0;
        for (factor = 1.25; factor < 1e3 && !feasibleWith(factor); factor *= 1.25)
            low = factor;
        if (factor >= 1e3)
            return;
    }
    for (int i = 0; i < 20; ++i) {
        const double mid = 0.5 * (low + factor);
        if (feasibleWith(mid))
            factor = mid;
        else
            low = mid;
    }
    std::vector<double> to = valuesAt(factor);
    // A tonnage at the solver's rounding of its end is that end, where the set still holds there.
    std::vector<double> snapped = to;
    for (size_t i = 0; i < conflict.size(); ++i)
        if (movable[i])
            snapped[i] =
                AtEnd(conflict[i], to[i], std::max({1.0, std::abs(to[i]), std::abs(conflict[i].value)}));
    if (snapped != to && movedBy(snapped))
        to = snapped;
    for (size_t i = 0; i < conflict.size(); ++i)
        if (movable[i])
            explanation.combined.push_back(ExplainedRelaxation{conflict[i], conflict[i].value, to[i]});
}

Explanation Explainer::Run() {
    Explanation explanation;
    chosen_ = SolveChosen(programs_, Mode(), Target(), true);
    if (chosen_.optimal) {
        figureSize_ = FigureSize();
        explanation.optimal = true;
        explanation.figure = SolverZeroed(chosen_.figure, figureSize_);
        targetMet_ = Mode() == OptimizationMode::Target && explanation.figure == 0.0;
        explanation.limits = Limits();
        for (ExplainedLimit& limit : explanation.limits)
            Rate(limit);
        Sources(explanation);
        return explanation;
    }
    if (!ProgramsFeasible(programs_)) {
        explanation.infeasible = true;
        Conflict(explanation);
    }
    return explanation;
}

} // namespace

Explanation Explain(const RunOutcome& outcome, const ExplainOptions& options) {
    if (!outcome.input || !outcome.programs || outcome.end == RunEnd::Cancelled ||
        outcome.end == RunEnd::ModelMessage || outcome.programs->p1.rows.empty())
        return {};
    return Explainer(outcome, options).Run();
}

double NormalWithin(double mean, double sigma, double min, double max) {
    if (sigma <= 0.0)
        return mean >= min && mean <= max ? 1.0 : 0.0;
    auto cdf = [&](double v) { return 0.5 * std::erfc(-(v - mean) / (sigma * std::sqrt(2.0))); };
    return std::max(0.0, cdf(max) - cdf(min));
}

std::vector<ElementConfidence> BlendConfidence(const std::vector<OptimizationSource>& sources,
                                               const std::vector<MeasuredSigmas>& sigmas,
                                               const std::vector<double>& tonnes,
                                               const ElementLimits& constraints) {
    std::vector<ElementConfidence> confidence;
    double total = 0.0;
    for (double t : tonnes)
        total += t;
    if (total <= 0.0)
        return confidence;
    std::vector<BlendPart> parts;
    for (size_t j = 0; j < sources.size() && j < tonnes.size(); ++j)
        if (tonnes[j] != 0.0)
            parts.push_back(BlendPart{&sources[j].values, tonnes[j]});
    const Blend blend = BlendComposition(parts);
    MeasuredSigmas sigma{};
    for (size_t e = 0; e < sigma.size(); ++e) {
        double sum = 0.0;
        for (size_t j = 0; j < sources.size() && j < tonnes.size() && j < sigmas.size(); ++j) {
            const double share = sigmas[j][e] * tonnes[j] / total;
            sum += share * share;
        }
        sigma[e] = std::sqrt(sum);
    }
    // The derived elements as functions of the blended measured values, differentiated numerically.
    Composition at{};
    for (size_t e = 0; e < static_cast<size_t>(kElementCount); ++e)
        at[e] = static_cast<float>(blend.values[e]);
    auto derived = [](const Composition& c) { return BlendComposition({BlendPart{&c, 1.0}}).values; };
    std::array<double, kElementCount> variance{};
    for (size_t k = 0; k < sigma.size(); ++k) {
        if (sigma[k] == 0.0)
            continue;
        Composition plus = at, minus = at;
        const double h = std::max(1e-3, 1e-2 * std::abs(blend.values[k]));
        plus[k] = static_cast<float>(blend.values[k] + h);
        minus[k] = static_cast<float>(blend.values[k] - h);
        const double step = static_cast<double>(plus[k]) - static_cast<double>(minus[k]);
        const std::array<double, kElementCount> up = derived(plus), down = derived(minus);
        for (int e = 0; e < kElementCount; ++e)
            if (IsDerivedElement(e)) {
                const auto i = static_cast<size_t>(e);
                const double gradient = (up[i] - down[i]) / step;
                variance[i] += gradient * gradient * sigma[k] * sigma[k];
            }
    }
    for (int e = 0; e < kElementCount; ++e) {
        const auto i = static_cast<size_t>(e);
        const bool measured = e < kMeasuredElementCount;
        if (!measured && !IsDerivedElement(e))
            continue;
        ElementConfidence c;
        c.element = e;
        c.sigma = measured ? sigma[i] : std::sqrt(variance[i]);
        for (const ElementLimit& limit : constraints)
            if (limit.element == e)
                c.within = NormalWithin(blend.values[i], c.sigma, limit.min, limit.max);
        confidence.push_back(c);
    }
    return confidence;
}

} // namespace kalvera
