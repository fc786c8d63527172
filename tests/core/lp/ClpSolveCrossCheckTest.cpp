// ClpSolve against GLPK on random programs of the blend shape: same outcome, same optimum, and a
// solution that keeps every row.

#include "lp/BlendProblems.h"
#include "lp/ClpSolve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <string>

namespace kalvera {
namespace {

using blendlp::Kind;
using blendlp::Mode;
using blendlp::Program;

// Phase 1 accepts up to 0.03 of artificials as feasible, and such residuals stay in the rows.
constexpr double kRowResidual = 0.031;
// theta and the objective are single precision.
constexpr double kRelativeObjective = 1e-4;

// The largest violation of any row (or of x >= 0) by x, beyond the allowance for rounding.
double WorstRowExcess(const Program& p, const std::vector<double>& x) {
    // A single-precision step leaves errors of the order of float epsilon times the largest value.
    double largest = 1.0;
    for (double v : x)
        largest = std::max(largest, std::fabs(v));
    const double rounding = 1e-6 * largest;
    double worst = 0.0;
    for (int i = 0; i < p.m(); ++i) {
        double lhs = 0.0, magnitude = 0.0;
        for (int j = 0; j < p.n; ++j) {
            lhs += p.At(i, j) * x[j];
            magnitude += std::fabs(p.At(i, j)) * rounding;
        }
        double violation = p.type[i] == ClpSolve::LessEqual ? lhs - p.rhs[i]
                           : p.type[i] == ClpSolve::Equal   ? std::fabs(lhs - p.rhs[i])
                                                            : p.rhs[i] - lhs;
        // Residual artificials weigh 1 in their row; rounding scales with the coefficients.
        violation -= kRowResidual + magnitude;
        worst = std::max(worst, violation);
    }
    for (double v : x)
        worst = std::max(worst, -v - rounding);
    return worst;
}

struct Tally {
    int programs = 0;
    int agreed = 0;
    int withinResidual = 0; // optimal here, infeasible by less than the phase-1 residual for GLPK
    std::map<int, int> byOutcome;
    std::map<std::string, int> byKind;
    double worstRelativeObjective = 0.0;
    std::vector<std::string> failures;
    std::map<std::string, int> byFailure;
};

void CheckOne(const Program& p, const std::string& label, Tally& tally) {
    ++tally.programs;
    ClpSolve lp;
    ASSERT_TRUE(blendlp::LoadClpSolve(lp, p));
    const int outcome = lp.Solve();
    const blendlp::PeerResult peer = blendlp::SolveWithGlpk(p);
    ASSERT_NE(peer.outcome, -1) << "GLPK failed on " << label;
    std::ostringstream why;
    std::vector<double> x(p.n, 0.0);
    for (int j = 0; j < p.n; ++j)
        lp.GetValue(j + 1, x[j]);
    if (outcome == ClpSolve::Optimal && peer.outcome == ClpSolve::Infeasible) {
        // Phase 1 takes a residual up to 0.03 as feasible; GLPK's tolerance is far tighter. Such a
        // program must be infeasible by no more than that: the solution keeps every row within it.
        const double excess = WorstRowExcess(p, x);
        if (excess > 0)
            why << "outcome 1, GLPK 3, and a row is violated by " << excess << " beyond the residual";
        else
            ++tally.withinResidual;
    } else if (outcome != peer.outcome) {
        why << "outcome " << outcome << ", GLPK " << peer.outcome;
    } else if (outcome == ClpSolve::Optimal) {
        double scale = std::fabs(peer.objective);
        for (int j = 0; j < p.n; ++j)
            scale = std::max(scale, std::fabs(p.objective[j] * peer.x[j]));
        // The optimum of a target program is often 0; measure against its largest term then.
        const double relative = std::fabs(lp.GetObjectiveValue() - peer.objective) / std::max(scale, 1e-9);
        tally.worstRelativeObjective = std::max(tally.worstRelativeObjective, relative);
        const double excess = WorstRowExcess(p, x);
        if (relative > kRelativeObjective)
            why << "objective " << lp.GetObjectiveValue() << ", GLPK " << peer.objective;
        else if (excess > 0)
            why << "a row is violated by " << excess << " beyond the allowance";
    }
    if (why.str().empty()) {
        ++tally.agreed;
        ++tally.byOutcome[outcome];
    } else {
        ++tally.byFailure[why.str().substr(0, 9)];
        if (tally.failures.size() < 10)
            tally.failures.push_back(label + ": " + why.str());
    }
}

// The random blend requests of the cross-check, in order, from one fixed seed: request r is the same
// program pair in every run.
template <typename Visit> void ForEachRequest(int count, Visit visit) {
    std::mt19937 rng(20261218);
    std::uniform_int_distribution<int> sources(2, 40), elements(0, 22), modes(0, 3);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int request = 0; request < count; ++request) {
        const int n = sources(rng);
        const int k = elements(rng);
        const Mode mode = static_cast<Mode>(modes(rng));
        const double pick = unit(rng);
        const Kind kind = pick < 0.55 ? Kind::Random : pick < 0.7 ? Kind::Infeasible : Kind::Degenerate;
        const std::vector<Program> programs = blendlp::MakeBlendPrograms(rng, n, k, mode, kind);
        std::ostringstream label;
        label << "request " << request << " (" << blendlp::ModeName(mode) << ", " << blendlp::KindName(kind)
              << ", n=" << n << ", k=" << k << ")";
        visit(request, label.str(), kind, programs);
    }
}

TEST(ClpSolveCrossCheck, AgreesWithGlpkOnRandomBlendPrograms) {
    Tally tally;
    ForEachRequest(1500, [&](int, const std::string& label, Kind kind, const std::vector<Program>& programs) {
        for (std::size_t i = 0; i < programs.size(); ++i) {
            CheckOne(programs[i], label + " P" + std::to_string(i + 1), tally);
            ++tally.byKind[blendlp::KindName(kind)];
        }
    });
    std::cout << "[ cross-check ] " << tally.agreed << " of " << tally.programs
              << " programs agree with GLPK (" << tally.byOutcome[ClpSolve::Optimal] << " optimal, of which "
              << tally.withinResidual << " infeasible for GLPK by less than the residual, "
              << tally.byOutcome[ClpSolve::Infeasible] << " infeasible, "
              << tally.byOutcome[ClpSolve::Unbounded] << " unbounded; " << tally.byKind["random"]
              << " random, " << tally.byKind["infeasible"] << " infeasible-built, "
              << tally.byKind["degenerate"] << " degenerate); worst relative objective difference "
              << tally.worstRelativeObjective << "\n";
    RecordProperty("programs", tally.programs);
    RecordProperty("agreed", tally.agreed);
    for (const auto& [what, count] : tally.byFailure)
        std::cout << "[ cross-check ] " << count << " disagreements: " << what << "\n";
    for (const std::string& failure : tally.failures)
        ADD_FAILURE() << failure;
    EXPECT_EQ(tally.agreed, tally.programs);
    // The generator must exercise both main outcomes in quantity.
    EXPECT_GT(tally.byOutcome[ClpSolve::Optimal], 500);
    EXPECT_GT(tally.byOutcome[ClpSolve::Infeasible], 200);
}

// A feasible Target program whose phase 1 runs long enough for a w advanced step by step
// in single precision to drift past the residual threshold; the residual read from the basic values
// is 0, so the program is optimal as GLPK finds it.
TEST(ClpSolveCrossCheck, DriftOfALongPhaseOneDoesNotMakeAFeasibleProgramInfeasible) {
    Tally tally;
    ForEachRequest(7757,
                   [&](int request, const std::string& label, Kind, const std::vector<Program>& programs) {
                       if (request != 7756)
                           return;
                       ASSERT_EQ(programs.size(), 2u);
                       ClpSolve lp;
                       ASSERT_TRUE(blendlp::LoadClpSolve(lp, programs[1]));
                       EXPECT_EQ(lp.Solve(), ClpSolve::Optimal) << label;
                       EXPECT_EQ(blendlp::SolveWithGlpk(programs[1]).outcome, ClpSolve::Optimal) << label;
                       CheckOne(programs[1], label + " P2", tally);
                   });
    EXPECT_EQ(tally.agreed, tally.programs);
    EXPECT_EQ(tally.programs, 1);
}

// A form of the basis against the dense reference. The sparse inverse rounds as the dense one does and
// must take the same pivots with the same values; the kernel rounds otherwise, and the other first basis
// and the bounded-variable simplex take other pivots: they must reach the same outcome and, where
// optimal, the same optimum within 1e-6 relative with a feasible solution.
struct Equivalence {
    explicit Equivalence(ClpSolve::InverseForm f, ClpSolve::StartRule s = ClpSolve::StartRule::AllLogical,
                         ClpSolve::BoundRule b = ClpSolve::BoundRule::Rows)
        : form(f), start(s), bounds(b) {}
    ClpSolve::InverseForm form;
    ClpSolve::StartRule start;
    ClpSolve::BoundRule bounds;
    int programs = 0;
    int samePivots = 0;
    std::vector<std::string> failures;
};

// What the dense form from the reference's first basis gives for a program: solved once, compared with
// every other form.
struct Reference {
    int outcome = 0;
    double held = 0.0;
    std::vector<double> x;
    std::vector<bool> basic;
    std::uint64_t trace = 0;
    int pivots = 0;
};

Reference SolveReference(const Program& p) {
    ClpSolve dense(ClpSolve::InverseForm::Dense, ClpSolve::StartRule::AllLogical, ClpSolve::BoundRule::Rows);
    Reference r;
    if (!blendlp::LoadClpSolve(dense, p)) {
        ADD_FAILURE() << "the reference could not load the program";
        return r;
    }
    r.outcome = dense.Solve();
    r.held = dense.GetObjectiveValue();
    r.x.assign(p.n, 0.0);
    r.basic.assign(p.n, false);
    for (int j = 0; j < p.n; ++j)
        r.basic[j] = dense.GetValue(j + 1, r.x[j]);
    r.trace = dense.PivotTrace();
    r.pivots = dense.PivotCount();
    return r;
}

void CompareForms(const Program& p, const Reference& dense, const std::string& label, Equivalence& tally) {
    ++tally.programs;
    ClpSolve lp(tally.form, tally.start, tally.bounds);
    ASSERT_TRUE(blendlp::LoadClpSolve(lp, p));
    const int outcome = lp.Solve();
    const int reference = dense.outcome;
    const std::vector<double>& xReference = dense.x;
    std::vector<double> x(p.n, 0.0);
    bool sameValues = lp.GetObjectiveValue() == dense.held;
    for (int j = 0; j < p.n; ++j) {
        const bool basic = lp.GetValue(j + 1, x[j]);
        sameValues = sameValues && basic == dense.basic[j] && x[j] == xReference[j];
    }
    const bool samePivots = lp.PivotTrace() == dense.trace && lp.PivotCount() == dense.pivots;
    std::ostringstream why;
    if (outcome != reference) {
        why << "outcome " << outcome << ", dense " << reference;
    } else if (samePivots && sameValues) {
        ++tally.samePivots;
    } else if (tally.form == ClpSolve::InverseForm::Sparse &&
               tally.start == ClpSolve::StartRule::AllLogical && tally.bounds == ClpSolve::BoundRule::Rows) {
        why << (samePivots ? "same pivots but different values" : "other pivots");
    } else if (outcome == ClpSolve::Optimal) {
        // Relative to the size of the objective's terms: a Target's first program has the optimum 0,
        // which each form reaches up to the rounding of terms of thousands of tonnes.
        // The optimum is taken from the solutions in double: the objective the solver holds is advanced
        // in single precision pivot by pivot, and other pivots round it otherwise (by up to some 1e-6 of
        // it over hundreds of pivots), which a looser check of it allows for.
        double a = 0.0, b = 0.0, terms = 0.0;
        for (int j = 0; j < p.n; ++j) {
            a += p.objective[j] * x[j];
            b += p.objective[j] * xReference[j];
            terms += std::fabs(p.objective[j] * xReference[j]);
        }
        const double scale = std::max({std::fabs(a), std::fabs(b), terms, 1e-9});
        const double held = lp.GetObjectiveValue(), heldReference = dense.held;
        if (std::fabs(a - b) > 1e-6 * scale)
            why << "objective " << a << ", dense " << b;
        else if (std::fabs(held - heldReference) > 1e-5 * scale)
            why << "held objective " << held << ", dense " << heldReference;
        else if (WorstRowExcess(p, x) > 0)
            why << "an infeasible solution";
    }
    if (!why.str().empty() && tally.failures.size() < 10)
        tally.failures.push_back(label + ": " + why.str());
}

void ExpectEquivalent(const Equivalence& tally) {
    std::cout << "[ equivalence ] " << tally.samePivots << " of " << tally.programs
              << " programs take the dense form's pivots with bit-identical values\n";
    for (const std::string& failure : tally.failures)
        ADD_FAILURE() << failure;
    EXPECT_TRUE(tally.failures.empty());
}

// Each other form from the reference's first basis, every form from the surplus start that large
// programs take, and every form under bounds from either first basis.
const std::vector<Equivalence> kOtherForms = [] {
    std::vector<Equivalence> forms = {
        Equivalence(ClpSolve::InverseForm::Sparse),
        Equivalence(ClpSolve::InverseForm::Kernel),
    };
    for (const ClpSolve::InverseForm form : ClpSolve::kBasisForms)
        forms.emplace_back(form, ClpSolve::StartRule::ZeroRowsOnSurplus);
    for (const ClpSolve::StartRule start :
         {ClpSolve::StartRule::AllLogical, ClpSolve::StartRule::ZeroRowsOnSurplus})
        for (const ClpSolve::InverseForm form : ClpSolve::kBasisForms)
            forms.emplace_back(form, start, ClpSolve::BoundRule::Bounds);
    return forms;
}();

std::string FormName(const Equivalence& e) {
    std::string form = e.form == ClpSolve::InverseForm::Sparse  ? "sparse"
                       : e.form == ClpSolve::InverseForm::Dense ? "dense"
                                                                : "kernel";
    if (e.start != ClpSolve::StartRule::AllLogical)
        form += ", surplus start";
    if (e.bounds == ClpSolve::BoundRule::Bounds)
        form += ", bounds";
    return form;
}

// Every other form against one solve of the reference per program.
struct FormTallies {
    std::vector<Equivalence> tallies;
    FormTallies() {
        for (const Equivalence& other : kOtherForms)
            tallies.emplace_back(other.form, other.start, other.bounds);
    }
    void Compare(const Program& p, const std::string& label) {
        const Reference dense = SolveReference(p);
        for (Equivalence& tally : tallies)
            CompareForms(p, dense, label, tally);
    }
    void Expect(int atLeast) const {
        for (const Equivalence& tally : tallies) {
            SCOPED_TRACE(FormName(tally));
            ExpectEquivalent(tally);
            EXPECT_GT(tally.programs, atLeast);
        }
    }
};

TEST(ClpSolveEquivalence, EachFormAgreesWithTheDenseFormOnTheCrossCheckCorpus) {
    FormTallies forms;
    ForEachRequest(1500, [&](int, const std::string& label, Kind, const std::vector<Program>& programs) {
        for (std::size_t i = 0; i < programs.size(); ++i)
            forms.Compare(programs[i], label + " P" + std::to_string(i + 1));
    });
    forms.Expect(1500); // Target requests have two programs
}

// Whole-quarry sizes, where the kernel of the basis is wide and phase 1 runs for hundreds of pivots.
TEST(ClpSolveEquivalence, EachFormAgreesWithTheDenseFormOnLargePrograms) {
    FormTallies forms;
    std::mt19937 rng(16);
    for (const int n : {120, 300})
        for (const int k : {4, 12, 22})
            for (const Mode mode : {Mode::Minimize, Mode::Target, Mode::MaximizeTonnage})
                for (const Kind kind : {Kind::Random, Kind::Degenerate}) {
                    const std::vector<Program> programs = blendlp::MakeBlendPrograms(rng, n, k, mode, kind);
                    for (std::size_t i = 0; i < programs.size(); ++i)
                        forms.Compare(programs[i], std::string(blendlp::ModeName(mode)) + " " +
                                                       blendlp::KindName(kind) + " n=" + std::to_string(n) +
                                                       " k=" + std::to_string(k) + " P" +
                                                       std::to_string(i + 1));
                }
    forms.Expect(0);
}

} // namespace
} // namespace kalvera
