#include "optimize/Explanation.h"
#include "chemistry/ChemistryCoefficients.h"
#include "chemistry/DerivedElements.h"
#include "lp/ClpSolve.h"
#include "messages/MessageTable.h"
#include "optimize/clinker/ClinkerOptimization.h"
#include "optimize/coal/CoalOptimization.h"
#include "optimize/stockpile/StockpileOptimization.h"
#include "project/ParameterRequests.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <stdexcept>

namespace kalvera {
namespace {

using Kind = LimitRow::Kind;
using Bound = ExplainedLimit::Bound;

OptimizationSource Blast(std::string name, double quantity, double siO2, double al2O3, double fe2O3,
                         double caO) {
    Composition v{};
    v[SiO2] = static_cast<float>(siO2);
    v[Al2O3] = static_cast<float>(al2O3);
    v[Fe2O3] = static_cast<float>(fe2O3);
    v[CaO] = static_cast<float>(caO);
    ComputeDerivedElements(v, 0.0);
    return BoundedSource(std::move(name), quantity, v, 0.0, quantity);
}

std::vector<OptimizationSource> RandomBlasts(std::mt19937& random, int count) {
    std::uniform_real_distribution<double> siO2(8.0, 22.0), al2O3(2.0, 6.0), fe2O3(1.0, 3.5), caO(35.0, 50.0),
        quantity(2000.0, 9000.0);
    std::vector<OptimizationSource> sources;
    for (int j = 0; j < count; ++j)
        sources.push_back(Blast("B" + std::to_string(j + 1), std::round(quantity(random)), siO2(random),
                                al2O3(random), fe2O3(random), caO(random)));
    return sources;
}

void Constrain(ModelInput& input, int e, double min, double max) {
    input.constraints.push_back(ElementLimit{e, min, max, std::string(ElementLabel(e))});
}

ElementLimit& LimitOn(ModelInput& input, int e) {
    for (ElementLimit& limit : input.constraints)
        if (limit.element == e)
            return limit;
    throw std::logic_error("no such constraint");
}

// The request with one limit at another value, as the planner would enter it.
ModelInput Moved(ModelInput input, const ExplainedLimit& limit, double value) {
    switch (limit.kind) {
    case Kind::Element:
        if (limit.bound != Bound::Min)
            LimitOn(input, limit.element).max = value;
        if (limit.bound != Bound::Max)
            LimitOn(input, limit.element).min = value;
        break;
    case Kind::SourceMin:
    case Kind::SourceMax: {
        OptimizationSource& s = input.sources[static_cast<size_t>(limit.source)];
        if (limit.bound != Bound::Min)
            s.upperBound = value;
        if (limit.bound != Bound::Max)
            s.lowerBound = value;
        break;
    }
    case Kind::Tonnage:
        input.request.tonnage = value;
        break;
    default:
        ADD_FAILURE() << "no such limit in these requests";
    }
    return input;
}

// The optimized figure as the report states it: the blend's value, its distance to the target, or the
// tonnes.
std::optional<double> ReportedFigure(const ModelInput& input) {
    const OptimizationResult result = RunOptimization(input);
    if (!result.Succeeded())
        return std::nullopt;
    if (input.request.mode == OptimizationMode::MaximizeTonnage)
        return result.total;
    const double value = result.blend.values[static_cast<size_t>(*input.request.element)];
    return input.request.mode == OptimizationMode::Target ? std::abs(value - input.request.target) : value;
}

Explanation ExplainInput(const ModelInput& input, OptimizationResult& result) {
    result = RunOptimization(input);
    return Explain(OutcomeOf(result, "", &input, false));
}

double Scale(const ExplainedLimit& limit) {
    return std::max(std::abs(limit.value), limit.kind == Kind::Element ? 0.01 : 1.0);
}

// The figure of the request with one limit moved, optimized again; nullopt without an optimum.
using Reoptimize = std::function<std::optional<double>(const ExplainedLimit&, double)>;

// Each rate against the change of the reported figure when the limit is moved by a step inside its
// range on that side and the request optimized again.
// The change may miss rate x step by a hundredth of it and by `slack` of the figure (the solver's
// rounding over the re-optimized request).
void ExpectRatesMatchReoptimizing(const Explanation& explanation, const Reoptimize& reoptimize,
                                  double slack = 1e-5) {
    int checked = 0;
    for (const ExplainedLimit& limit : explanation.limits)
        for (const auto& [direction, side] : {std::pair{1.0, limit.up}, std::pair{-1.0, limit.down}}) {
            double step = 2e-3 * Scale(limit);
            if (side.until)
                step = std::min(step, 0.5 * std::abs(*side.until - limit.value));
            if (step <= 1e-9 * Scale(limit))
                continue;
            const std::optional<double> moved = reoptimize(limit, limit.value + direction * step);
            ASSERT_TRUE(moved) << "no optimum inside the range of limit " << limit.element << "/"
                               << limit.source;
            const double expected = side.rate * direction * step;
            const double change = *moved - explanation.figure;
            EXPECT_NEAR(change, expected,
                        1e-2 * std::abs(expected) + slack * std::max(1.0, std::abs(explanation.figure)))
                << "limit kind " << static_cast<int>(limit.kind) << " element " << limit.element << " source "
                << limit.source << " side " << direction;
            ++checked;
        }
    EXPECT_GT(checked, 0);
}

void ExpectRatesMatchReoptimizing(const ModelInput& input, const Explanation& explanation) {
    ExpectRatesMatchReoptimizing(explanation, [&input](const ExplainedLimit& limit, double value) {
        return ReportedFigure(Moved(input, limit, value));
    });
}

class ExplanationTest : public ::testing::Test {
protected:
    void SetUp() override { CurrentCoefficients() = ChemistryCoefficients{}; }
};

TEST_F(ExplanationTest, RatesOfEveryLimitMatchReoptimizingOnRandomRequests) {
    std::mt19937 random(24);
    const OptimizationMode modes[] = {OptimizationMode::Minimize, OptimizationMode::Maximize,
                                      OptimizationMode::Target, OptimizationMode::MaximizeTonnage};
    int optimal = 0, withBinding = 0;
    for (int trial = 0; trial < 12; ++trial) {
        ModelInput input;
        input.sources = RandomBlasts(random, 6 + trial % 4);
        input.request.mode = modes[trial % 4];
        input.request.element = trial % 3 == 0 ? LSF : SiO2;
        input.request.target = trial % 3 == 0 ? 0.95 : 14.0;
        input.request.tonnage = 12000.0 + 1000.0 * trial;
        Constrain(input, CaO, 41.0, 46.0);
        Constrain(input, LSF, 0.85, 1.05);
        if (trial % 2)
            Constrain(input, Al2O3, 3.0, 4.5);
        if (trial % 5 == 1)
            input.sources[1].lowerBound = 1500.0; // a tonnage line
        OptimizationResult result;
        const Explanation explanation = ExplainInput(input, result);
        if (!result.Succeeded()) {
            EXPECT_FALSE(explanation.optimal);
            continue;
        }
        ++optimal;
        ASSERT_TRUE(explanation.optimal);
        EXPECT_NEAR(explanation.figure, *ReportedFigure(input), 1e-6 * std::max(1.0, explanation.figure));
        for (const ExplainedLimit& limit : explanation.limits)
            if (limit.binding && limit.bound != Bound::Equal)
                ++withBinding;
        SCOPED_TRACE("trial " + std::to_string(trial));
        ExpectRatesMatchReoptimizing(input, explanation);
        ASSERT_EQ(explanation.sources.size(), input.sources.size());
        for (size_t j = 0; j < input.sources.size(); ++j)
            EXPECT_NEAR(explanation.sources[j].tonnes, result.tonnes[j],
                        1e-6 * std::max(1.0, result.tonnes[j]));
    }
    EXPECT_GE(optimal, 8);
    EXPECT_GT(withBinding, 0);
}

// Each way of solving, forced on every solver, for the explanation of one request; the defaults back
// after.
template <typename Check> void ForEachSolverPath(Check check) {
    for (const ClpSolve::BoundRule bounds : {ClpSolve::BoundRule::Rows, ClpSolve::BoundRule::Bounds})
        for (const ClpSolve::StartRule start :
             {ClpSolve::StartRule::AllLogical, ClpSolve::StartRule::ZeroRowsOnSurplus})
            for (const ClpSolve::InverseForm form : ClpSolve::kBasisForms) {
                ClpSolve::SetDefaultInverseForm(form);
                ClpSolve::SetDefaultStartRule(start);
                ClpSolve::SetDefaultBoundRule(bounds);
                SCOPED_TRACE("form " + std::to_string(static_cast<int>(form)) + " start " +
                             std::to_string(static_cast<int>(start)) + " bounds " +
                             std::to_string(static_cast<int>(bounds)));
                check();
            }
    ClpSolve::SetDefaultInverseForm(ClpSolve::InverseForm::Automatic);
    ClpSolve::SetDefaultStartRule(ClpSolve::StartRule::Automatic);
    ClpSolve::SetDefaultBoundRule(ClpSolve::BoundRule::Automatic);
}

// Which limits hold the blend, and which rates are 0, do not depend on the basis the solver ends on:
// a rate of 0 comes out as exactly 0 on every path, not as what the rounding of one basis leaves. A
// target met with room (most of the Target requests here) makes many rates 0 at once, and the paths
// reach different blends for it.
TEST_F(ExplanationTest, BindingLimitsAndZeroRatesAreTheSameOnEverySolverPath) {
    std::mt19937 random(77);
    const OptimizationMode modes[] = {OptimizationMode::Target, OptimizationMode::Minimize,
                                      OptimizationMode::Target, OptimizationMode::MaximizeTonnage};
    struct Judged {
        bool binding;
        bool upZero, downZero;
        bool operator==(const Judged&) const = default;
    };
    int compared = 0, metTargets = 0;
    for (int trial = 0; trial < 8; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        ModelInput input;
        input.sources = RandomBlasts(random, 5 + trial % 3);
        input.request.mode = modes[trial % 4];
        input.request.element = trial % 3 == 1 ? LSF : SiO2;
        input.request.target = trial % 3 == 1 ? 0.95 : 14.0;
        input.request.tonnage = 9000.0 + 500.0 * trial;
        Constrain(input, CaO, 40.0, 47.0);
        if (trial % 2)
            Constrain(input, Al2O3, 3.0, 4.8);
        if (trial % 3 == 2)
            input.sources[0].lowerBound = 1000.0; // a tonnage line
        std::optional<std::vector<Judged>> first;
        std::optional<double> firstFigure;
        ForEachSolverPath([&] {
            OptimizationResult result;
            const Explanation explanation = ExplainInput(input, result);
            if (!explanation.optimal)
                return;
            std::vector<Judged> judged;
            for (const ExplainedLimit& limit : explanation.limits) {
                for (const double rate : {limit.up.rate, limit.down.rate})
                    EXPECT_FALSE(rate == 0.0 && std::signbit(rate));
                judged.push_back({limit.binding, limit.up.rate == 0.0, limit.down.rate == 0.0});
            }
            if (!first) {
                first = judged;
                firstFigure = explanation.figure;
                metTargets += input.request.mode == OptimizationMode::Target && explanation.figure == 0.0;
                return;
            }
            // A ratio's numerator can tie on blends of other ratios: another optimum, other limits.
            if (std::abs(explanation.figure - *firstFigure) > 1e-6 * std::max(1.0, std::abs(*firstFigure)))
                return;
            EXPECT_EQ(explanation.figure == 0.0, *firstFigure == 0.0);
            ASSERT_EQ(judged.size(), first->size());
            for (size_t i = 0; i < judged.size(); ++i)
                EXPECT_TRUE(judged[i] == (*first)[i])
                    << "limit " << i << " kind " << static_cast<int>(explanation.limits[i].kind)
                    << " binding " << explanation.limits[i].binding << " rates "
                    << explanation.limits[i].up.rate << " / " << explanation.limits[i].down.rate;
            ++compared;
        });
    }
    EXPECT_GE(compared, 50);
    EXPECT_GE(metTargets, 2);
}

TEST_F(ExplanationTest, LimitsAreListedBindingOrNotWithTheRangeToTheirTurningPoint) {
    // Minimize SiO2 on three blasts: the low-silica blast is spent, the tonnage needs another, CaO's
    // maximum is far away and stays loose.
    ModelInput input;
    input.sources = {Blast("Low", 4000, 10, 4, 2, 44), Blast("Mid", 8000, 14, 4, 2, 43),
                     Blast("High", 8000, 18, 4, 2, 42)};
    input.request.mode = OptimizationMode::Minimize;
    input.request.element = SiO2;
    input.request.tonnage = 10000;
    Constrain(input, CaO, 30.0, 48.0);
    OptimizationResult result;
    const Explanation explanation = ExplainInput(input, result);
    ASSERT_TRUE(explanation.optimal);
    EXPECT_NEAR(explanation.figure, (4000 * 10 + 6000 * 14) / 10000.0, 1e-4);

    const ExplainedLimit* caoMax = nullptr;
    const ExplainedLimit* lowAvailable = nullptr;
    const ExplainedLimit* tonnage = nullptr;
    for (const ExplainedLimit& limit : explanation.limits) {
        if (limit.kind == Kind::Element && limit.element == CaO && limit.bound == Bound::Max)
            caoMax = &limit;
        if (limit.kind == Kind::SourceMax && limit.source == 0)
            lowAvailable = &limit;
        if (limit.kind == Kind::Tonnage)
            tonnage = &limit;
    }
    ASSERT_TRUE(caoMax && lowAvailable && tonnage);
    // The blend holds 43.4 % CaO: the maximum binds from there on, and rising holds without end.
    EXPECT_FALSE(caoMax->binding);
    EXPECT_EQ(caoMax->up.rate, 0.0);
    EXPECT_FALSE(caoMax->up.until);
    ASSERT_TRUE(caoMax->down.until);
    EXPECT_NEAR(*caoMax->down.until, 43.4, 1e-3);
    // Each tonne more of the low blast replaces one of the mid blast: -4/10000 per tonne, until Low
    // covers the whole tonnage; falling to nothing the same rate holds.
    EXPECT_TRUE(lowAvailable->binding);
    EXPECT_NEAR(lowAvailable->up.rate, -4.0 / 10000, 1e-7);
    ASSERT_TRUE(lowAvailable->up.until);
    EXPECT_NEAR(*lowAvailable->up.until, 10000.0, 1.0);
    EXPECT_NEAR(lowAvailable->down.rate, -4.0 / 10000, 1e-7);
    // A left-out source: forcing the high blast in replaces mid by high tonnes.
    ASSERT_TRUE(explanation.sources[2].rate);
    EXPECT_NEAR(*explanation.sources[2].rate, 4.0 / 10000, 1e-7);
    EXPECT_FALSE(explanation.sources[0].rate);
    ExpectRatesMatchReoptimizing(input, explanation);
}

// Two blasts both at their tonnes make up the tonnage exactly: a degenerate optimum, where each
// right-hand side has a rate of its own on either side, worked out by hand below.
TEST_F(ExplanationTest, RightHandSidesOfADegenerateOptimumHaveTheirOneSidedRates) {
    ModelInput input;
    input.sources = {Blast("Low", 4000, 10, 4, 2, 44), Blast("Mid", 6000, 14, 4, 2, 43),
                     Blast("High", 8000, 18, 4, 2, 42)};
    input.request.mode = OptimizationMode::Minimize;
    input.request.element = SiO2;
    input.request.tonnage = 10000;
    OptimizationResult result;
    const Explanation explanation = ExplainInput(input, result);
    ASSERT_TRUE(explanation.optimal);
    EXPECT_NEAR(explanation.figure, 12.4, 1e-6);
    struct Expected {
        Kind kind;
        int source;
        double upRate;
        std::optional<double> upUntil;
        double downRate;
        std::optional<double> downUntil;
    };
    const Expected expected[] = {
        // More of Low replaces Mid (-4/10000 a tonne) until Low alone makes the tonnage; less of it is
        // made up by High (+8/10000 a tonne) down to nothing.
        {Kind::SourceMax, 0, -4e-4, 10000.0, -8e-4, 0.0},
        // More of Mid has nothing to replace; less of it is made up by High down to nothing.
        {Kind::SourceMax, 1, 0.0, std::nullopt, -4e-4, 0.0},
        // More tonnes come from High, fewer from Mid: the blend's SiO2 (124000 + 18 or 14 per tonne) / T.
        {Kind::Tonnage, -1, (18.0 * 10000 - 124000) / 1e8, 18000.0, (14.0 * 10000 - 124000) / 1e8, 4000.0},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE("kind " + std::to_string(static_cast<int>(e.kind)) + " source " +
                     std::to_string(e.source));
        const auto at =
            std::find_if(explanation.limits.begin(), explanation.limits.end(),
                         [&](const ExplainedLimit& l) { return l.kind == e.kind && l.source == e.source; });
        ASSERT_NE(at, explanation.limits.end());
        EXPECT_TRUE(at->binding);
        EXPECT_NEAR(at->up.rate, e.upRate, 1e-10);
        EXPECT_NEAR(at->down.rate, e.downRate, 1e-10);
        ASSERT_EQ(at->up.until.has_value(), e.upUntil.has_value());
        if (e.upUntil) {
            EXPECT_NEAR(*at->up.until, *e.upUntil, 1e-2);
        }
        ASSERT_TRUE(at->down.until);
        EXPECT_NEAR(*at->down.until, *e.downUntil, 1e-2);
    }
    // Forcing High in gives up Mid, the dearer of the two to lose.
    ASSERT_TRUE(explanation.sources[2].rate);
    EXPECT_NEAR(*explanation.sources[2].rate, 4e-4, 1e-10);
    ExpectRatesMatchReoptimizing(input, explanation);
}

// The request without the limits outside the conflict: in Maximize Tonnage when the requested tonnage
// is not one of them.
ModelInput OnlyLimits(ModelInput input, const std::vector<ExplainedLimit>& kept) {
    ModelInput only = input;
    bool tonnage = false;
    only.constraints.clear();
    for (OptimizationSource& s : only.sources) {
        s.lowerBound = 0.0;
        s.upperBound = s.quantity;
    }
    for (const ExplainedLimit& limit : kept) {
        switch (limit.kind) {
        case Kind::Element: {
            // The side left open lies beyond every source's value, which no blend passes.
            const auto e = static_cast<size_t>(limit.element);
            double low = 1e30, high = -1e30;
            for (const OptimizationSource& s : input.sources) {
                low = std::min(low, static_cast<double>(s.values[e]));
                high = std::max(high, static_cast<double>(s.values[e]));
            }
            ElementLimit was = LimitOn(input, limit.element);
            if (limit.bound == Bound::Max)
                was.min = low - 1.0;
            if (limit.bound == Bound::Min)
                was.max = high + 1.0;
            only.constraints.push_back(was);
            break;
        }
        case Kind::SourceMin:
        case Kind::SourceMax: {
            OptimizationSource& s = only.sources[static_cast<size_t>(limit.source)];
            const OptimizationSource& was = input.sources[static_cast<size_t>(limit.source)];
            if (limit.bound != Bound::Max)
                s.lowerBound = was.lowerBound;
            if (limit.bound != Bound::Min)
                s.upperBound = was.upperBound;
            break;
        }
        case Kind::Tonnage:
            tonnage = true;
            break;
        default:
            break;
        }
    }
    if (!tonnage) {
        only.request.mode = OptimizationMode::MaximizeTonnage;
        only.request.element.reset();
    }
    return only;
}

bool Optimizes(const ModelInput& input) {
    return RunOptimization(input).Succeeded();
}

TEST_F(ExplanationTest, ConflictsAreIrreducibleAndEveryRelaxationIsCertified) {
    std::mt19937 random(7);
    int conflicts = 0, relaxations = 0;
    for (int trial = 0; trial < 10; ++trial) {
        ModelInput input;
        input.sources = RandomBlasts(random, 5 + trial % 3);
        input.request.mode = trial % 2 ? OptimizationMode::Minimize : OptimizationMode::Target;
        input.request.element = SiO2;
        input.request.target = 15.0;
        // Too much tonnage for lime-rich blends, or a CaO window the blasts cannot reach together
        // with the LSF window, or a tonnage line above what the other limits allow.
        double total = 0.0;
        for (const OptimizationSource& s : input.sources)
            total += s.quantity;
        input.request.tonnage = trial % 3 == 0 ? total * 1.1 : total * 0.5;
        Constrain(input, CaO, trial % 3 == 1 ? 49.0 : 38.0, trial % 3 == 1 ? 52.0 : 48.0);
        Constrain(input, LSF, 0.80, trial % 3 == 2 ? 0.82 : 1.2);
        if (trial % 4 == 3)
            input.sources[0].lowerBound = input.sources[0].quantity * 0.9;
        OptimizationResult result;
        const Explanation explanation = ExplainInput(input, result);
        if (result.Succeeded())
            continue;
        ASSERT_EQ(result.message->id, msg::Infeasible);
        SCOPED_TRACE("trial " + std::to_string(trial));
        ASSERT_TRUE(explanation.infeasible);
        ASSERT_FALSE(explanation.conflict.empty());
        ++conflicts;
        EXPECT_FALSE(Optimizes(OnlyLimits(input, explanation.conflict)));
        for (size_t i = 0; i < explanation.conflict.size(); ++i) {
            std::vector<ExplainedLimit> rest = explanation.conflict;
            rest.erase(rest.begin() + static_cast<long>(i));
            EXPECT_TRUE(Optimizes(OnlyLimits(input, rest))) << "member " << i << " is not needed";
        }
        for (const ExplainedRelaxation& r : explanation.relaxations) {
            const double scale = Scale(r.limit);
            const double direction = r.to > r.from ? 1.0 : -1.0;
            EXPECT_TRUE(Optimizes(Moved(input, r.limit, r.to))) << "not feasible at " << r.to;
            EXPECT_FALSE(Optimizes(Moved(input, r.limit, r.to - direction * 1e-4 * scale)))
                << "feasible short of " << r.to;
            ++relaxations;
        }
        if (!explanation.combined.empty()) {
            ModelInput relaxed = input;
            for (const ExplainedRelaxation& r : explanation.combined)
                relaxed = Moved(relaxed, r.limit, r.to);
            EXPECT_TRUE(Optimizes(relaxed));
        }
    }
    EXPECT_GE(conflicts, 4);
    EXPECT_GE(relaxations, 4);
}

// A tonnage is feasible only between nothing and what the sources hold: its relaxation is found however
// far the request lies beyond that window.
TEST_F(ExplanationTest, TonnageRelaxationReachesWhatTheSourcesHold) {
    std::mt19937 random(3);
    const std::vector<OptimizationSource> blasts = RandomBlasts(random, 4);
    double total = 0.0;
    for (const OptimizationSource& s : blasts)
        total += s.quantity;
    for (const double times : {1.1, 5.0, 40.0}) {
        SCOPED_TRACE("tonnage " + std::to_string(times) + " times what the blasts hold");
        ModelInput input;
        input.sources = blasts;
        input.request.mode = OptimizationMode::Minimize;
        input.request.element = SiO2;
        input.request.tonnage = times * total;
        OptimizationResult result;
        const Explanation explanation = ExplainInput(input, result);
        ASSERT_TRUE(explanation.infeasible);
        const auto tonnage =
            std::find_if(explanation.relaxations.begin(), explanation.relaxations.end(),
                         [](const ExplainedRelaxation& r) { return r.limit.kind == Kind::Tonnage; });
        ASSERT_NE(tonnage, explanation.relaxations.end());
        EXPECT_NEAR(tonnage->to, total, 1e-6 * total);
        EXPECT_TRUE(Optimizes(Moved(input, tonnage->limit, tonnage->to)));
        EXPECT_FALSE(Optimizes(Moved(input, tonnage->limit, tonnage->to + 1e-4 * total)));
    }
}

TEST_F(ExplanationTest, BlendSigmaMatchesAMonteCarloOfTheBlastGrades) {
    std::mt19937 random(11);
    std::vector<OptimizationSource> sources = RandomBlasts(random, 5);
    std::vector<MeasuredSigmas> sigmas(sources.size());
    std::uniform_real_distribution<double> sigma(0.05, 0.4);
    for (MeasuredSigmas& s : sigmas)
        for (double& v : s)
            v = sigma(random);
    const std::vector<double> tonnes = {3000, 0, 1500, 2500, 800};
    const ElementLimits constraints = {ElementLimit{SiO2, 12.0, 17.0, "SiO2"}};
    const std::vector<ElementConfidence> confidence = BlendConfidence(sources, sigmas, tonnes, constraints);

    // Draw each blast's grades independently and blend them as the optimizer does.
    constexpr int kDraws = 10000;
    const int checked[] = {SiO2, Al2O3, Fe2O3, CaO, MS, LSF};
    std::map<int, std::pair<double, double>> moments;
    int insideSiO2 = 0;
    for (int draw = 0; draw < kDraws; ++draw) {
        std::vector<OptimizationSource> drawn = sources;
        for (size_t j = 0; j < drawn.size(); ++j) {
            for (int e = 0; e < kMeasuredElementCount; ++e) {
                std::normal_distribution<double> grade(drawn[j].values[static_cast<size_t>(e)],
                                                       sigmas[j][static_cast<size_t>(e)]);
                drawn[j].values[static_cast<size_t>(e)] = static_cast<float>(grade(random));
            }
        }
        const Blend blend = BlendOfTaken(drawn, tonnes);
        for (int e : checked) {
            const double v = blend.values[static_cast<size_t>(e)];
            moments[e].first += v;
            moments[e].second += v * v;
        }
        const double si = blend.values[SiO2];
        insideSiO2 += si >= 12.0 && si <= 17.0 ? 1 : 0;
    }
    for (int e : checked) {
        const double mean = moments[e].first / kDraws;
        const double sd = std::sqrt(moments[e].second / kDraws - mean * mean);
        const auto found = std::find_if(confidence.begin(), confidence.end(),
                                        [e](const ElementConfidence& c) { return c.element == e; });
        ASSERT_NE(found, confidence.end());
        EXPECT_NEAR(found->sigma, sd, 0.02 * sd) << ElementLabel(e);
    }
    const auto silica = std::find_if(confidence.begin(), confidence.end(),
                                     [](const ElementConfidence& c) { return c.element == SiO2; });
    ASSERT_TRUE(silica->within);
    EXPECT_NEAR(*silica->within, static_cast<double>(insideSiO2) / kDraws, 0.02);
}

TEST_F(ExplanationTest, StockpileLimitsOnWhatIsLeftAreRangedLikeTheProduct) {
    // Three stockpiles and an additive; the product's SiO2 minimized with limits on the product's CaO
    // and on the SiO2 and CaO left in the stockpiles.
    ModelInput input;
    input.sources = {Blast("S1", 6000, 11, 3.5, 2, 47), Blast("S2", 5000, 16, 4, 2.5, 43),
                     Blast("S3", 7000, 21, 5, 3, 38), Blast("Sand", kAdditiveTonnes, 90, 3, 1, 1)};
    input.sources[3].upperBound = kAdditiveTonnes;
    input.request.mode = OptimizationMode::Minimize;
    input.request.element = SiO2;
    input.request.tonnage = 8000;
    Constrain(input, CaO, 40.0, 46.0);
    const ElementLimits left = {ElementLimit{SiO2, 14.0, 19.0, "SiO2"}, ElementLimit{CaO, 38.0, 44.0, "CaO"}};
    auto run = [](const ModelInput& request, const ElementLimits& leftLimits) {
        return RunOptimization(request, {}, StockpileModelRules(leftLimits, 3));
    };
    OptimizationResult result = run(input, left);
    ASSERT_TRUE(result.Succeeded());
    const Explanation explanation = Explain(OutcomeOf(result, "", &input, true));
    ASSERT_TRUE(explanation.optimal);
    int leftBinding = 0;
    for (const ExplainedLimit& limit : explanation.limits)
        leftBinding += limit.kind == Kind::LeftElement && limit.binding ? 1 : 0;
    EXPECT_GT(leftBinding, 0) << "the fixture should hold the blend by what is left";
    ExpectRatesMatchReoptimizing(explanation,
                                 [&](const ExplainedLimit& limit, double value) -> std::optional<double> {
                                     ModelInput moved = input;
                                     ElementLimits movedLeft = left;
                                     if (limit.kind == Kind::LeftElement) {
                                         for (ElementLimit& l : movedLeft)
                                             if (l.element == limit.element)
                                                 (limit.bound == Bound::Max ? l.max : l.min) = value;
                                     } else {
                                         moved = Moved(input, limit, value);
                                     }
                                     const OptimizationResult again = run(moved, movedLeft);
                                     if (!again.Succeeded())
                                         return std::nullopt;
                                     return again.blend.values[SiO2];
                                 });
}

TEST_F(ExplanationTest, CoalTonnageIsRangedOnTheCoalList) {
    // Maximize Tonnage of three coals under a ceiling on the mix's ash (coal list position 1).
    ModelInput input;
    const double ash[] = {8.0, 14.0, 30.0};
    for (int j = 0; j < 3; ++j) {
        OptimizationSource coal =
            BoundedSource("C" + std::to_string(j + 1), 3000.0, Composition{}, 0.0, 3000.0);
        coal.listValues.assign(static_cast<size_t>(kCoalElementCount), 0.0f);
        coal.listValues[0] = 6500.0f;
        coal.listValues[1] = static_cast<float>(ash[j]);
        input.sources.push_back(coal);
    }
    input.request.mode = OptimizationMode::MaximizeTonnage;
    input.constraints.push_back(ElementLimit{1, 0.0, 15.0, "Ash"});
    const CoalModelRules rules;
    OptimizationResult result = RunOptimization(input, {}, rules);
    ASSERT_TRUE(result.Succeeded());
    const Explanation explanation = Explain(OutcomeOf(result, "", &input, true));
    ASSERT_TRUE(explanation.optimal);
    // All of C1 and C2 and of C3 what keeps the ash at 15: 3000 (15-8) + 3000 (15-14) = x (30-15).
    EXPECT_NEAR(explanation.figure, 6000.0 + 24000.0 / 15.0, 1e-3);
    ExpectRatesMatchReoptimizing(
        explanation, [&](const ExplainedLimit& limit, double value) -> std::optional<double> {
            const OptimizationResult again = RunOptimization(Moved(input, limit, value), {}, rules);
            if (!again.Succeeded())
                return std::nullopt;
            return again.total;
        });
}

// A raw meal or a coal of the clinker fixture: the oxides that the clinker rows read, and a loss on
// burning.
SOURCE ClinkerSource(std::mt19937& random, int j, bool coal) {
    std::uniform_real_distribution<double> siO2(11.0, 17.0), al2O3(2.5, 5.0), fe2O3(1.5, 3.5),
        caO(40.0, 47.0), loi(32.0, 37.0), quantity(1500.0, 4000.0), volatile_(0.1, 0.6);
    SOURCE s;
    s.Name = (coal ? "K" : "R") + std::to_string(j + 1);
    s.kind = coal ? SOURCE::Coal : SOURCE::Crude;
    s.Quantity = std::round(quantity(random));
    s.maxTonnage = s.Quantity;
    s.Values[SiO2] = static_cast<float>(coal ? 50.0 : siO2(random));
    s.Values[Al2O3] = static_cast<float>(coal ? 25.0 : al2O3(random));
    s.Values[Fe2O3] = static_cast<float>(coal ? 8.0 : fe2O3(random));
    s.Values[CaO] = static_cast<float>(coal ? 5.0 : caO(random));
    s.Values[LOI] = static_cast<float>(coal ? 0.0 : loi(random));
    for (int e : {SO3, K2O, Na2O})
        s.Values[static_cast<size_t>(e)] = static_cast<float>(volatile_(random));
    if (coal) {
        s.Values[CostFactor] = 7.0f;
        s.Ash = 14.0f;
        s.BTU = 6500.0f;
    }
    ComputeDerivedElements(s.Values, 0.0);
    return s;
}

// A clinker request as the dialog makes it: the stored parameters and the sources read for its columns.
struct ClinkerRequest {
    CClinkerOptParameters parameters;
    std::vector<SOURCE> sources;
    ClinkerProcessParameters process;

    ClinkerRequest() {
        process.ashRecovery = 100.0f;
        process.energyFactor = 750.0f;
        process.so3Kept = 60.0f; // the coal loses volatiles the tonnage row does not count
    }
    void Constrain(int e, double min, double max) {
        parameters.set[static_cast<size_t>(e)] = 1;
        parameters.min[static_cast<size_t>(e)] = min;
        parameters.max[static_cast<size_t>(e)] = max;
        parameters.label[static_cast<size_t>(e)] = std::string(ElementLabel(e));
    }
    ClinkerOptimizationRun Run() const {
        return OptimizeClinkerSources(RequestOf(parameters), process, sources, sources.size(), {});
    }
    // The figure as the clinker's report gives it; nullopt without an optimum.
    std::optional<double> Reported() const {
        const ClinkerOptimizationRun run = Run();
        if (!run.Succeeded())
            return std::nullopt;
        const double value = run.save.clinker[static_cast<size_t>(*StoredElementOf(parameters))];
        return parameters.mode == 0 ? std::abs(value - parameters.target) : value;
    }
    // The request with one limit at another value, as the planner would enter it: a constraint slot, a
    // stockpile's tonnage line as the source's bounds, the clinker tonnes.
    ClinkerRequest Moved(const ExplainedLimit& limit, double value) const {
        ClinkerRequest moved = *this;
        const auto e = static_cast<size_t>(limit.element);
        switch (limit.kind) {
        case Kind::Element:
            if (limit.bound != Bound::Min)
                moved.parameters.max[e] = value;
            if (limit.bound != Bound::Max)
                moved.parameters.min[e] = value;
            break;
        case Kind::SourceMin:
        case Kind::SourceMax: {
            SOURCE& s = moved.sources[static_cast<size_t>(limit.source)];
            if (limit.bound != Bound::Min)
                s.maxTonnage = value;
            if (limit.bound != Bound::Max)
                s.minTonnage = value;
            break;
        }
        case Kind::Tonnage:
            moved.parameters.tonnage = value;
            break;
        default:
            ADD_FAILURE() << "no such limit in a clinker request";
        }
        return moved;
    }
};

// Rates of clinker requests against their own optimizer: each limit moved by a step inside its range
// on both sides, optimized again as the dialog does, the clinker's value read off its report. With
// coal, the energy row follows the requested tonnage.
TEST_F(ExplanationTest, ClinkerRatesMatchReoptimizingTheClinker) {
    std::mt19937 random(2024);
    struct Trial {
        int mode;
        const char* element;
        double target;
        bool coal;
    } trials[] = {
        {-1, "SiO2", 0, false}, {1, "CaO", 0, false}, {0, "LSF", 0.94, false}, {-1, "MS", 0, false},
        {-1, "SiO2", 0, true},  {1, "CaO", 0, true},  {0, "SiO2", 21.5, true}, {1, "Fe2O3", 0, false},
    };
    int optimal = 0, withCoal = 0;
    for (size_t t = 0; t < std::size(trials); ++t) {
        const Trial& trial = trials[t];
        SCOPED_TRACE("clinker trial " + std::to_string(t));
        ClinkerRequest request;
        for (int j = 0; j < 5; ++j)
            request.sources.push_back(ClinkerSource(random, j, false));
        if (trial.coal)
            request.sources.push_back(ClinkerSource(random, 0, true));
        if (t % 3 == 1)
            request.sources[1].minTonnage = 300.0; // a tonnage line
        if (t % 3 == 2)
            request.sources[0].maxTonnage = 600.0;
        request.parameters.mode = trial.mode;
        request.parameters.element = trial.element;
        request.parameters.target = trial.target;
        request.parameters.tonnage = 1500.0 + 250.0 * static_cast<double>(t);
        if (std::string(trial.element) != "LSF")
            request.Constrain(LSF, 0.88, 0.99);
        if (std::string(trial.element) != "MS")
            request.Constrain(MS, 2.1, 2.9);
        const ClinkerOptimizationRun run = request.Run();
        if (!run.Succeeded())
            continue;
        ++optimal;
        withCoal += trial.coal ? 1 : 0;
        const Explanation explanation = Explain(run.Outcome());
        ASSERT_TRUE(explanation.optimal);
        EXPECT_NEAR(explanation.figure, *request.Reported(), 1e-6 * std::max(1.0, explanation.figure));
        ExpectRatesMatchReoptimizing(
            explanation,
            [&request](const ExplainedLimit& limit, double value) {
                return request.Moved(limit, value).Reported();
            },
            1e-7);
    }
    EXPECT_GE(optimal, 6);
    EXPECT_GE(withCoal, 2);
}

// The relaxations of an infeasible clinker request with coal, certified on the clinker optimizer: each
// makes the request optimize, a little short of it the request stays infeasible.
TEST_F(ExplanationTest, ClinkerRelaxationsAreCertifiedOnTheClinker) {
    std::mt19937 random(5);
    ClinkerRequest request;
    for (int j = 0; j < 4; ++j)
        request.sources.push_back(ClinkerSource(random, j, false));
    request.sources.push_back(ClinkerSource(random, 0, true));
    // The line asks more of R1 than the clinker tonnes take.
    request.sources[0].minTonnage = 1200.0;
    request.parameters.mode = -1;
    request.parameters.element = "SiO2";
    request.parameters.tonnage = 500.0;
    request.Constrain(LSF, 0.88, 0.99);
    const ClinkerOptimizationRun run = request.Run();
    ASSERT_FALSE(run.Succeeded());
    const Explanation explanation = Explain(run.Outcome());
    ASSERT_TRUE(explanation.infeasible);
    bool tonnage = false;
    for (const ExplainedRelaxation& r : explanation.relaxations) {
        SCOPED_TRACE("relaxed kind " + std::to_string(static_cast<int>(r.limit.kind)) + " to " +
                     std::to_string(r.to));
        const double direction = r.to > r.from ? 1.0 : -1.0;
        EXPECT_TRUE(request.Moved(r.limit, r.to).Reported());
        EXPECT_FALSE(request.Moved(r.limit, r.to - direction * 1e-4 * std::abs(r.to)).Reported());
        tonnage = tonnage || r.limit.kind == Kind::Tonnage;
    }
    EXPECT_TRUE(tonnage);
}

// A kiln fed from three piles and two additives, which give as much as the kiln needs, with coal.
ClinkerRequest PilesAndAdditives(double clinker, double pileMin, double pileMax) {
    auto source = [](const char* name, char kind, double quantity, float siO2, float al2O3, float fe2O3,
                     float caO, float loi, float cost) {
        SOURCE s;
        s.Name = name;
        s.kind = kind;
        s.Quantity = quantity;
        s.maxTonnage = quantity;
        const std::pair<int, float> values[] = {{SiO2, siO2}, {Al2O3, al2O3},     {Fe2O3, fe2O3}, {CaO, caO},
                                                {LOI, loi},   {CostFactor, cost}, {MgO, 1.2f},    {SO3, 0.3f},
                                                {K2O, 0.3f},  {Na2O, 0.3f}};
        for (const auto& [e, v] : values)
            s.Values[static_cast<size_t>(e)] = v;
        if (kind == SOURCE::Coal) {
            s.Ash = 9.5f;
            s.BTU = 7150.0f;
        }
        ComputeDerivedElements(s.Values, 0.0);
        return s;
    };
    ClinkerRequest request;
    request.sources = {
        source("Sand", SOURCE::Additive, kAdditiveQuantity, 92.1f, 3.1f, 0.9f, 0.7f, 1.1f, 3),
        source("Iron ore", SOURCE::Additive, kAdditiveQuantity, 8.6f, 3.9f, 72.4f, 1.4f, 6.8f, 5),
        source("P1", SOURCE::Stockpile, 101330, 2.82f, 0.83f, 0.42f, 52.42f, 42.1f, 1.0f),
        source("P2", SOURCE::Stockpile, 116220, 15.4f, 4.34f, 2.15f, 40.11f, 34.6f, 1.1f),
        source("P3", SOURCE::Stockpile, 82380, 9.0f, 2.63f, 1.25f, 46.39f, 38.0f, 1.2f),
        source("Coal", SOURCE::Coal, 4200, 52.4f, 27, 7, 4.6f, 0, 7)};
    request.sources[4].minTonnage = pileMin; // a tonnage line on P3
    request.sources[4].maxTonnage = pileMax;
    request.parameters.mode = -1;
    request.parameters.element = "CostFactor";
    request.parameters.tonnage = clinker;
    request.Constrain(LSF, 0.92, 0.98);
    request.Constrain(MS, 2.2, 2.8);
    return request;
}

bool OnAdditive(const ExplainedLimit& limit) {
    return (limit.kind == Kind::SourceMin || limit.kind == Kind::SourceMax) && limit.source < 2;
}

// An additive's tonnes are the model's stand-in for no limit: never a limit of the explanation. And a
// tonnage that the solver leaves at its rounding of nothing is nothing.
TEST_F(ExplanationTest, AdditivesAreNoLimitAndTonnesAtTheirEndReadAsIt) {
    const ClinkerRequest request = PilesAndAdditives(1000.0, 0.0, 5000.0);
    const ClinkerOptimizationRun run = request.Run();
    ASSERT_TRUE(run.Succeeded());
    const Explanation explanation = Explain(run.Outcome());
    ASSERT_TRUE(explanation.optimal);
    EXPECT_TRUE(std::none_of(explanation.limits.begin(), explanation.limits.end(), OnAdditive));
    const auto tonnage =
        std::find_if(explanation.limits.begin(), explanation.limits.end(),
                     [](const ExplainedLimit& limit) { return limit.kind == Kind::Tonnage; });
    ASSERT_NE(tonnage, explanation.limits.end());
    // The cost per tonne of clinker does not depend on the tonnes: the same blend holds down to none.
    ASSERT_TRUE(tonnage->down.until);
    EXPECT_EQ(*tonnage->down.until, 0.0);
    // A pile's maximum that no blend reaches holds its rate down to the tonnes taken, or to nothing.
    for (const ExplainedLimit& limit : explanation.limits)
        if (limit.kind == Kind::SourceMax && limit.down.until) {
            EXPECT_GE(*limit.down.until, 0.0) << "source " << limit.source;
        }
}

// A line asks more of a pile than the clinker takes: the conflict holds the line and the clinker
// tonnes (the piles hold far more than the line's maximum, which is no part of it), and the combined
// relaxation lists only limits that change, feasible as listed.
TEST_F(ExplanationTest, CombinedRelaxationListsOnlyChangesAndHoldsAsListed) {
    for (const double pileMin : {800.0, 1200.0}) {
        SCOPED_TRACE("P3 at least " + std::to_string(pileMin) + " t");
        const ClinkerRequest request = PilesAndAdditives(500.0, pileMin, 5000.0);
        const ClinkerOptimizationRun run = request.Run();
        ASSERT_FALSE(run.Succeeded());
        const Explanation explanation = Explain(run.Outcome());
        ASSERT_TRUE(explanation.infeasible);
        auto has = [&](Kind kind) {
            return std::any_of(explanation.conflict.begin(), explanation.conflict.end(),
                               [kind](const ExplainedLimit& limit) { return limit.kind == kind; });
        };
        EXPECT_TRUE(has(Kind::SourceMin));
        EXPECT_TRUE(has(Kind::Tonnage));
        EXPECT_TRUE(std::none_of(explanation.conflict.begin(), explanation.conflict.end(), OnAdditive));
        for (const ExplainedRelaxation& r : explanation.relaxations) {
            const double direction = r.to > r.from ? 1.0 : -1.0;
            EXPECT_TRUE(request.Moved(r.limit, r.to).Reported()) << r.to;
            EXPECT_FALSE(request.Moved(r.limit, r.to - direction * 1e-4 * std::abs(r.to)).Reported()) << r.to;
        }
        ASSERT_FALSE(explanation.combined.empty());
        ClinkerRequest relaxed = request;
        for (const ExplainedRelaxation& r : explanation.combined) {
            char from[32], to[32];
            std::snprintf(from, sizeof from, "%.6g", r.from);
            std::snprintf(to, sizeof to, "%.6g", r.to);
            EXPECT_STRNE(from, to) << "a change of nothing is listed";
            relaxed = relaxed.Moved(r.limit, r.to);
        }
        EXPECT_TRUE(relaxed.Reported());
    }
}

// An element held at one value that the blasts reach only on a window further off than the first
// steps of a bracket by doubling and narrower than the next: its relaxation is that window's near end.
TEST_F(ExplanationTest, AnElementHeldAtOneValueIsRelaxedToTheWindowItCanReach) {
    struct Case {
        double value, low, high; // the CaO held, and the two blasts' CaO
        double expected;
    } cases[] = {{40.0, 41.5, 42.3, 41.5}, {44.0, 41.5, 42.3, 42.3}, {41.0, 41.3, 41.35, 41.3}};
    for (const Case& c : cases) {
        SCOPED_TRACE("CaO held at " + std::to_string(c.value));
        ModelInput input;
        input.sources = {Blast("Low", 10000, 14, 4, 2, c.low), Blast("High", 10000, 13, 4, 2, c.high)};
        input.request.mode = OptimizationMode::Minimize;
        input.request.element = SiO2;
        input.request.tonnage = 5000;
        Constrain(input, CaO, c.value, c.value);
        OptimizationResult result;
        const Explanation explanation = ExplainInput(input, result);
        ASSERT_TRUE(explanation.infeasible);
        ASSERT_EQ(explanation.relaxations.size(), 1u);
        const ExplainedRelaxation& r = explanation.relaxations.front();
        EXPECT_EQ(r.limit.bound, Bound::Equal);
        // The blasts' grades are held in single precision.
        EXPECT_NEAR(r.to, c.expected, 1e-5);
        const double direction = r.to > r.from ? 1.0 : -1.0;
        EXPECT_TRUE(Optimizes(Moved(input, r.limit, r.to)));
        EXPECT_FALSE(Optimizes(Moved(input, r.limit, r.to - direction * 1e-4)));
    }
}

TEST_F(ExplanationTest, NothingIsExplainedWhereNothingWasSolved) {
    ModelInput input;
    input.sources = {Blast("Only", 1000, 10, 4, 2, 44)};
    input.request.mode = OptimizationMode::Minimize;
    input.request.element = SiO2;
    input.request.tonnage = 500;
    const OptimizationResult result = RunOptimization(input);
    ASSERT_FALSE(result.Succeeded());
    const Explanation explanation = Explain(OutcomeOf(result, "", &input, false));
    EXPECT_FALSE(explanation.optimal);
    EXPECT_FALSE(explanation.infeasible);
    EXPECT_TRUE(explanation.limits.empty());
}

} // namespace
} // namespace kalvera
