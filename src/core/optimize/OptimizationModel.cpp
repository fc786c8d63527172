/*
 * Turns sources, limits and a request into two linear programs with the same rows, and later picks
 * between their outcomes. BuildPrograms drives the work: it checks the input first, then appends
 * rows in a fixed order, asking the ModelRules hooks for the coefficients that an optimizer may
 * change. Each LimitRow takes its index from the row count of p1 before its row is added, so both
 * programs must grow in step. Once they are solved, CombineOutcomes names the program to use,
 * TonnesTaken cleans its column values and BlendOfTaken mixes the sources that remain.
 */
#include "optimize/OptimizationModel.h"

#include "chemistry/ChemistryCoefficients.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace kalvera {
namespace {

double Value(const Composition& values, int element) {
    return static_cast<double>(values[static_cast<size_t>(element)]);
}

ModelMessage MissingIn(const OptimizationSource& source) {
    return ModelMessage{msg::MissingValue, {source.name}};
}

// Reads through rules.ValueOf, so an optimizer with its own value list is tested on that list. The
// message carries the source's name only, not the element.
std::optional<ModelMessage> FirstMissingElement(const std::vector<OptimizationSource>& sources, int element,
                                                const ModelRules& rules) {
    for (const OptimizationSource& source : sources)
        if (IsMissing(rules.ValueOf(source, element)))
            return MissingIn(source);
    return std::nullopt;
}

bool NeedsElement(OptimizationMode mode) {
    return mode != OptimizationMode::MaximizeTonnage;
}

} // namespace

OptimizationSource BoundedSource(std::string name, double quantity, const Composition& values, double lower,
                                 double upper) {
    OptimizationSource source;
    source.name = std::move(name);
    source.quantity = quantity;
    source.values = values;
    source.lowerBound = lower;
    source.upperBound = upper;
    return source;
}

// A blast with quantity -1 would get an upper bound of -1 below its lower bound of 0; the quantity
// check in FindFirstMissingValue stops such a run before any row is built.
OptimizationSource SourceFromBlast(const BLAST& blast) {
    return BoundedSource(blast.Name, blast.Quantity, blast.Values, 0.0, blast.Quantity);
}

// A ratio N/D <= r over the blend is not linear in the tonnes, but with D positive it equals sum
// x(N - rD) <= 0, and this returns N - rD for one source. For MS with SiO2 20, Al2O3 5, Fe2O3 3
// and r = 2.5 it gives 20 - 2.5 * 8 = 0: the source sits exactly on the bound.
double LinearFormCoefficient(const Composition& v, int element, double r) {
    const ChemistryCoefficients& k = CurrentCoefficients();
    switch (element) {
    case MS:
        return Value(v, SiO2) - r * (Value(v, Al2O3) + Value(v, Fe2O3));
    case MA:
        return Value(v, Al2O3) - r * Value(v, Fe2O3);
    case LSF:
        return static_cast<double>(k.lsfCaO) * Value(v, CaO) -
               r * (static_cast<double>(k.lsfSiO2) * Value(v, SiO2) +
                    static_cast<double>(k.lsfAl2O3) * Value(v, Al2O3) +
                    static_cast<double>(k.lsfFe2O3) * Value(v, Fe2O3));
    default:
        // Summed over the tonnes this bounds the weighted mean. With r = 4, sources at 3 and 5
        // give -1 and +1, so equal tonnes of both just meet the bound.
        return Value(v, element) - r;
    }
}

double ObjectiveNumerator(const Composition& v, int element) {
    switch (element) {
    case MS:
        return Value(v, SiO2);
    case MA:
        return Value(v, Al2O3);
    case LSF:
        return static_cast<double>(CurrentCoefficients().lsfCaO) * Value(v, CaO);
    default:
        return Value(v, element);
    }
}

double ModelRules::ElementCoefficient(const OptimizationSource& source, int element, double bound) const {
    return LinearFormCoefficient(source.values, element, bound);
}

double ModelRules::ObjectiveCoefficient(const OptimizationSource& source, int element) const {
    return ObjectiveNumerator(source.values, element);
}

// The form is N - rD, so its value at r = 0 less its value at r = 1 leaves the denominator D: 20 -
// (20 - 8) = 8. Going through the virtual ElementCoefficient keeps the weight in line with an
// optimizer that overrides the form.
double ModelRules::FigureWeight(const OptimizationSource& source, int element) const {
    if (element == MS || element == MA || element == LSF)
        return ElementCoefficient(source, element, 0.0) - ElementCoefficient(source, element, 1.0);
    return TonnageCoefficient(source);
}

double ModelRules::FigureNumerator(const OptimizationSource& source, int element) const {
    if (element == MS || element == MA || element == LSF)
        return ElementCoefficient(source, element, 0.0);
    return ObjectiveCoefficient(source, element);
}

float ModelRules::ValueOf(const OptimizationSource& source, int element) const {
    return source.values.at(static_cast<size_t>(element));
}

// Passing *this makes the shared phases use the overridden ValueOf of a derived optimizer.
std::optional<ModelMessage> ModelRules::FindMissingValue(const ModelInput& input) const {
    return FindFirstMissingValue(input, *this);
}

namespace missing {

std::optional<ModelMessage> InConstrained(const ModelInput& input, const ElementLimits& constraints,
                                          const ModelRules& rules) {
    for (const ElementLimit& limit : constraints)
        if (auto message = FirstMissingElement(input.sources, limit.element, rules))
            return message;
    return std::nullopt;
}

// The last phase covers this element too; testing it here as well puts it ahead of the quantities
// in Target mode, while Minimize and Maximize report a missing quantity first.
std::optional<ModelMessage> InTargetElement(const ModelInput& input, const ModelRules& rules) {
    if (input.request.mode == OptimizationMode::Target && input.request.element)
        return FirstMissingElement(input.sources, *input.request.element, rules);
    return std::nullopt;
}

std::optional<ModelMessage> InQuantities(const ModelInput& input) {
    for (const OptimizationSource& source : input.sources)
        if (source.quantity == -1.0)
            return MissingIn(source);
    return std::nullopt;
}

std::optional<ModelMessage> InOptimizedElement(const ModelInput& input, const ModelRules& rules) {
    if (NeedsElement(input.request.mode) && input.request.element)
        return FirstMissingElement(input.sources, *input.request.element, rules);
    return std::nullopt;
}

} // namespace missing

std::optional<ModelMessage> FindFirstMissingValue(const ModelInput& input, const ModelRules& rules) {
    if (auto message = missing::InConstrained(input, input.constraints, rules))
        return message;
    if (auto message = missing::InTargetElement(input, rules))
        return message;
    if (auto message = missing::InQuantities(input))
        return message;
    return missing::InOptimizedElement(input, rules);
}

BuildResult BuildPrograms(const ModelInput& input, const ModelRules& rules) {
    BuildResult result;
    const OptimizationRequest& request = input.request;
    const std::vector<OptimizationSource>& sources = input.sources;
    // Tested before the element, so a run with too few sources ends in a message even when no
    // element is set, instead of throwing.
    if (rules.SelectedSourceCount(input) < 2) {
        result.message = ModelMessage{msg::SelectTwoSources, {}};
        return result;
    }
    // Every later dereference of request.element relies on this check. The order of the tests
    // matters: the optional must hold a value before it is compared with the range 0 to
    // OptimizeListSize() - 1.
    if (NeedsElement(request.mode) &&
        (!request.element || *request.element < 0 || *request.element >= rules.OptimizeListSize()))
        throw std::invalid_argument("the optimization needs an element to optimize");
    // Assigns and tests in one step: the message stays empty when nothing is missing, and building
    // goes on.
    if ((result.message = rules.FindMissingValue(input)))
        return result;

    const int n = static_cast<int>(sources.size());
    int sense1 = CodeOf(request.mode), sense2 = CodeOf(request.mode);
    if (request.mode == OptimizationMode::Target) {
        sense1 = -1;
        sense2 = 1;
    } else if (request.mode == OptimizationMode::MaximizeTonnage) {
        sense1 = sense2 = 1;
    }
    ProgramPair& pair = result.programs;
    pair.p1 = LinearProgram(n, sense1);
    pair.p2 = LinearProgram(n, sense2);
    auto addBoth = [&pair](const std::vector<double>& coefficients, double rhs, int type) {
        pair.p1.AddRow(coefficients, rhs, type);
        pair.p2.AddRow(coefficients, rhs, type);
    };
    auto formRow = [&](int element, double bound) {
        std::vector<double> row;
        for (const OptimizationSource& source : sources)
            row.push_back(rules.ElementCoefficient(source, element, bound));
        return row;
    };

    for (const ElementLimit& limit : input.constraints) {
        // A skipped element gets neither rows nor LimitRow entries, so row indices stay aligned.
        if (!rules.BuildsElementRows(limit.element))
            continue;
        // The slope of the form in its bound, evaluated once per element for both rows.
        std::vector<double> slope = formRow(limit.element, limit.max + 1.0);
        const std::vector<double> atMax = formRow(limit.element, limit.max);
        // For a plain element this is (v - (max + 1)) - (v - max) = -1 in each column; for MS it
        // is -(Al2O3 + Fe2O3), so -8 for 5 and 3.
        for (size_t j = 0; j < slope.size(); ++j)
            slope[j] -= atMax[j];
        for (const auto& [bound, type] :
             {std::pair{limit.max, ClpSolve::LessEqual}, std::pair{limit.min, ClpSolve::GreaterEqual}}) {
            // The row count is read before addBoth, so it is the index of the row about to be
            // added. The bound sits in the coefficients and the right-hand side is 0, hence a
            // slope but no rhsSlope.
            pair.limits.push_back(LimitRow{LimitRow::Kind::Element, static_cast<int>(pair.p1.rows.size()),
                                           limit.element, -1, type, bound, slope, 0.0});
            addBoth(type == ClpSolve::LessEqual ? atMax : formRow(limit.element, bound), 0.0, type);
        }
    }
    // The hook must add the same number of rows to both programs, because all later indices are
    // read from p1 alone.
    rules.AddRowsAfterElements(pair, input);

    if (request.mode == OptimizationMode::Target) {
        std::vector<double> row;
        for (const OptimizationSource& source : sources)
            row.push_back(rules.TargetCoefficient(source, *request.element, request.target));
        // One entry serves both programs because the row has the same index and coefficients in
        // each; the type recorded is that of P1, while P2 holds the opposite one.
        pair.limits.push_back(LimitRow{LimitRow::Kind::Target,
                                       static_cast<int>(pair.p1.rows.size()),
                                       *request.element,
                                       -1,
                                       ClpSolve::GreaterEqual,
                                       request.target,
                                       {},
                                       0.0});
        pair.p1.AddRow(row, 0.0, ClpSolve::GreaterEqual);
        pair.p2.AddRow(row, 0.0, ClpSolve::LessEqual);
    }
    for (int j = 0; j < n; ++j) {
        const OptimizationSource& source = sources[static_cast<size_t>(j)];
        // Both indices are claimed before the bounds are added, so the loop below must add the
        // lower bound first and the upper one second.
        const int at = static_cast<int>(pair.p1.rows.size());
        pair.limits.push_back(LimitRow{
            LimitRow::Kind::SourceMin, at, -1, j, ClpSolve::GreaterEqual, source.lowerBound, {}, 1.0});
        // Only the right-hand side depends on this limit: raising an upper bound from 500 to 510
        // moves it by 10, so the slope is empty and rhsSlope is 1.
        pair.limits.push_back(LimitRow{
            LimitRow::Kind::SourceMax, at + 1, -1, j, ClpSolve::LessEqual, source.upperBound, {}, 1.0});
        for (LinearProgram* p : {&pair.p1, &pair.p2}) {
            p->AddColumnBound(j, source.lowerBound, ClpSolve::GreaterEqual);
            p->AddColumnBound(j, source.upperBound, ClpSolve::LessEqual);
        }
    }
    // Maximize Tonnage has no such row, since there the total is the objective and must stay free.
    if (request.mode != OptimizationMode::MaximizeTonnage) {
        std::vector<double> row;
        for (const OptimizationSource& source : sources)
            row.push_back(rules.TonnageCoefficient(source));
        pair.limits.push_back(LimitRow{LimitRow::Kind::Tonnage,
                                       static_cast<int>(pair.p1.rows.size()),
                                       -1,
                                       -1,
                                       ClpSolve::Equal,
                                       request.tonnage,
                                       {},
                                       1.0});
        addBoth(row, request.tonnage, ClpSolve::Equal);
    }
    rules.AddRowsAfterTonnage(pair, input);

    for (int j = 0; j < n; ++j) {
        const OptimizationSource& source = sources[static_cast<size_t>(j)];
        // Kept in Maximize Tonnage, where the objective is then the plain sum of the tonnes.
        double c = 1.0;
        if (request.mode == OptimizationMode::Target)
            c = rules.TargetObjectiveCoefficient(source, *request.element, request.target);
        else if (request.mode != OptimizationMode::MaximizeTonnage)
            c = rules.ObjectiveCoefficient(source, *request.element);
        pair.p1.objective[static_cast<size_t>(j)] = c;
        pair.p2.objective[static_cast<size_t>(j)] = c;
        // Maximize Tonnage may come without an element, so nothing may be dereferenced here and
        // both vectors stay empty.
        if (request.mode != OptimizationMode::MaximizeTonnage) {
            pair.figureWeights.push_back(rules.FigureWeight(source, *request.element));
            pair.figureNumerators.push_back(rules.FigureNumerator(source, *request.element));
        }
    }
    return result;
}

OutcomeChoice CombineOutcomes(OptimizationMode mode, double target, int outcome1, double objective1,
                              int outcome2, double objective2) {
    const bool optimal1 = outcome1 == ClpSolve::Optimal, optimal2 = outcome2 == ClpSolve::Optimal;
    if (optimal1 && optimal2) {
        // The comparison is strict, so a tie goes to program 2. With target 100, objectives 103
        // and 98 lie 3 and 2 away, and program 2 is chosen.
        if (mode == OptimizationMode::Target)
            return {std::abs(objective1 - target) < std::abs(objective2 - target) ? 1 : 2, std::nullopt};
        return {1, std::nullopt};
    }
    if (optimal1)
        return {1, std::nullopt};
    if (optimal2)
        return {2, std::nullopt};
    const bool mixed = outcome1 != outcome2;
    // Needs both outcomes to be unbounded. One unbounded and one infeasible falls through to the
    // infeasible message with mixed set.
    if (!mixed && outcome1 == ClpSolve::Unbounded)
        return {0, ModelMessage{msg::Unbounded, {}}, false};
    // A range test that depends on the numeric order of the ClpSolve outcome codes; a code outside
    // it is reported like a rejected program.
    auto known = [](int outcome) {
        return outcome >= ClpSolve::Inconsistent && outcome <= ClpSolve::Infeasible;
    };
    if (outcome1 == ClpSolve::Inconsistent || outcome2 == ClpSolve::Inconsistent || !known(outcome1) ||
        !known(outcome2))
        return {0, ModelMessage{msg::ConstraintsNotProcessed, {}}, mixed};
    return {0, ModelMessage{msg::Infeasible, {}}, mixed};
}

// Keeps one entry per column so that positions still match the sources. With used = 0.005, a value
// of 0.004 becomes 0, 0.005 stays unrounded, and -0.2 stays because the size is compared without
// its sign.
std::vector<double> TonnesTaken(const std::vector<std::optional<double>>& values, double used) {
    std::vector<double> tonnes;
    tonnes.reserve(values.size());
    for (const std::optional<double>& value : values)
        tonnes.push_back(value && std::abs(*value) >= used ? *value : 0.0);
    return tonnes;
}

// The parts hold pointers into sources, not copies, so sources must stay unchanged until
// BlendComposition returns. The loop stops at the shorter of the two vectors.
Blend BlendOfTaken(const std::vector<OptimizationSource>& sources, const std::vector<double>& tonnes,
                   double freeLime) {
    std::vector<BlendPart> parts;
    for (size_t j = 0; j < sources.size() && j < tonnes.size(); ++j)
        if (tonnes[j] != 0.0)
            parts.push_back(BlendPart{&sources[j].values, tonnes[j]});
    return BlendComposition(parts, freeLime);
}

} // namespace kalvera
