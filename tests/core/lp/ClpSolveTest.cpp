#include "lp/ClpSolve.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <unistd.h>

namespace kalvera {
namespace {

struct Row {
    std::vector<double> coefs;
    double rhs;
    int type;
};

struct SmallLp {
    const char* name;
    int sense;
    std::vector<Row> rows;
    std::vector<double> objective;
    int outcome;
    // Expected value per column; nullopt: nonbasic at the end (GetValue false).
    std::vector<std::optional<double>> values;
    double objectiveValue;
};

void PrintTo(const SmallLp& p, std::ostream* os) {
    *os << p.name;
}

void Load(ClpSolve& lp, const SmallLp& p) {
    int ge = 0, eq = 0, le = 0;
    for (const Row& r : p.rows)
        (r.type < 0 ? ge : r.type == 0 ? eq : le) += 1;
    const int n = static_cast<int>(p.objective.size());
    ASSERT_TRUE(lp.Init(static_cast<int>(p.rows.size()), n, p.sense, ge, eq, le));
    for (int i = 0; i < static_cast<int>(p.rows.size()); ++i) {
        for (int j = 0; j < n; ++j)
            ASSERT_TRUE(lp.SetCoefficient(i + 1, j + 1, p.rows[i].coefs[j]));
        ASSERT_TRUE(lp.SetConstraint(i + 1, p.rows[i].rhs, p.rows[i].type));
    }
    for (int j = 0; j < n; ++j)
        ASSERT_TRUE(lp.SetObjective(j + 1, p.objective[j]));
}

constexpr int LE = ClpSolve::LessEqual;
constexpr int EQ = ClpSolve::Equal;
constexpr int GE = ClpSolve::GreaterEqual;
constexpr std::nullopt_t nb = std::nullopt;

const char* FormName(ClpSolve::InverseForm form) {
    switch (form) {
    case ClpSolve::InverseForm::Automatic:
        return "Automatic";
    case ClpSolve::InverseForm::Sparse:
        return "Sparse";
    case ClpSolve::InverseForm::Dense:
        return "Dense";
    case ClpSolve::InverseForm::Kernel:
        return "Kernel";
    }
    return "?";
}

// The conformance table: every program with its known outcome and optimum, solved with each form of the
// basis, with the single-variable rows as rows and as bounds, which all must reach it.
class SmallProblems
    : public ::testing::TestWithParam<std::tuple<ClpSolve::InverseForm, ClpSolve::BoundRule, SmallLp>> {};

TEST_P(SmallProblems, OutcomeValuesAndObjective) {
    const auto& [form, bounds, p] = GetParam();
    ClpSolve lp(form, ClpSolve::StartRule::Automatic, bounds);
    Load(lp, p);
    ASSERT_EQ(lp.Solve(), p.outcome);
    if (p.outcome != ClpSolve::Optimal)
        return;
    EXPECT_NEAR(lp.GetObjectiveValue(), p.objectiveValue, 1e-5 * (1 + std::fabs(p.objectiveValue)));
    for (std::size_t j = 0; j < p.values.size(); ++j) {
        double value = -12345.0;
        const bool basic = lp.GetValue(static_cast<int>(j) + 1, value);
        if (p.values[j]) {
            ASSERT_TRUE(basic) << "column " << j + 1;
            EXPECT_NEAR(value, *p.values[j], 1e-5 * (1 + std::fabs(*p.values[j]))) << "column " << j + 1;
        } else {
            EXPECT_FALSE(basic) << "column " << j + 1;
            EXPECT_EQ(value, -12345.0) << "value must stay untouched";
        }
    }
}

// Beale's example: plain most-negative pricing with lowest-row ties cycles on it forever.
const SmallLp kBeale{"BealeCyclingExample",
                     -1,
                     {{{0.25, -8, -1, 9}, 0, LE}, {{0.5, -12, -0.5, 3}, 0, LE}, {{0, 0, 1, 0}, 1, LE}},
                     {-0.75, 20, -0.5, 6},
                     ClpSolve::Optimal,
                     {1.0, nb, 1.0, nb},
                     -1.25};

INSTANTIATE_TEST_SUITE_P(
    ClpSolve, SmallProblems,
    ::testing::Combine(
        ::testing::ValuesIn(ClpSolve::kBasisForms),
        ::testing::Values(ClpSolve::BoundRule::Rows, ClpSolve::BoundRule::Bounds),
        ::testing::Values(
            SmallLp{"MaximizeTwoLeRows", 1, {{{1, 0}, 4, LE}, {{0, 1}, 3, LE}}, {1, 1}, 1, {4.0, 3.0}, 7},
            SmallLp{
                "MinimizeStopsAtSlackBasis", -1, {{{1, 0}, 4, LE}, {{0, 1}, 3, LE}}, {1, 1}, 1, {nb, nb}, 0},
            SmallLp{"PhaseOneDrivesArtificialOut",
                    -1,
                    {{{1, 1}, 10, EQ}, {{1, 0}, 6, LE}},
                    {2, 3},
                    1,
                    {6.0, 4.0},
                    24},
            SmallLp{"InfeasibleEquality", 1, {{{1, 1}, 10, EQ}, {{1, 1}, 5, LE}}, {1, 1}, 3, {}, 0},
            SmallLp{
                "NegativeRhsLeBecomesGe", -1, {{{-1, -1}, -3, LE}, {{1, 0}, 8, LE}}, {1, 2}, 1, {3.0, nb}, 3},
            SmallLp{"NegativeRhsGeBecomesLe", 1, {{{-1, 0}, -4, GE}}, {1}, 1, {4.0}, 4},
            SmallLp{"UnboundedNoPositivePivot", 1, {{{1, -1}, 1, LE}}, {1, 0}, 2, {}, 0},
            SmallLp{"InfeasibleAtInitialBasis", 1, {{{-1}, 5, GE}}, {1}, 3, {}, 0},
            SmallLp{"FeasibleAtInitialBasisSwitchesPhase", 1, {{{-1, -1}, 0, EQ}}, {1, 1}, 1, {0.0, nb}, 0},
            // Rows out of order: the >= row comes before the = and <= rows.
            SmallLp{"RowsReordered",
                    1,
                    {{{1, 0}, 1, GE}, {{1, 1}, 5, EQ}, {{0, 1}, 3, LE}},
                    {2, 1},
                    1,
                    {5.0, nb},
                    10},
            // An artificial left basic by phase 1 (residual 0.02) is held: the literal algorithm lets it
            // rise to 10 and returns a blend of 0 t.
            SmallLp{"ResidualArtificialHeldInPhaseTwo",
                    -1,
                    {{{1, 1}, 10, EQ}, {{1, 1}, 9.98, LE}},
                    {2, 3},
                    1,
                    {9.98, nb},
                    19.96},
            // A blend: the dearer source of lower grade stays out, the grade row binds at 60 t + 40 t.
            SmallLp{
                "BlendMinimizesCostAtTheGradeLimit",
                -1,
                {{{1, 1, 1}, 100, EQ}, {{50, 40, 30}, 4200, GE}, {{0, 0, 1}, 60, LE}, {{1, 0, 0}, 70, LE}},
                {10, 12, 8},
                1,
                {60.0, nb, 40.0},
                920},
            // Three rows meet at the optimum and the first step from the origin is degenerate.
            SmallLp{"DegenerateVertexAtTheOptimum",
                    1,
                    {{{1, 2}, 4, LE}, {{2, 1}, 4, LE}, {{1, -1}, 0, LE}},
                    {1, 1},
                    1,
                    {4.0 / 3, 4.0 / 3},
                    8.0 / 3},
            kBeale,
            // Lower bounds above 0 shift the program; the cheaper source stops at its upper bound.
            SmallLp{"LowerAndUpperBoundRows",
                    -1,
                    {{{1, 1}, 5, GE}, {{1, 0}, 1, GE}, {{1, 0}, 3, LE}, {{0, 1}, 1, GE}},
                    {2, 3},
                    1,
                    {3.0, 2.0},
                    12},
            // An equality fixes a column; a negative coefficient and right-hand side bound the other.
            SmallLp{"FixedColumnAndNegatedBoundRow",
                    1,
                    {{{1, 1}, 10, LE}, {{1, 0}, 4, EQ}, {{0, -2}, -12, GE}},
                    {1, 1},
                    1,
                    {4.0, 6.0},
                    10},
            // Bounds that contradict each other: no blend, however the rows are held.
            SmallLp{"ContradictingBoundRows",
                    1,
                    {{{1, 0}, 5, GE}, {{1, 0}, 3, LE}, {{1, 1}, 10, LE}},
                    {1, 0},
                    3,
                    {},
                    0},
            // Every source at its upper bound still falls short of the tonnage.
            SmallLp{"InfeasibleAboveTheUpperBounds",
                    1,
                    {{{1, 0}, 2, LE}, {{0, 1}, 3, LE}, {{1, 1}, 10, GE}},
                    {1, 1},
                    3,
                    {},
                    0},
            // A bounded column beside one that nothing stops.
            SmallLp{
                "UnboundedBesideABoundedColumn", 1, {{{1, 0}, 4, LE}, {{1, -1}, 1, LE}}, {1, 1}, 2, {}, 0})),
    [](const auto& test) {
        return std::string(FormName(std::get<0>(test.param))) +
               (std::get<1>(test.param) == ClpSolve::BoundRule::Bounds ? "_Bounds_" : "_") +
               std::get<2>(test.param).name;
    });

TEST(ClpSolve, PhaseOneResidualIsAcceptedAndStepIsSinglePrecision) {
    ClpSolve lp;
    Load(lp, {"", 1, {{{1}, 10, EQ}, {{1}, 9.98, LE}}, {1}, 1, {}, 0});
    ASSERT_EQ(lp.Solve(), ClpSolve::Optimal);
    double x = 0;
    ASSERT_TRUE(lp.GetValue(1, x));
    // The step applied is theta rounded to float, a few tenths of a millionth below 9.98.
    EXPECT_EQ(x, static_cast<double>(9.98f));
    EXPECT_LT(x, 9.98);
    EXPECT_EQ(lp.GetObjectiveValue(), static_cast<double>(9.98f));
}

// Coefficients set out of column order, and set again, end up as if set once in order.
TEST(ClpSolve, CoefficientsSetInAnyOrderAndOverwritten) {
    ClpSolve inOrder, anyOrder;
    Load(inOrder, {"", 1, {{{1, 2, 0}, 8, LE}, {{0, 1, 1}, 5, LE}}, {1, 1, 1}, 1, {}, 0});
    ASSERT_TRUE(anyOrder.Init(2, 3, 1, 0, 0, 2));
    for (auto [row, col, value] : {std::tuple{1, 2, 9.0}, {1, 1, 1.0}, {2, 3, 1.0}, {2, 2, 1.0}, {1, 2, 2.0}})
        ASSERT_TRUE(anyOrder.SetCoefficient(row, col, value));
    ASSERT_TRUE(anyOrder.SetConstraint(1, 8, LE));
    ASSERT_TRUE(anyOrder.SetConstraint(2, 5, LE));
    for (int j = 1; j <= 3; ++j)
        ASSERT_TRUE(anyOrder.SetObjective(j, 1));
    ASSERT_EQ(inOrder.Solve(), ClpSolve::Optimal);
    ASSERT_EQ(anyOrder.Solve(), ClpSolve::Optimal);
    EXPECT_EQ(anyOrder.GetObjectiveValue(), inOrder.GetObjectiveValue());
    EXPECT_EQ(anyOrder.PivotTrace(), inOrder.PivotTrace());
    EXPECT_EQ(inOrder.GetObjectiveValue(), 13.0); // x1 = 8, x3 = 5
}

// A raised cancel flag stops the solve before its next pivot; the same solver solves once it is down.
TEST(ClpSolve, CancelFlagStopsTheSolve) {
    ClpSolve lp;
    Load(lp, {"", 1, {{{1, 1}, 10, EQ}, {{1, 0}, 6, LE}}, {2, 3}, 1, {}, 0});
    std::atomic<bool> cancel{true};
    lp.SetCancelFlag(&cancel);
    EXPECT_EQ(lp.Solve(), ClpSolve::Inconsistent);
    EXPECT_TRUE(lp.Cancelled());
    EXPECT_EQ(lp.PivotCount(), 0);
    cancel.store(false);
    EXPECT_EQ(lp.Solve(), ClpSolve::Optimal);
    EXPECT_FALSE(lp.Cancelled());
    EXPECT_EQ(lp.GetObjectiveValue(), 30.0);
}

TEST(ClpSolve, InitRefusalsAndSenseDefault) {
    ClpSolve lp;
    EXPECT_FALSE(lp.Init(5, 3, 1, 2, 1, 1));
    EXPECT_FALSE(lp.SetCoefficient(1, 1, 1.0)) << "sizes are reset after a refused Init";
    EXPECT_FALSE(lp.SetObjective(1, 1.0));

    // Sense 7 becomes +1 (maximize): x1 = 2 rather than the minimum 0.
    ASSERT_TRUE(lp.Init(4, 3, 7, 2, 1, 1));
    lp.SetCoefficient(1, 1, 1);
    lp.SetConstraint(1, 0, GE);
    lp.SetCoefficient(2, 2, 1);
    lp.SetConstraint(2, 0, GE);
    for (int j = 1; j <= 3; ++j)
        lp.SetCoefficient(3, j, 1);
    lp.SetConstraint(3, 5, EQ);
    lp.SetCoefficient(4, 1, 1);
    lp.SetConstraint(4, 2, LE);
    lp.SetObjective(1, 1);
    ASSERT_EQ(lp.Solve(), ClpSolve::Optimal);
    EXPECT_FLOAT_EQ(static_cast<float>(lp.GetObjectiveValue()), 2.0f);

    // Negative sizes become 0; a program without rows that maximizes x1 is unbounded.
    ASSERT_TRUE(lp.Init(-1, 1, 1, -2, 0, 0));
    EXPECT_FALSE(lp.SetConstraint(1, 0, LE));
    ASSERT_TRUE(lp.SetObjective(1, 1));
    EXPECT_EQ(lp.Solve(), ClpSolve::Unbounded);
}

TEST(ClpSolve, SetOperationsRefuseOutOfRange) {
    ClpSolve lp;
    ASSERT_TRUE(lp.Init(2, 2, 1, 0, 0, 2));
    EXPECT_FALSE(lp.SetCoefficient(0, 1, 1));
    EXPECT_FALSE(lp.SetCoefficient(3, 1, 1));
    EXPECT_FALSE(lp.SetCoefficient(1, 0, 1));
    EXPECT_FALSE(lp.SetCoefficient(1, 3, 1));
    EXPECT_FALSE(lp.SetConstraint(0, 1, LE));
    EXPECT_FALSE(lp.SetConstraint(3, 1, LE));
    EXPECT_FALSE(lp.SetConstraint(1, 1, 2));
    EXPECT_FALSE(lp.SetConstraint(1, 1, -2));
    EXPECT_FALSE(lp.SetObjective(0, 1));
    EXPECT_FALSE(lp.SetObjective(3, 1));
    EXPECT_TRUE(lp.SetCoefficient(2, 2, 1));
    EXPECT_TRUE(lp.SetConstraint(2, 1, GE));
    double v = 0;
    EXPECT_FALSE(lp.GetValue(1, v)) << "no basis before Solve";
}

TEST(ClpSolve, RowTypesNotMatchingInitCountsGiveOutcomeZero) {
    ClpSolve lp;
    ASSERT_TRUE(lp.Init(3, 1, 1, 1, 2, 0));
    lp.SetConstraint(1, 1, GE);
    lp.SetConstraint(2, 1, EQ);
    lp.SetConstraint(3, 1, LE); // one = row fewer than declared
    EXPECT_EQ(lp.Solve(), ClpSolve::Inconsistent);
    double v = 0;
    EXPECT_FALSE(lp.GetValue(1, v));
}

TEST(ClpSolve, NonFiniteInputGivesOutcomeZero) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    enum Where { Coefficient, Rhs, Objective };
    for (Where where : {Coefficient, Rhs, Objective}) {
        for (double bad : {nan, inf, -inf}) {
            ClpSolve lp;
            Load(lp, {"", 1, {{{1, 1}, 10, EQ}, {{1, 0}, 6, LE}}, {2, 3}, 1, {}, 0});
            if (where == Coefficient)
                lp.SetCoefficient(2, 2, bad);
            else if (where == Rhs)
                lp.SetConstraint(1, bad, EQ);
            else
                lp.SetObjective(1, bad);
            EXPECT_EQ(lp.Solve(), ClpSolve::Inconsistent) << where << " " << bad;
        }
    }
    // Finite input that overflows while pivoting still ends with an outcome.
    ClpSolve lp;
    Load(lp, {"", 1, {{{1e300, 1e-300}, 1e300, EQ}, {{1e-300, 1e300}, 1e300, GE}}, {1e300, 1e300}, 1, {}, 0});
    const int outcome = lp.Solve();
    EXPECT_GE(outcome, 0);
    EXPECT_LE(outcome, 3);
}

// Under bounds the columns are priced a block of column numbers at a time by the rows of A: a wide
// program whose general rows each hold only some columns, with gaps across the blocks' edges, must
// reach the optimum it reaches with its bound rows as rows, maximizing and minimizing.
TEST(ClpSolve, BoundsOnAWideProgramWithSparseRowsReachTheRowsOptimum) {
    const int n = 700, general = 7;
    for (const int sense : {1, -1}) {
        SmallLp p{"", sense, {}, std::vector<double>(n), ClpSolve::Optimal, {}, 0};
        unsigned state = 12345u + static_cast<unsigned>(sense + 1);
        const auto unit = [&] {
            state = state * 1103515245u + 12345u;
            return static_cast<double>((state >> 8) % 10000) / 10000.0;
        };
        // An equality over every column (the tonnage), then rows over runs of columns of varying length.
        p.rows.push_back({std::vector<double>(n, 1.0), 0.3 * n, EQ});
        for (int r = 1; r < general; ++r) {
            Row row{std::vector<double>(n, 0.0), 0.0, r % 2 == 0 ? GE : LE};
            for (int j = 0; j < n; ++j)
                if ((j / (17 + 11 * r)) % 3 != r % 3)
                    row.coefs[j] = unit() - 0.5;
            row.rhs = r % 2 == 0 ? -2.0 : 2.0;
            p.rows.push_back(row);
        }
        for (int j = 0; j < n; ++j) {
            p.objective[j] = unit();
            Row upper{std::vector<double>(n, 0.0), 0.5 + unit(), LE};
            upper.coefs[j] = 1.0;
            p.rows.push_back(upper);
            if (j % 9 == 0) {
                Row lower{std::vector<double>(n, 0.0), 0.1, GE};
                lower.coefs[j] = 1.0;
                p.rows.push_back(lower);
            }
        }
        ClpSolve rows(ClpSolve::InverseForm::Dense, ClpSolve::StartRule::AllLogical,
                      ClpSolve::BoundRule::Rows);
        Load(rows, p);
        ASSERT_EQ(rows.Solve(), ClpSolve::Optimal);
        for (const ClpSolve::InverseForm form : ClpSolve::kBasisForms) {
            SCOPED_TRACE(std::string(FormName(form)) + (sense > 0 ? ", maximize" : ", minimize"));
            ClpSolve bounds(form, ClpSolve::StartRule::Automatic, ClpSolve::BoundRule::Bounds);
            Load(bounds, p);
            ASSERT_EQ(bounds.Solve(), ClpSolve::Optimal);
            ASSERT_TRUE(bounds.SolvedWithBounds());
            EXPECT_GT(bounds.PivotCount(), 0);
            EXPECT_NEAR(bounds.GetObjectiveValue(), rows.GetObjectiveValue(),
                        1e-6 * std::fabs(rows.GetObjectiveValue()));
            std::vector<double> x(n, 0.0);
            for (int j = 0; j < n; ++j)
                bounds.GetValue(j + 1, x[static_cast<std::size_t>(j)]);
            for (const Row& row : p.rows) {
                double lhs = 0.0;
                for (int j = 0; j < n; ++j)
                    lhs += row.coefs[static_cast<std::size_t>(j)] * x[static_cast<std::size_t>(j)];
                const double slack = 1e-6 * (1.0 + std::fabs(row.rhs));
                if (row.type != GE) {
                    EXPECT_LE(lhs, row.rhs + slack);
                }
                if (row.type != LE) {
                    EXPECT_GE(lhs, row.rhs - slack);
                }
            }
        }
    }
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(ClpSolve, DebugFileFormatIsTheProblemAsSet) {
    ClpSolve lp;
    ASSERT_TRUE(lp.Init(2, 3, -1, 0, 1, 1));
    lp.SetCoefficient(1, 1, 1.5);
    lp.SetCoefficient(1, 2, -2);
    lp.SetCoefficient(1, 3, 1234567.891);
    lp.SetConstraint(1, -3.125, LE);
    lp.SetCoefficient(2, 2, 0.004);
    lp.SetConstraint(2, 10, EQ);
    lp.SetObjective(1, 2);
    lp.SetObjective(3, -0.5);
    lp.SetCoefficient(3, 1, 99); // refused: nothing stored
    const std::string expected = "      1.50     -2.001234567.89 B:      -3.12 IBT:    1\n"
                                 "      0.00      0.00      0.00 B:      10.00 IBT:    0\n"
                                 "\n\n"
                                 "      2.00\n"
                                 "      0.00\n"
                                 "     -0.50\n";
    const std::string path = ::testing::TempDir() + "clpsolve_debug.txt";
    lp.WriteDebugFile(path);
    EXPECT_EQ(ReadFile(path), expected);
    lp.Solve(); // normalises its working copy only
    lp.WriteDebugFile(path);
    EXPECT_EQ(ReadFile(path), expected);
    // An unopenable path is ignored.
    lp.WriteDebugFile(::testing::TempDir() + "no-such-dir/sub/debug.txt");
}

// A wide program is written in parts with its runs of 0 cells ready-made: every cell must still be
// the one "%10.2lf" gives, across run and part boundaries.
TEST(ClpSolve, DebugFileOfAWideProgramHasEveryCell) {
    const int m = 300, n = 1000;
    ClpSolve lp;
    ASSERT_TRUE(lp.Init(m, n, 1, 0, 0, m));
    std::string expected;
    char cell[64];
    for (int i = 1; i <= m; ++i) {
        for (int j = 1; j <= n; ++j) {
            // Runs of every length around 256, nonzeros at both ends of some rows.
            const bool set = (i * 7 + j * 13) % (250 + i % 13) == 0 || (i % 5 == 0 && (j == 1 || j == n));
            const double v = set ? (i - j) / 8.0 : 0.0;
            if (set)
                lp.SetCoefficient(i, j, v);
            std::snprintf(cell, sizeof cell, "%10.2lf", v);
            expected += cell;
        }
        lp.SetConstraint(i, i, LE);
        std::snprintf(cell, sizeof cell, " B: %10.2lf IBT: %4d\n", static_cast<double>(i), LE);
        expected += cell;
    }
    expected += "\n\n";
    for (int j = 1; j <= n; ++j) {
        lp.SetObjective(j, j % 3 == 0 ? j : 0);
        std::snprintf(cell, sizeof cell, "%10.2lf\n", j % 3 == 0 ? static_cast<double>(j) : 0.0);
        expected += cell;
    }
    ASSERT_GT(expected.size(), 2u << 20);
    const std::string path = ::testing::TempDir() + "clpsolve_debug_wide.txt";
    lp.WriteDebugFile(path);
    EXPECT_TRUE(ReadFile(path) == expected);
    std::remove(path.c_str());
}

// Another user may plant a link under the debug file's name: the file is replaced, the link's target
// left alone, and what is written is the user's own.
TEST(ClpSolve, DebugFileIsNeverWrittenThroughALink) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(::testing::TempDir()) / ("clpsolve-link-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path victim = folder / "victim.txt";
    std::ofstream(victim) << "precious";
    fs::create_symlink(victim, folder / "debug.txt");
    ClpSolve lp;
    ASSERT_TRUE(lp.Init(1, 1, 1, 0, 0, 1));
    lp.SetCoefficient(1, 1, 1);
    lp.SetConstraint(1, 0, LE);
    lp.WriteDebugFile((folder / "debug.txt").string());
    EXPECT_EQ(ReadFile(victim.string()), "precious");
    EXPECT_FALSE(fs::is_symlink(folder / "debug.txt"));
    EXPECT_EQ(ReadFile((folder / "debug.txt").string()),
              "      1.00 B:       0.00 IBT:    1\n\n\n      0.00\n");
    EXPECT_EQ(fs::status(folder / "debug.txt").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);
    fs::remove_all(folder);
}

} // namespace
} // namespace kalvera
