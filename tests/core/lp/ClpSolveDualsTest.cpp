/*
 * Tests the duals, reduced costs, right-hand-side ranges and directions that ClpSolve answers
 * after an optimal solve. Hand-worked programs pin exact numbers, while generated blend programs
 * go through CheckProgram, which holds the answers against one another, against GLPK and against
 * fresh solves of slightly moved programs. A Program is indexed from 0 but ClpSolve and GLPK from
 * 1, so indices shift by one wherever the two meet. The generated tests gather counts in a Tally
 * and demand minimum numbers at the end, so that they cannot pass by having compared next to
 * nothing.
 */
#include "lp/BlendProblems.h"
#include "lp/ClpSolve.h"

#include <gtest/gtest.h>

#include <glpk.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace kalvera {
namespace {

using blendlp::Kind;
using blendlp::Mode;
using blendlp::Program;

constexpr int LE = ClpSolve::LessEqual;
constexpr int EQ = ClpSolve::Equal;
constexpr int GE = ClpSolve::GreaterEqual;
constexpr double kInf = std::numeric_limits<double>::infinity();

// Flattens the rows one after another into p.a, so each row needs exactly objective.size()
// entries, and rhs and type need one entry per row.
Program Make(int sense, const std::vector<std::vector<double>>& rows, const std::vector<double>& rhs,
             const std::vector<int>& type, const std::vector<double>& objective) {
    Program p;
    p.n = static_cast<int>(objective.size());
    p.sense = sense;
    p.objective = objective;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        p.a.insert(p.a.end(), rows[i].begin(), rows[i].end());
        p.rhs.push_back(rhs[i]);
        // The counts ge, eq and le must stay in step with the types; a type that is neither GE nor
        // EQ counts as LE.
        p.type.push_back(type[i]);
        (type[i] == GE ? p.ge : type[i] == EQ ? p.eq : p.le) += 1;
    }
    return p;
}

// The objective from the values in double: the solver holds its own running objective in float.
double Objective(const ClpSolve& lp, const Program& p) {
    double sum = 0.0;
    for (int j = 1; j <= p.n; ++j) {
        // A column without a value (GetValue false) counts as 0.
        double x = 0.0;
        if (lp.GetValue(j, x))
            sum += p.objective[j - 1] * x;
    }
    return sum;
}

// The largest violation of the program's rows and x >= 0 at x (entries 1..n), against the size of
// each row's terms.
double WorstViolation(const Program& p, const std::vector<double>& x) {
    // Starting at 0 means a point that satisfies everything reports 0, never a negative slack.
    double worst = 0.0;
    for (int j = 1; j <= p.n; ++j)
        worst = std::max(worst, -x[j] / std::max(1.0, std::fabs(x[j])));
    for (int i = 0; i < p.m(); ++i) {
        // Dividing by the largest term rather than by the rhs alone keeps rows with big cancelling
        // terms from looking badly violated. An activity of 100.001 under a limit of 100, with no
        // term above 100, gives 0.001 / 100 = 1e-5.
        double activity = 0.0, size = std::max(1.0, std::fabs(p.rhs[i]));
        for (int j = 0; j < p.n; ++j) {
            activity += p.At(i, j) * x[j + 1];
            size = std::max(size, std::fabs(p.At(i, j) * x[j + 1]));
        }
        // Positive means violated: above the limit for LE, below it for GE, either way off for an
        // equality.
        const double excess = p.type[i] == LE   ? activity - p.rhs[i]
                              : p.type[i] == GE ? p.rhs[i] - activity
                                                : std::fabs(activity - p.rhs[i]);
        worst = std::max(worst, excess / size);
    }
    return worst;
}

// Entry 0 is unused so that x[j] matches the solver's column j; a column GetValue refuses keeps
// its 0.
std::vector<double> Values(const ClpSolve& lp, int n) {
    std::vector<double> x(static_cast<std::size_t>(n) + 1, 0.0);
    for (int j = 1; j <= n; ++j)
        lp.GetValue(j, x[j]);
    return x;
}

// A program with its expected answers. The vectors here start at 0, one entry per row or column,
// unlike the solver's, which start at 1.
struct Textbook {
    const char* name;
    Program program;
    // Change of the objective per unit of rhs, in the row's own terms, for maximizing and
    // minimizing alike.
    std::vector<double> dual;
    std::vector<double> reducedCost;
    std::vector<ClpSolve::RhsRange> range;
    // True where the row does not bind at the optimum, so its own slack or surplus is in the basis
    // and its dual is 0.
    std::vector<bool> rowBasic;
};

// Small programs whose duals, reduced costs and rhs ranging are worked out by hand.
std::vector<Textbook> TextbookPrograms() {
    // The first program ends at x = 2, y = 6 with objective 36, and its duals give 1.5 * 12 + 1 *
    // 18 = 36. Moving the second rhs to b gives y = b / 2 and x = (18 - b) / 3: x <= 4 needs b >=
    // 6 and x >= 0 needs b <= 18, hence the range {6, 18}. The first row has 2 to spare, so its
    // rhs can fall from 4 to 2 and rise without end.
    return {
        {"max 3x + 5y, three <= rows",
         Make(1, {{1, 0}, {0, 2}, {3, 2}}, {4, 12, 18}, {LE, LE, LE}, {3, 5}),
         {0.0, 1.5, 1.0},
         {0.0, 0.0},
         {{2, kInf}, {6, 18}, {12, 24}},
         {true, false, false}},
        {"min 2x + 3y, two >= rows",
         Make(-1, {{1, 1}, {1, 3}}, {4, 6}, {GE, GE}, {2, 3}),
         {1.5, 0.5},
         {0.0, 0.0},
         {{2, 6}, {4, 12}},
         {false, false}},
        {"min x + 2y + 3z, an equality and a cap",
         Make(-1, {{1, 1, 1}, {1, 0, 0}, {0, 1, 0}}, {10, 4, 1}, {EQ, LE, GE}, {1, 2, 3}),
         {2.0, -1.0, 0.0},
         {0.0, 0.0, 1.0},
         {{5, kInf}, {0, 9}, {-kInf, 6}},
         {false, false, true}},
        // The cap written as -x >= -4: negated inside the solver, the dual and range in these terms.
        {"min x + 2y + 3z, the cap negated",
         Make(-1, {{1, 1, 1}, {-1, 0, 0}, {0, 1, 0}}, {10, -4, 1}, {EQ, GE, GE}, {1, 2, 3}),
         {2.0, 1.0, 0.0},
         {0.0, 0.0, 1.0},
         {{5, kInf}, {-9, 0}, {-kInf, 6}},
         {false, false, true}},
        // x - y >= 0: a row with rhs 0, which the surplus start holds negated, on its slack.
        {"max x + 2y, a zero row",
         Make(1, {{1, 1}, {1, -1}}, {4, 0}, {LE, GE}, {1, 2}),
         {1.5, -0.5},
         {0.0, 0.0},
         {{0, kInf}, {-4, 4}},
         {false, false}},
    };
}

// Infinite bounds are compared exactly, because the difference of two equal infinities is NaN and
// fits no tolerance.
void ExpectBound(double actual, double expected) {
    if (std::isinf(expected))
        EXPECT_EQ(actual, expected);
    else
        EXPECT_NEAR(actual, expected, 1e-9);
}

// Both ways of holding single-variable rows are named outright, so neither is left to what the
// automatic rule would pick.
constexpr ClpSolve::BoundRule kBoundRules[] = {ClpSolve::BoundRule::Rows, ClpSolve::BoundRule::Bounds};

// Each program has a single optimal vertex where no basic variable is 0, so its final basis is
// unique and every combination of form, start and bound rule must give the same numbers.
TEST(ClpSolveDuals, TextbookProgramsGiveTheirKnownDualsAndRanges) {
    for (const ClpSolve::BoundRule bounds : kBoundRules)
        for (const ClpSolve::InverseForm form : ClpSolve::kBasisForms)
            for (const ClpSolve::StartRule start :
                 {ClpSolve::StartRule::AllLogical, ClpSolve::StartRule::ZeroRowsOnSurplus})
                for (const Textbook& t : TextbookPrograms()) {
                    SCOPED_TRACE(std::string(t.name) + ", form " + std::to_string(static_cast<int>(form)) +
                                 ", start " + std::to_string(static_cast<int>(start)) + ", bound rule " +
                                 std::to_string(static_cast<int>(bounds)));
                    ClpSolve lp(form, start, bounds);
                    ASSERT_TRUE(blendlp::LoadClpSolve(lp, t.program));
                    ASSERT_EQ(lp.Solve(), ClpSolve::Optimal);
                    std::vector<double> dual, reducedCost;
                    ASSERT_TRUE(lp.GetDuals(dual, reducedCost));
                    for (int i = 1; i <= t.program.m(); ++i) {
                        SCOPED_TRACE("row " + std::to_string(i));
                        EXPECT_NEAR(dual[i], t.dual[i - 1], 1e-12);
                        ClpSolve::RhsRange range{};
                        ASSERT_TRUE(lp.GetRhsRange(i, range));
                        ExpectBound(range.low, t.range[i - 1].low);
                        ExpectBound(range.high, t.range[i - 1].high);
                        EXPECT_EQ(lp.RowIsBasic(i), t.rowBasic[i - 1]);
                    }
                    for (int j = 1; j <= t.program.n; ++j)
                        EXPECT_NEAR(reducedCost[j], t.reducedCost[j - 1], 1e-12) << "column " << j;
                }
}

// Covers both states without an optimal basis: before any solve, and after a solve that ended
// infeasible.
TEST(ClpSolveDuals, NothingIsAnsweredWithoutAnOptimalBasis) {
    ClpSolve lp;
    std::vector<double> dual, reducedCost;
    ClpSolve::RhsRange range{};
    EXPECT_FALSE(lp.GetDuals(dual, reducedCost));
    // x + y >= 5 with x + y <= 3.
    ASSERT_TRUE(blendlp::LoadClpSolve(lp, Make(1, {{1, 1}, {1, 1}}, {5, 3}, {GE, LE}, {1, 1})));
    ASSERT_EQ(lp.Solve(), ClpSolve::Infeasible);
    EXPECT_FALSE(lp.GetDuals(dual, reducedCost));
    EXPECT_FALSE(lp.GetRhsRange(1, range));
    EXPECT_FALSE(lp.RowIsBasic(1));
    EXPECT_FALSE(lp.ColumnIsBasic(1));
    // The refused calls must leave the caller's vector as it was, here still empty.
    EXPECT_TRUE(dual.empty());
}

// GLPK's row duals, d(objective)/d(rhs) in either sense, and its reduced costs.
bool GlpkDuals(const Program& p, std::vector<double>& dual, std::vector<double>& reducedCost) {
    glp_prob* lp = glp_create_prob();
    glp_set_obj_dir(lp, p.sense > 0 ? GLP_MAX : GLP_MIN);
    glp_add_rows(lp, p.m());
    for (int i = 0; i < p.m(); ++i) {
        // GLPK reads only the bound that the type uses, so the rhs can be passed as both the lower
        // and the upper one.
        const int bound = p.type[i] == LE ? GLP_UP : p.type[i] == EQ ? GLP_FX : GLP_LO;
        glp_set_row_bnds(lp, i + 1, bound, p.rhs[i], p.rhs[i]);
    }
    glp_add_cols(lp, p.n);
    // GLPK reads these arrays from index 1; the first element is a filler, which is why the count
    // passed to glp_load_matrix is the size less one.
    std::vector<int> ia(1), ja(1);
    std::vector<double> ar(1);
    for (int j = 0; j < p.n; ++j) {
        // A new GLPK column is fixed at 0 until its bounds are set, so x >= 0 has to be stated.
        glp_set_col_bnds(lp, j + 1, GLP_LO, 0.0, 0.0);
        glp_set_obj_coef(lp, j + 1, p.objective[j]);
        for (int i = 0; i < p.m(); ++i)
            if (p.At(i, j) != 0.0) {
                ia.push_back(i + 1);
                ja.push_back(j + 1);
                ar.push_back(p.At(i, j));
            }
    }
    glp_load_matrix(lp, static_cast<int>(ar.size()) - 1, ia.data(), ja.data(), ar.data());
    glp_smcp parm;
    glp_init_smcp(&parm);
    parm.msg_lev = GLP_MSG_OFF;
    // A return of 0 only says that the simplex ran to its end; the status tells whether it ended
    // at an optimum.
    const bool ok = glp_simplex(lp, &parm) == 0 && glp_get_status(lp) == GLP_OPT;
    // Both vectors get their full size even on failure, so a caller may index them whatever is
    // returned.
    dual.assign(static_cast<std::size_t>(p.m()) + 1, 0.0);
    reducedCost.assign(static_cast<std::size_t>(p.n) + 1, 0.0);
    for (int i = 1; ok && i <= p.m(); ++i)
        dual[i] = glp_get_row_dual(lp, i);
    for (int j = 1; ok && j <= p.n; ++j)
        reducedCost[j] = glp_get_col_dual(lp, j);
    glp_delete_prob(lp);
    return ok;
}

// What the generated programs really exercised. CheckProgram skips programs without an optimum and
// steps too small to measure, so the tests check these counts afterwards.
struct Tally {
    int programs = 0;
    int sides = 0;        // one-sided steps re-solved
    int comparedRows = 0; // rows whose dual is unique, compared with GLPK's
    int forced = 0;       // left-out columns forced in along their direction
};

// For an optimal program: the duals certify the optimum (sign by row type, objective = y^T b), and
// every row's rhs moved inside its range on either side changes the re-solved optimum by dual x step.
// Where the range reaches both sides of the rhs the value of the program is linear around it, so
// every optimal dual agrees there: GLPK's too.
void CheckProgram(const Program& p, ClpSolve::InverseForm form, ClpSolve::BoundRule bounds,
                  const std::string& label, Tally& tally) {
    SCOPED_TRACE(label);
    ClpSolve lp(form, ClpSolve::StartRule::Automatic, bounds);
    ASSERT_TRUE(blendlp::LoadClpSolve(lp, p));
    // A generated program may have no optimum; it is passed over and left out of the tally.
    if (lp.Solve() != ClpSolve::Optimal)
        return;
    ++tally.programs;
    const double objective = Objective(lp, p);
    // The values carry single-precision steps, each tonne to about 1e-7 of the tonnage: differences
    // are compared to what that rounding can make of the objective.
    double tonnes = 0.0, coefficients = 0.0;
    for (int j = 1; j <= p.n; ++j) {
        double x = 0.0;
        if (lp.GetValue(j, x))
            tonnes += std::fabs(x);
        coefficients += std::fabs(p.objective[j - 1]);
    }
    // With 100 t and coefficients adding up to 50 the scale is 5001, so a tolerance of 1e-6 *
    // scale allows about 0.005 on the objective. The 1 keeps the tolerance above zero when every
    // value is 0.
    const double scale = 1.0 + tonnes * coefficients;
    // What the solver's rounding leaves of the rows at its own optimum.
    const double violation = WorstViolation(p, Values(lp, p.n)) + 1e-6;
    std::vector<double> dual, reducedCost;
    ASSERT_TRUE(lp.GetDuals(dual, reducedCost));
    // Single-variable rows count here like all others, also when the solver holds them as bounds:
    // their duals are needed for y^T b to reach the objective.
    double yb = 0.0;
    for (int i = 1; i <= p.m(); ++i) {
        yb += dual[i] * p.rhs[i - 1];
        // Turns each dual so that the right sign is non-negative. When maximizing, raising a LE
        // limit cannot hurt and raising a GE limit cannot help; minimizing swaps the signs. A GE
        // row with dual 1.5 under sense -1 gives -1 * 1.5 * -1 = 1.5. An equality may have either
        // sign, so it gives 0 and passes.
        const double signed_ = p.sense * dual[i] * (p.type[i - 1] == LE ? 1 : p.type[i - 1] == GE ? -1 : 0);
        EXPECT_GE(signed_, -1e-7 * scale) << "row " << i << " dual " << dual[i];
    }
    EXPECT_NEAR(yb, objective, 1e-6 * scale);
    for (int j = 1; j <= p.n; ++j) {
        // At an optimum no column may improve the objective by entering: reduced costs are at most
        // 0 when maximizing and at least 0 when minimizing. For a basic column 0 is expected
        // exactly, not within a tolerance.
        EXPECT_LE(p.sense * reducedCost[j], 1e-7 * scale) << "column " << j;
        if (lp.ColumnIsBasic(j)) {
            EXPECT_EQ(reducedCost[j], 0.0);
        }
    }
    std::vector<double> glpkDual, glpkReduced;
    const bool haveGlpk = GlpkDuals(p, glpkDual, glpkReduced);
    EXPECT_TRUE(haveGlpk);
    for (int i = 1; i <= p.m(); ++i) {
        ClpSolve::RhsRange range{};
        ASSERT_TRUE(lp.GetRhsRange(i, range));
        const double b = p.rhs[i - 1];
        // Both bounds must enclose the rhs, otherwise up or down would be negative and the steps
        // would leave the range.
        ASSERT_LE(range.low, b);
        ASSERT_GE(range.high, b);
        // A range may be infinite, so the distance used is capped. With b = 4 and range [2, inf)
        // the reach is 10, up is 10 and down is 2, which gives steps of +5 and -1.
        const double reach = std::max(10.0, std::fabs(b));
        const double up = std::min(range.high - b, reach);
        const double down = std::min(b - range.low, reach);
        // Where the range ends at the rhs itself, several duals can be optimal and GLPK may
        // rightly report another one, so such rows are not compared.
        if (haveGlpk && up > 1e-6 * reach && down > 1e-6 * reach) {
            ++tally.comparedRows;
            EXPECT_NEAR(dual[i], glpkDual[i], 1e-6 * (1.0 + std::fabs(dual[i])))
                << "row " << i << " rhs " << b << " range [" << range.low << ", " << range.high << "] type "
                << p.type[i - 1] << " basic " << lp.RowIsBasic(i);
        }
        // The direction of the values along the row: it carries the dual, and the point it reaches
        // holds the moved program.
        std::vector<double> change;
        // These are steps relative to the current rhs, whereas GetRhsRange gives absolute values:
        // an rhs of 4 with range [2, inf) has steps from -2 to inf.
        ClpSolve::RhsRange steps{};
        ASSERT_TRUE(lp.GetRhsDirection({{i, 1.0}}, change, steps));
        ExpectBound(b + steps.low, range.low);
        ExpectBound(b + steps.high, range.high);
        // The objective gained per unit of rhs, computed from the change of the values alone, must
        // be the dual again.
        double along = 0.0;
        for (int j = 1; j <= p.n; ++j)
            along += p.objective[j - 1] * change[j];
        EXPECT_NEAR(along, dual[i], 1e-7 * (1.0 + std::fabs(dual[i]))) << "row " << i;
        // Half the distance stays well inside the range, where the same basis remains optimal and
        // the objective is linear.
        for (const double step : {0.5 * up, -0.5 * down}) {
            if (std::fabs(step) <= 1e-6 * reach)
                continue;
            ++tally.sides;
            Program moved = p;
            moved.rhs[i - 1] = b + step;
            // This point is reached without solving: the old optimum plus the step along the
            // direction must already satisfy the moved rows.
            std::vector<double> x = Values(lp, p.n);
            for (int j = 1; j <= p.n; ++j)
                x[j] += step * change[j];
            EXPECT_LE(WorstViolation(moved, x), violation) << "row " << i << " step " << step;
            // A new solver starts from nothing and may end on another basis, so only the
            // objectives are compared, not the values.
            ClpSolve again(form, ClpSolve::StartRule::Automatic, bounds);
            ASSERT_TRUE(blendlp::LoadClpSolve(again, moved));
            ASSERT_EQ(again.Solve(), ClpSolve::Optimal) << "row " << i << " step " << step;
            EXPECT_NEAR(Objective(again, moved) - objective, dual[i] * step, 1e-6 * scale)
                << "row " << i << " rhs " << b << " step " << step << " range [" << range.low << ", "
                << range.high << "]";
        }
    }
    // A left-out column forced in along its direction, as far as the basis holds, by a row x_j >= t.
    for (int j = 1; j <= p.n; ++j) {
        std::vector<double> change;
        double reach = 0.0;
        // A basic column is already in the solution, so there is no direction for bringing it in
        // and the call must refuse.
        if (lp.ColumnIsBasic(j)) {
            EXPECT_FALSE(lp.GetColumnDirection(j, change, reach));
            continue;
        }
        ASSERT_TRUE(lp.GetColumnDirection(j, change, reach));
        // The reach can be infinite, so it is capped by the size of the solution, with 10 as the
        // least cap, and then halved to stay within the basis.
        const double t = 0.5 * std::min(reach, std::max(10.0, tonnes));
        // Skips columns that a degenerate basis lets move hardly or not at all; a reach of 0 is
        // skipped even when tonnes is 0.
        if (t <= 1e-6 * tonnes)
            continue;
        ++tally.forced;
        // The row x_j >= t goes in last, which leaves the other rows' numbers unchanged. Its
        // coefficients, rhs, type and the ge count have to be added together.
        Program forced = p;
        std::vector<double> row(static_cast<std::size_t>(p.n), 0.0);
        row[static_cast<std::size_t>(j - 1)] = 1.0;
        forced.a.insert(forced.a.end(), row.begin(), row.end());
        forced.rhs.push_back(t);
        forced.type.push_back(GE);
        ++forced.ge;
        std::vector<double> x = Values(lp, p.n);
        for (int k = 1; k <= p.n; ++k)
            x[k] += t * change[k];
        // The added row also checks the direction's own entry for column j: the point only
        // satisfies x_j >= t if that entry moves x_j up by t.
        EXPECT_LE(WorstViolation(forced, x), violation) << "column " << j << " forced to " << t;
        ClpSolve again(form, ClpSolve::StartRule::Automatic, bounds);
        ASSERT_TRUE(blendlp::LoadClpSolve(again, forced));
        ASSERT_EQ(again.Solve(), ClpSolve::Optimal) << "column " << j << " forced to " << t;
        EXPECT_NEAR(Objective(again, forced) - objective, reducedCost[j] * t, 1e-6 * scale)
            << "column " << j << " forced to " << t << " of " << reach;
    }
}

// One generator runs through all configurations, so each gets different programs, and adding or
// removing a draw changes all the later ones.
TEST(ClpSolveDuals, DualsAndRangesHoldOnRandomBlendPrograms) {
    std::mt19937 rng(24);
    std::uniform_int_distribution<int> sources(2, 12), elements(1, 5);
    for (const ClpSolve::BoundRule bounds : kBoundRules)
        for (const ClpSolve::InverseForm form : ClpSolve::kBasisForms) {
            SCOPED_TRACE("bound rule " + std::to_string(static_cast<int>(bounds)));
            Tally tally;
            for (int request = 0; request < 60; ++request) {
                // Modes repeat every 4 requests and kinds every 3, so within 12 requests each mode
                // meets both kinds. The cast relies on Mode having the values 0 to 3.
                const Mode mode = static_cast<Mode>(request % 4);
                const Kind kind = request % 3 == 2 ? Kind::Degenerate : Kind::Random;
                const int n = sources(rng), k = elements(rng);
                for (const Program& p : blendlp::MakeBlendPrograms(rng, n, k, mode, kind))
                    CheckProgram(p, form, bounds,
                                 std::string(blendlp::ModeName(mode)) + " " + blendlp::KindName(kind) +
                                     " n=" + std::to_string(n) + " k=" + std::to_string(k),
                                 tally);
            }
            EXPECT_GT(tally.programs, 40);
            EXPECT_GT(tally.sides, 1000);
            EXPECT_GT(tally.comparedRows, 100);
            EXPECT_GT(tally.forced, 15);
        }
}

// Source minima above 0 and sources fixed by an equality: under bounds, columns that rest at a lower
// bound a row sets, and bound rows that are equalities.
TEST(ClpSolveDuals, DualsAndRangesHoldWithSourceMinimaAndFixedSources) {
    std::mt19937 rng(31);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (const ClpSolve::BoundRule bounds : kBoundRules) {
        SCOPED_TRACE("bound rule " + std::to_string(static_cast<int>(bounds)));
        Tally tally;
        for (int request = 0; request < 40; ++request) {
            const Mode mode = static_cast<Mode>(request % 4);
            // Taken by value, because the rows are edited before the check.
            for (Program p : blendlp::MakeBlendPrograms(rng, 8, 3, mode, Kind::Random)) {
                // Each source's x >= 0 row is followed by its x <= Q row.
                for (int i = 0; i + 1 < p.m(); ++i) {
                    if (p.type[i] != GE || p.rhs[i] != 0.0 || p.type[i + 1] != LE)
                        continue;
                    // About three sources in ten get a minimum of up to a fifth of their cap, and
                    // one in ten is fixed. With a cap of 100 and a draw of 0.5 the minimum is 10,
                    // or the fixed amount 50.
                    const double pick = unit(rng);
                    if (pick < 0.3) {
                        p.rhs[i] = std::round(p.rhs[i + 1] * 0.2 * unit(rng));
                    } else if (pick < 0.4) {
                        p.type[i + 1] = EQ;
                        p.rhs[i + 1] = std::round(p.rhs[i + 1] * unit(rng));
                        // The row changed from LE to EQ, so the declared counts have to follow it.
                        --p.le;
                        ++p.eq;
                    }
                }
                CheckProgram(p, ClpSolve::InverseForm::Automatic, bounds,
                             std::string(blendlp::ModeName(mode)) + " request " + std::to_string(request),
                             tally);
            }
        }
        EXPECT_GT(tally.programs, 10);
        EXPECT_GT(tally.sides, 200);
    }
}

// Above the dense form's row count the automatic form holds the bound rows as bounds, the general rows'
// basis in the kernel, and starts minimum rows on their surplus.
TEST(ClpSolveDuals, DualsAndRangesHoldOnLargeBlendPrograms) {
    std::mt19937 rng(7);
    Tally tally;
    for (const Mode mode : {Mode::Minimize, Mode::MaximizeTonnage})
        for (const Kind kind : {Kind::Random, Kind::Degenerate})
            for (const Program& p : blendlp::MakeBlendPrograms(rng, 70, 5, mode, kind)) {
                // Fails if the programs ever become too small for the case this test is meant to
                // reach.
                ASSERT_GE(p.m(), ClpSolve::kDenseBelowRows);
                // CheckProgram keeps its solver to itself, so a separate solve is needed to ask
                // whether bounds were used. Its outcome is left to CheckProgram.
                ClpSolve automatic;
                ASSERT_TRUE(blendlp::LoadClpSolve(automatic, p));
                automatic.Solve();
                EXPECT_TRUE(automatic.SolvedWithBounds());
                CheckProgram(p, ClpSolve::InverseForm::Automatic, ClpSolve::BoundRule::Automatic,
                             std::string(blendlp::ModeName(mode)) + " " + blendlp::KindName(kind), tally);
            }
    EXPECT_GE(tally.programs, 3);
    EXPECT_GT(tally.sides, 300);
}

} // namespace
} // namespace kalvera
