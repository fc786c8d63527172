/*
 * Checks how a blending request with its sources and element limits becomes two linear programs,
 * which missing values stop that, and how the outcomes of the two solves are joined into one.
 * Small inputs go through BuildPrograms, and the rows, objective and sizes that come back are
 * compared exactly, so the order in which rows are added is part of what is tested. The programs
 * read global coefficients, which the fixture resets around the tests that change them. At the end
 * a large run through RunOptimization must match the same programs loaded and solved by hand.
 */
#include "optimize/OptimizationModel.h"
#include "chemistry/ChemistryCoefficients.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>

namespace kalvera {
namespace {

using Row = LinearProgram::Row;
using Sizes = LinearProgram::Sizes;
// An expected row below reads as coefficients, right side, type, with one coefficient per source
// in source order.
constexpr int GE = ClpSolve::GreaterEqual, EQ = ClpSolve::Equal, LE = ClpSolve::LessEqual;

// The quantity is also the upper bound, so a source of 200 t gives a row "at most 200". The ratios
// MS, MA and LSF are fixed numbers that do not follow from the oxides: SiO2 10 over Al2O3 4 plus
// Fe2O3 2 would give about 1.67, not 1.5. That lets a test tell whether the stored ratio or its
// oxides were read.
OptimizationSource Source(std::string name, double quantity, float siO2, float al2O3 = 4, float fe2O3 = 2,
                          float caO = 40) {
    OptimizationSource s;
    s.name = std::move(name);
    s.quantity = quantity;
    s.upperBound = quantity;
    s.values[SiO2] = siO2;
    s.values[Al2O3] = al2O3;
    s.values[Fe2O3] = fe2O3;
    s.values[CaO] = caO;
    s.values[MS] = 1.5f;
    s.values[MA] = 2.0f;
    s.values[LSF] = 1.0f;
    return s;
}

// The target is 13 and the tonnage 150, well within the 400 t the sources hold. With SiO2 at 10
// and 20 the target lies between them, so the two sources differ from it in opposite directions,
// by -3 and 7.
ModelInput TwoSources(OptimizationMode mode, int element = SiO2) {
    ModelInput input;
    input.request = {mode, element, 13.0, 150.0};
    input.sources = {Source("A", 200, 10), Source("B", 200, 20)};
    return input;
}

// Kept in element order, one per element, as the stored slots give them.
void Constrain(ModelInput& input, int e, double min, double max) {
    ElementLimits& limits = input.constraints;
    // Finds the first limit at or after e, which is either the one to replace or the place to
    // insert before. Adding Al2O3 to a list that holds CaO puts it in front.
    const auto at =
        std::find_if(limits.begin(), limits.end(), [e](const ElementLimit& l) { return l.element >= e; });
    const ElementLimit limit{e, min, max, std::string(ElementLabel(e))};
    // The end test has to come first, since at may not be read when no limit follows.
    if (at != limits.end() && at->element == e)
        *at = limit;
    else
        limits.insert(at, limit);
}

class ProgramBuilding : public ::testing::Test {
protected:
    // The coefficients outlive a single test, so they are reset before as well as after. Otherwise
    // a changed lsfSiO2 or lsfCaO would carry over into the numbers the next test expects.
    void SetUp() override { CurrentCoefficients() = ChemistryCoefficients{}; }
    void TearDown() override { CurrentCoefficients() = ChemistryCoefficients{}; }
};

TEST_F(ProgramBuilding, RowsOfAMinimizeRunInOrder) {
    ModelInput input = TwoSources(OptimizationMode::Minimize);
    Constrain(input, SiO2, 12, 14);
    const BuildResult built = BuildPrograms(input);
    ASSERT_FALSE(built.message);
    // A limit on the blend is not linear as a quotient, so it is multiplied out: the sum of (value
    // - bound) x tonnes is compared with 0. For the maximum of 14, 90 t of A and 60 t of B give -4
    // x 90 + 6 x 60 = 0, and that blend has exactly 14 % SiO2.
    const std::vector<Row> expected = {
        {{10 - 14, 20 - 14}, 0, LE},
        {{10 - 12, 20 - 12}, 0, GE}, // element rows: max then min
        {{1, 0}, 0, GE},
        {{1, 0}, 200, LE}, // source A
        {{0, 1}, 0, GE},
        {{0, 1}, 200, LE}, // source B
        {{1, 1}, 150, EQ}, // tonnage
    };
    EXPECT_EQ(built.programs.p1.rows, expected);
    EXPECT_EQ(built.programs.p1.objective, (std::vector<double>{10, 20}));
    // The two programs differ just where a target is approached from two sides; a Minimize gets
    // the same one twice.
    EXPECT_EQ(built.programs.p1, built.programs.p2);
}

TEST_F(ProgramBuilding, InitSizesPerMode) {
    // k = 2 constraints, n = 2 sources.
    struct Case {
        OptimizationMode mode;
        Sizes p1, p2;
    };
    // The sizes are rows, columns, sense, then the counts of GE, EQ and LE rows. Minimize has 2k +
    // 2n + 1 = 9: a maximum and a minimum per constraint, a lower and an upper row per source, and
    // the tonnage. Target adds one row, counted as GE in P1 and as LE in P2, and Maximize Tonnage
    // drops the EQ row.
    for (const Case& c : {
             Case{OptimizationMode::Minimize, {9, 2, -1, 4, 1, 4}, {9, 2, -1, 4, 1, 4}},
             Case{OptimizationMode::Maximize, {9, 2, 1, 4, 1, 4}, {9, 2, 1, 4, 1, 4}},
             Case{OptimizationMode::Target, {10, 2, -1, 5, 1, 4}, {10, 2, 1, 4, 1, 5}},
             Case{OptimizationMode::MaximizeTonnage, {8, 2, 1, 4, 0, 4}, {8, 2, 1, 4, 0, 4}},
         }) {
        ModelInput input = TwoSources(c.mode, CaO);
        Constrain(input, SiO2, 12, 14);
        Constrain(input, MgO, 0, 3);
        const BuildResult built = BuildPrograms(input);
        ASSERT_FALSE(built.message);
        EXPECT_EQ(built.programs.p1.InitSizes(), c.p1) << ModeLabel(c.mode);
        EXPECT_EQ(built.programs.p2.InitSizes(), c.p2) << ModeLabel(c.mode);
    }
}

TEST_F(ProgramBuilding, ElementRowsFollowElementOrderWithLinearisedRatios) {
    CurrentCoefficients().lsfSiO2 = 3.0f; // the rows read the current coefficients
    ModelInput input = TwoSources(OptimizationMode::Maximize);
    // The limits are set out of order on purpose; Constrain sorts them, so the rows below come as
    // MS, MA, LSF, C3S.
    Constrain(input, LSF, 0.9, 1.1);
    Constrain(input, MA, 1.0, 2.0);
    Constrain(input, MS, 2.0, 3.0);
    Constrain(input, C3S, 50, 60); // derived but linear: its stored value
    input.sources[0].values[C3S] = 55;
    // The reference keeps a returned temporary alive as long as rows is reached through plain
    // members. Were one of them turned into a function returning a reference, rows would dangle.
    const std::vector<Row>& rows = BuildPrograms(input).programs.p1.rows;
    // An assertion that ends the test here, because the lines below index up to rows[7].
    ASSERT_GE(rows.size(), 8u);
    // A: SiO2 10, Al2O3 4, Fe2O3 2, CaO 40; B: SiO2 20.
    EXPECT_EQ(rows[0], (Row{{10 - 3.0 * 6, 20 - 3.0 * 6}, 0, LE})); // MS max
    // A ratio limit is multiplied by its denominator: SiO2 - bound x (Al2O3 + Fe2O3). For A at the
    // minimum of 2 that is 10 - 2 x 6 = -2, for B 20 - 12 = 8.
    EXPECT_EQ(rows[1], (Row{{10 - 2.0 * 6, 20 - 2.0 * 6}, 0, GE})); // MS min
    EXPECT_EQ(rows[2], (Row{{4 - 2.0 * 2, 4 - 2.0 * 2}, 0, LE}));   // MA max
    EXPECT_EQ(rows[3], (Row{{4 - 1.0 * 2, 4 - 1.0 * 2}, 0, GE}));   // MA min
    // The default coefficients are floats, and 1.1f widened to double is not the double 1.1. The
    // cast repeats that widening, while the limit 1.1 further down stays a true double. For A the
    // denominator is about 30 + 4.4 + 1.4 = 35.8.
    const double lsfDenA = 3.0 * 10 + double(1.1f) * 4 + double(0.7f) * 2;
    const double lsfDenB = 3.0 * 20 + double(1.1f) * 4 + double(0.7f) * 2;
    // Compared to within a few units in the last place, since these products are not whole numbers
    // and may round differently from the builder's.
    EXPECT_DOUBLE_EQ(rows[4].coefficients[0], 40 - 1.1 * lsfDenA); // LSF max
    EXPECT_DOUBLE_EQ(rows[4].coefficients[1], 40 - 1.1 * lsfDenB);
    EXPECT_DOUBLE_EQ(rows[5].coefficients[0], 40 - 0.9 * lsfDenA); // LSF min
    // C3S has no denominator here, so the stored value is used directly. B's was never set and
    // counts as 0, which gives -60.
    EXPECT_EQ(rows[6], (Row{{55 - 60, 0 - 60}, 0, LE}));
    EXPECT_EQ(rows[7], (Row{{55 - 50, 0 - 50}, 0, GE}));
}

TEST_F(ProgramBuilding, ObjectivePerMode) {
    // A factor other than 1 makes its use visible: the LSF objective has to be 2 x 40 = 80 and not
    // 40.
    CurrentCoefficients().lsfCaO = 2.0f;
    struct Case {
        OptimizationMode mode;
        int element;
        std::vector<double> objective;
    };
    // For a ratio outside Target the objective is just the numerator, so MS gives the same 10 and
    // 20 as SiO2. In Target mode the denominator comes in through the target row: for MS, 10 - 13
    // x 6 = -68 and 20 - 78 = -58.
    for (const Case& c : {
             Case{OptimizationMode::Maximize, SiO2, {10, 20}},
             Case{OptimizationMode::Minimize, MS, {10, 20}},  // numerator only
             Case{OptimizationMode::Maximize, MA, {4, 4}},    // numerator only
             Case{OptimizationMode::Maximize, LSF, {80, 80}}, // lsfCaO x CaO
             Case{OptimizationMode::Target, SiO2, {-3, 7}},   // the target row's coefficients
             Case{OptimizationMode::Target, MS, {10 - 13.0 * 6, 20 - 13.0 * 6}},
             Case{OptimizationMode::MaximizeTonnage, SiO2, {1, 1}},
         }) {
        const BuildResult built = BuildPrograms(TwoSources(c.mode, c.element));
        EXPECT_EQ(built.programs.p1.objective, c.objective) << ModeLabel(c.mode) << " " << c.element;
        EXPECT_EQ(built.programs.p2.objective, c.objective) << ModeLabel(c.mode) << " " << c.element;
    }
}

TEST_F(ProgramBuilding, TargetRowBoundsP1FromAboveAndP2FromBelow) {
    const BuildResult built = BuildPrograms(TwoSources(OptimizationMode::Target));
    // P1 holds the blend at or above the target and minimizes the excess; P2 holds it at or below
    // and maximizes towards it. The better of the two is then the closest blend. 105 t of A and 45
    // t of B meet the target: -3 x 105 + 7 x 45 = 0.
    EXPECT_EQ(built.programs.p1.rows.front(), (Row{{-3, 7}, 0, GE}));
    EXPECT_EQ(built.programs.p2.rows.front(), (Row{{-3, 7}, 0, LE}));
    EXPECT_EQ(built.programs.p1.sense, -1);
    EXPECT_EQ(built.programs.p2.sense, 1);
}

TEST_F(ProgramBuilding, MaximizeTonnageHasNoTonnageRowAndNeedsNoElement) {
    ModelInput input = TwoSources(OptimizationMode::MaximizeTonnage);
    input.request.element.reset();
    const BuildResult built = BuildPrograms(input);
    ASSERT_FALSE(built.message);
    // The tonnage is the objective in this mode, so a row fixing it would leave nothing to
    // maximize.
    for (const Row& row : built.programs.p1.rows)
        EXPECT_NE(row.type, EQ);
    // An element index outside the list is a caller's error and throws, unlike missing data, which
    // comes back as a message.
    EXPECT_THROW(BuildPrograms(TwoSources(OptimizationMode::Minimize, kOptimizeElementCount)),
                 std::invalid_argument);
}

TEST_F(ProgramBuilding, FewerThanTwoSourcesBuildNothing) {
    ModelInput input = TwoSources(OptimizationMode::Maximize);
    input.sources.pop_back();
    const BuildResult built = BuildPrograms(input);
    // The message and the empty programs go together: a caller has to look at the message before
    // it solves anything.
    EXPECT_EQ(built.message, (ModelMessage{msg::SelectTwoSources, {}}));
    EXPECT_TRUE(built.programs.p1.rows.empty());
}

// An optimizer's own rows go between the shared ones and into the sizes.
TEST_F(ProgramBuilding, OptimizerRowsAreAddedThroughTheHooks) {
    struct ExtraRows : ModelRules {
        // Replaces the 1 per tonne in the tonnage row. With CaO 40 the coefficient is 0.4, while
        // the right side stays at the requested 150.
        double TonnageCoefficient(const OptimizationSource& source) const override {
            return source.values[CaO] / 100.0;
        }
        void AddRowsAfterElements(ProgramPair& pair, const ModelInput&) const override {
            pair.p1.AddRow({1, -1}, 5, LE);
            pair.p2.AddRow({1, -1}, 5, LE);
        }
        void AddRowsAfterTonnage(ProgramPair& pair, const ModelInput&) const override {
            // An empty coefficient list is filled up with a 0 per source, as rows[6] below shows.
            pair.p1.AddRow({}, 0, EQ);
            pair.p2.AddRow({}, 0, EQ);
        }
    };
    const BuildResult built = BuildPrograms(TwoSources(OptimizationMode::Maximize), ExtraRows{});
    // With no element limits the first hook's row comes first, then four source rows, the tonnage
    // row at index 5 and the second hook's row at index 6.
    const std::vector<Row>& rows = built.programs.p1.rows;
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows[0], (Row{{1, -1}, 5, LE}));
    EXPECT_EQ(rows[5], (Row{{0.4, 0.4}, 150, EQ}));
    EXPECT_EQ(rows[6], (Row{{0, 0}, 0, EQ}));
    // The hooks' rows are counted by their type: one LE more gives 3 and one EQ more gives 2.
    EXPECT_EQ(built.programs.p1.InitSizes(), (Sizes{7, 2, 1, 2, 2, 3}));
}

// An optimizer whose element list is not the element list (the coal list) reads its values itself.
TEST_F(ProgramBuilding, OptimizerWithItsOwnElementList) {
    struct OwnList : ModelRules {
        float ValueOf(const OptimizationSource& s, int e) const override {
            // The lookup is bounds-checked, so a source whose list is too short throws instead of
            // reading past its end.
            return s.listValues.at(size_t(e));
        }
        double ElementCoefficient(const OptimizationSource& s, int e, double bound) const override {
            return ValueOf(s, e) - bound;
        }
        double ObjectiveCoefficient(const OptimizationSource& s, int e) const override {
            return ValueOf(s, e);
        }
        // Has to cover index 24, the element requested below.
        int OptimizeListSize() const override { return 25; }
    };
    ModelInput input = TwoSources(OptimizationMode::Maximize, 24);
    // Added directly, because Constrain would take the label for index 23 from the ordinary
    // element list.
    input.constraints.push_back({23, 1, 2, "C3A"});
    input.sources[0].listValues.assign(25, 3.0f);
    input.sources[1].listValues.assign(25, 5.0f);
    BuildResult built = BuildPrograms(input, OwnList{});
    ASSERT_FALSE(built.message);
    EXPECT_EQ(built.programs.p1.rows[0], (Row{{3 - 2, 5 - 2}, 0, LE}));
    EXPECT_EQ(built.programs.p1.objective, (std::vector<double>{3, 5}));

    // The missing mark sits just in listValues, so finding it proves that the check reads through
    // ValueOf and not from the source's ordinary values.
    input.sources[1].listValues[23] = -1;
    built = BuildPrograms(input, OwnList{});
    EXPECT_EQ(built.message, (ModelMessage{msg::MissingValue, {"B"}}));
}

TEST(MissingValues, FirstHitInTheCheckOrderNamesItsSource) {
    struct Case {
        const char* what;
        OptimizationMode mode;
        std::function<void(ModelInput&)> setUp;
        std::optional<std::string> source; // named in 28503, nullopt: the run goes on
    };
    // The cases pin this order: constrained elements in element order, each over the sources in
    // turn, then the quantities, then the optimized element; Target swaps the last two. Each pair
    // of gaps is placed so that another order would name another source.
    const std::vector<Case> cases = {
        {"constrained element in the third source, before an earlier quantity", OptimizationMode::Minimize,
         [](ModelInput& in) {
             Constrain(in, CaO, 30, 50);
             in.sources[1].quantity = -1;
             in.sources[2].values[CaO] = -1;
         },
         "C"},
        {"constraints in element order", OptimizationMode::Minimize,
         [](ModelInput& in) {
             // Al2O3 comes before CaO whatever order they are set in, so B is named although A
             // also has a gap.
             Constrain(in, CaO, 30, 50);
             Constrain(in, Al2O3, 1, 9);
             in.sources[0].values[CaO] = -1;
             in.sources[1].values[Al2O3] = -1;
         },
         "B"},
        {"unconstrained, not optimized", OptimizationMode::Minimize,
         [](ModelInput& in) { in.sources[2].values[MgO] = -1; }, std::nullopt},
        {"quantity without any constraint", OptimizationMode::Maximize,
         [](ModelInput& in) { in.sources[2].quantity = -1; }, "C"},
        {"quantity before the optimized element", OptimizationMode::Maximize,
         [](ModelInput& in) {
             in.sources[0].values[SiO2] = -1;
             in.sources[1].quantity = -1;
         },
         "B"},
        {"in Target mode the optimized element comes before the quantity", OptimizationMode::Target,
         [](ModelInput& in) {
             in.sources[0].quantity = -1;
             in.sources[1].values[SiO2] = -1;
         },
         "B"},
        {"optimized element", OptimizationMode::Minimize,
         [](ModelInput& in) { in.sources[1].values[SiO2] = -1; }, "B"},
        {"optimized element is not used in Maximize Tonnage", OptimizationMode::MaximizeTonnage,
         [](ModelInput& in) { in.sources[1].values[SiO2] = -1; }, std::nullopt},
        {"a ratio tests its stored value, not its oxides", OptimizationMode::Minimize,
         [](ModelInput& in) {
             // The stored MS is still 1.5, which is what the check looks at.
             Constrain(in, MS, 2, 3);
             in.sources[0].values[Al2O3] = -1;
         },
         std::nullopt},
        {"a stored ratio of -1 stops although its oxides are fine", OptimizationMode::Minimize,
         [](ModelInput& in) {
             Constrain(in, LSF, 0.9, 1.1);
             in.sources[2].values[LSF] = -1;
         },
         "C"},
        {"a value just off -1 is a value", OptimizationMode::Minimize,
         [](ModelInput& in) { in.sources[0].values[SiO2] = -1.0001f; }, std::nullopt},
    };
    for (const Case& c : cases) {
        // Built afresh for each case, so that a gap set by one does not reach the next.
        ModelInput input;
        input.request = {c.mode, SiO2, 13, 150};
        input.sources = {Source("A", 200, 10), Source("B", 200, 20), Source("C", 200, 15)};
        c.setUp(input);
        const BuildResult built = BuildPrograms(input);
        if (c.source) {
            EXPECT_EQ(built.message, (ModelMessage{msg::MissingValue, {*c.source}})) << c.what;
            EXPECT_TRUE(built.programs.p1.rows.empty()) << c.what;
        } else {
            EXPECT_FALSE(built.message) << c.what;
        }
    }
}

TEST(Outcomes, CombiningTheTwoPrograms) {
    // The solver's outcome codes. A run can be used when at least one program ends with 1.
    constexpr int OK = 1, REJECTED = 0, UNBOUNDED = 2, INFEASIBLE = 3;
    const auto T = OptimizationMode::Target, M = OptimizationMode::Maximize;
    struct Case {
        OptimizationMode mode;
        int r1;
        double v1;
        int r2;
        double v2;
        int program;
        int message;
    };
    // An optimal program beats one that is not. With two optimal ones Target takes the figure
    // nearer to 13, and P2 on equal distance. With none, a rejected set-up decides the message,
    // unbounded is reported just when both are, and the rest counts as infeasible.
    for (const Case& c : {
             Case{M, OK, 5, OK, 9, 1, 0},                   // outside Target: P1
             Case{T, OK, 0, OK, 0, 2, 0},                   // tie: P2
             Case{T, OK, 12.5, OK, 14, 1, 0},               // |12.5 - 13| < |14 - 13|
             Case{T, OK, 14, OK, 12.5, 2, 0},               //
             Case{T, OK, 12, OK, 14, 2, 0},                 // equal distance: P2
             Case{M, INFEASIBLE, 0, OK, 3, 2, 0},           // only one optimal
             Case{M, OK, 3, REJECTED, 0, 1, 0},             //
             Case{M, REJECTED, 0, REJECTED, 0, 0, 29102},   //
             Case{M, UNBOUNDED, 0, UNBOUNDED, 0, 0, 29103}, //
             Case{M, INFEASIBLE, 0, INFEASIBLE, 0, 0, 29104},
             Case{M, UNBOUNDED, 0, INFEASIBLE, 0, 0, 29104}, // mixed: no feasible optimum
             Case{M, INFEASIBLE, 0, UNBOUNDED, 0, 0, 29104},
             Case{M, REJECTED, 0, INFEASIBLE, 0, 0, 29102}, // mixed with a rejected set-up
             Case{M, UNBOUNDED, 0, REJECTED, 0, 0, 29102},
         }) {
        const OutcomeChoice choice = CombineOutcomes(c.mode, 13.0, c.r1, c.v1, c.r2, c.v2);
        EXPECT_EQ(choice.program, c.program) << c.r1 << "/" << c.r2 << " " << c.v1 << "/" << c.v2;
        EXPECT_EQ(choice.message ? choice.message->id : 0, c.message) << c.r1 << "/" << c.r2;
        // Mixed means that neither program can be used and that they failed for different reasons.
        EXPECT_EQ(choice.mixed, c.program == 0 && c.r1 != c.r2) << c.r1 << "/" << c.r2;
    }
}

TEST(Outcomes, SourcesCountFromFiveThousandthsOfATonne) {
    // A value the solver could not give counts as 0, and so does 0.0049. From 0.005 on the number
    // is kept unrounded, and -0.006 keeps its sign.
    EXPECT_EQ(TonnesTaken({std::nullopt, 0.0049, 0.005, -0.006, 120.0}),
              (std::vector<double>{0, 0, 0.005, -0.006, 120.0}));
}

} // namespace
} // namespace kalvera

namespace kalvera {
namespace {

// A Target run over enough sources for its two programs to be solved side by side gives what solving
// them one after the other gives.
TEST(Outcomes, LargeTargetRunMatchesTheProgramsSolvedInTurn) {
    ModelInput input;
    input.request = {OptimizationMode::Target, SiO2, 14.5, 60000.0};
    // A source holds at least 500 t, so the 260 hold at least 130000 t, more than twice the
    // request. The remainders repeat the same data on each run without a random generator.
    for (int j = 0; j < 260; ++j) {
        // Grades spread over 8 to 22 % SiO2 and 30 to 50 % CaO, in an order that is not sorted.
        const float siO2 = 8.0f + static_cast<float>((j * 37) % 141) / 10.0f;
        const float caO = 30.0f + static_cast<float>((j * 53) % 201) / 10.0f;
        input.sources.push_back(Source("S" + std::to_string(j), 500.0 + (j * 71) % 900, siO2, 4, 2, caO));
    }
    Constrain(input, CaO, 40, 44);
    const OptimizationResult run = RunOptimization(input);
    ASSERT_TRUE(run.Succeeded());

    const BuildResult built = BuildPrograms(input);
    ClpSolve p1, p2;
    ASSERT_TRUE(LoadProgram(built.programs.p1, p1));
    ASSERT_TRUE(LoadProgram(built.programs.p2, p2));
    const int o1 = p1.Solve(), o2 = p2.Solve();
    const OutcomeChoice choice = CombineOutcomes(input.request.mode, input.request.target, o1,
                                                 p1.GetObjectiveValue(), o2, p2.GetObjectiveValue());
    ASSERT_FALSE(choice.message);
    EXPECT_EQ(run.program, choice.program);
    // Safe to read as "else P2" because the assertion above has ruled out a choice of 0.
    const ClpSolve& used = choice.program == 1 ? p1 : p2;
    std::vector<std::optional<double>> values;
    // The solver counts columns from 1, the sources from 0. Pushing in column order puts column j
    // at source j - 1.
    for (int j = 1; j <= static_cast<int>(input.sources.size()); ++j) {
        double x = 0;
        values.push_back(used.GetValue(j, x) ? std::optional<double>(x) : std::nullopt);
    }
    // Compared without a tolerance: solving side by side may not change even the last digit.
    EXPECT_EQ(run.tonnes, TonnesTaken(values));
    EXPECT_NEAR(run.total, 60000.0, 0.1);
}

} // namespace
} // namespace kalvera
