#pragma once

#include "chemistry/BlendComposition.h"
#include "chemistry/Elements.h"
#include "optimize/ElementConstraints.h"
#include "optimize/LinearProgram.h"
#include "optimize/ModelMessage.h"
#include "optimize/OptimizationMode.h"

#include <atomic>
#include <optional>
#include <string>
#include <vector>

namespace kalvera {

// What the user asks of one run.
struct OptimizationRequest {
    OptimizationMode mode = OptimizationMode::Maximize;
    std::optional<int> element; // optimized element index; not needed in Maximize Tonnage
    double target = 0.0;        // Target mode only
    double tonnage = 0.0;       // requested tonnes; not used in Maximize Tonnage
    bool operator==(const OptimizationRequest&) const = default;
};

// One selected source, as read by the optimizer; the column of the programs in selection order.
struct OptimizationSource {
    std::string name;
    double quantity = 0.0;
    Composition values{};
    double lowerBound = 0.0; // source rows: lowerBound <= x_j <= upperBound
    double upperBound = 0.0;
    // Values in an optimizer's own element list when it is not the element list (the coal list);
    // read through ModelRules::ValueOf, empty otherwise.
    std::vector<float> listValues;
    // An additive that gives as much as the blend needs: its tonnes stand at the optimizer's sentinel
    // and are no limit of the request.
    bool unlimited = false;
};

// A source column that may give between lower and upper tonnes.
OptimizationSource BoundedSource(std::string name, double quantity, const Composition& values, double lower,
                                 double upper);
// A blast can give from nothing to all of its quantity.
OptimizationSource SourceFromBlast(const BLAST& blast);

struct ModelInput {
    OptimizationRequest request;
    ElementLimits constraints; // positions of the optimizer's constraint element list
    std::vector<OptimizationSource> sources;
};

// The two programs of every run: in Target mode P1 closes in on the target from above and P2 from below;
// in the other modes they are the same program.
// What a row of the programs stands for in the request, so that a run can be explained without building
// it again: the row at another value v of its limit has coefficients + (v - value)·slope and right-hand
// side rhs + (v - value)·rhsSlope (the row forms are linear in their bound).
struct LimitRow {
    enum class Kind { Element, LeftElement, SourceMin, SourceMax, Tonnage, Target };
    Kind kind = Kind::Element;
    int row = 0;      // 0-based, the same in both programs
    int element = -1; // list position, for the element rows
    int source = -1;  // column, for the source rows
    int type = 0;     // the row's type: LessEqual for a maximum, GreaterEqual for a minimum
    double value = 0.0;
    std::vector<double> slope; // per column; empty where only the right-hand side moves
    double rhsSlope = 0.0;
};

struct ProgramPair {
    LinearProgram p1;
    LinearProgram p2;
    std::vector<LimitRow> limits;
    // Per column, the weight of the optimized figure's denominator: the figure is objective / sum w x
    // (the element's value in the blend; 1 per tonne of the tonnage row otherwise). Empty in Maximize
    // Tonnage, where the figure is the objective.
    std::vector<double> figureWeights;
    // Per column, the figure's numerator: the element's value as its own rows take it (before the
    // target's share), which for a linearised ratio need not be the objective.
    std::vector<double> figureNumerators;
};

// Coefficient of a source in the row "element e of the blend against bound r". Linear elements give
// v - r; the ratios are linearised on their oxides so that the row bounds the ratio of the blend:
// MS: SiO2 - r(Al2O3 + Fe2O3), MA: Al2O3 - r Fe2O3, LSF: lsfCaO CaO - r(lsfSiO2 SiO2 + ...).
double LinearFormCoefficient(const Composition& values, int element, double bound);
// Objective coefficient in Minimize and Maximize: the value, and for MS, MA and LSF their numerator
// only (SiO2, Al2O3, lsfCaO CaO), so the ratio itself is not what is optimized.
double ObjectiveNumerator(const Composition& values, int element);

// The shared model. An optimizer that adds rows or weighs its sources differently derives from it and
// overrides the hooks; the driver (BuildPrograms) keeps the row order and the sizes consistent.
class ModelRules {
public:
    virtual ~ModelRules() = default;

    // The value that the missing-value checks test for element (list position) e of a source.
    virtual float ValueOf(const OptimizationSource& source, int element) const;
    // Size of the "Optimize:" element list: the optimized element is a position in it.
    virtual int OptimizeListSize() const { return kOptimizeElementCount; }
    // What the two-source test counts: the columns, unless the dialog selects sources that make none.
    virtual size_t SelectedSourceCount(const ModelInput& input) const { return input.sources.size(); }

    virtual double ElementCoefficient(const OptimizationSource& source, int element, double bound) const;
    // Target row and Target objective: the element's form against the target; by default the same form
    // as the element rows.
    virtual double TargetCoefficient(const OptimizationSource& source, int element, double target) const {
        return ElementCoefficient(source, element, target);
    }
    // The Target objective where it is not the target row's form.
    virtual double TargetObjectiveCoefficient(const OptimizationSource& source, int element,
                                              double target) const {
        return TargetCoefficient(source, element, target);
    }
    virtual double ObjectiveCoefficient(const OptimizationSource& source, int element) const;
    virtual double TonnageCoefficient(const OptimizationSource&) const { return 1.0; }
    // Denominator weight of the optimized figure of a source: the ratio's denominator for the linearised
    // ratios (read off the element form), the tonnage weight otherwise.
    virtual double FigureWeight(const OptimizationSource& source, int element) const;
    // Numerator of the optimized figure of a source: the ratio's numerator read off the element form,
    // the objective's coefficient otherwise.
    virtual double FigureNumerator(const OptimizationSource& source, int element) const;
    // Whether a constrained element gets its two rows (it is still listed and reported).
    virtual bool BuildsElementRows(int) const { return true; }
    // The first missing value that stops the run, in the order the user is told about it.
    virtual std::optional<ModelMessage> FindMissingValue(const ModelInput& input) const;
    // Rows of the optimizer's own, appended to both programs after the element rows / after the
    // tonnage row.
    virtual void AddRowsAfterElements(ProgramPair&, const ModelInput&) const {}
    virtual void AddRowsAfterTonnage(ProgramPair&, const ModelInput&) const {}
};

// The phases of the missing-value checks. An optimizer arranges them in the order its users are told
// about (first hit wins); each names the first source, in selection order, that holds a -1. For MS, MA
// and LSF the stored ratio is tested, not the oxides its rows use.
namespace missing {
// Each constraint, in the order given.
std::optional<ModelMessage> InConstrained(const ModelInput& input, const ElementLimits& constraints,
                                          const ModelRules& rules);
// The optimized element, in Target mode only.
std::optional<ModelMessage> InTargetElement(const ModelInput& input, const ModelRules& rules);
// A quantity of -1.
std::optional<ModelMessage> InQuantities(const ModelInput& input);
// The optimized element, in every mode but Maximize Tonnage.
std::optional<ModelMessage> InOptimizedElement(const ModelInput& input, const ModelRules& rules);
} // namespace missing

// The shared order: constrained elements, target element, quantities, optimized element.
std::optional<ModelMessage> FindFirstMissingValue(const ModelInput& input,
                                                  const ModelRules& rules = ModelRules{});

struct BuildResult {
    ProgramPair programs;
    std::optional<ModelMessage> message; // 29108 or 28503: nothing to solve
};

// Rows in this order, the same in both programs unless said: two per constraint in the order given
// (<= against the maximum, then >= against the minimum, right-hand side 0); the optimizer's rows;
// in Target mode the target row (>= in P1, <= in P2); per source x_j >= lower, x_j <= upper; the tonnage
// row sum x_j = T (not in Maximize Tonnage); the optimizer's final rows. Throws std::invalid_argument
// when the mode needs an optimized element and none is given.
BuildResult BuildPrograms(const ModelInput& input, const ModelRules& rules = ModelRules{});

struct OutcomeChoice {
    int program = 0; // 1 or 2, 0 when none can be used
    std::optional<ModelMessage> message;
    // Neither optimal and the outcomes differ: the stockpile and coal optimizers show nothing then.
    bool mixed = false;
};

// Which program's solution is used. Both optimal: P1, except in Target mode where the smaller
// |objective - target| wins and P2 takes a tie. Exactly one optimal: that one. Both rejected 29102,
// both unbounded 29103, both infeasible 29104. Pairs that these models do not produce: 29102 when one
// was rejected (the set-up is at fault), otherwise 29104 (no feasible optimum).
OutcomeChoice CombineOutcomes(OptimizationMode mode, double target, int outcome1, double objective1,
                              int outcome2, double objective2);

// A source counts as used when the solver gave it a value of at least `used` t in absolute value (0.005 t
// unless an optimizer lists at another precision); the others are taken as 0 t. values[j] is nullopt
// when the column was nonbasic.
inline constexpr double kUsedTonnes = 0.005;
std::vector<double> TonnesTaken(const std::vector<std::optional<double>>& values, double used = kUsedTonnes);

// The blend of the sources with a non-zero tonnage, derived elements recomputed with that free lime.
Blend BlendOfTaken(const std::vector<OptimizationSource>& sources, const std::vector<double>& tonnes,
                   double freeLime = 0.0);

// Both programs built, solved with fresh solvers, and the solution chosen; nothing read from it yet, so
// that an optimizer reads its result in its own way.
struct SolvedPrograms {
    std::optional<ModelMessage> message; // the run stopped: nothing was chosen
    // Neither optimal and the outcomes differ: the stockpile and coal optimizers show nothing then.
    bool mixed = false;
    int program = 0;                           // 1 or 2
    std::vector<std::optional<double>> values; // of the chosen program, per column
    ProgramPair programs;                      // as built
    bool cancelled = false;                    // stopped through the cancel flag; message is set too
};
// cancel, when given, is a flag another thread may set to stop the solve (see ClpSolve::SetCancelFlag).
SolvedPrograms SolvePrograms(const ModelInput& input, const std::string& debugFilePath = {},
                             const ModelRules& rules = ModelRules{},
                             const std::atomic<bool>* cancel = nullptr);

struct OptimizationResult {
    std::optional<ModelMessage> message; // set when the run stopped: show it, there is no report
    bool mixed = false;                  // see SolvedPrograms::mixed
    int program = 0;                     // 1 or 2
    std::vector<double> tonnes;          // per source in selection order, 0 when not used
    double total = 0.0;                  // tonnes of the used sources
    Blend blend;                         // of the used sources
    ProgramPair programs;                // as built
    bool cancelled = false;              // see SolvedPrograms::cancelled

    bool Succeeded() const { return !message.has_value(); }
};

struct RunOptions {
    std::string debugFilePath; // P1 goes there before solving; empty writes nothing
    double freeLime = 0.0;     // of the blend's derived elements
    double usedTonnes = kUsedTonnes;
    const std::atomic<bool>* cancel = nullptr; // see SolvePrograms
};

// SolvePrograms, then the shared reading: the tonnes taken, their blend, and 29104 when the chosen
// solution takes nothing.
OptimizationResult RunOptimization(const ModelInput& input, const RunOptions& options = {},
                                   const ModelRules& rules = ModelRules{});

} // namespace kalvera
