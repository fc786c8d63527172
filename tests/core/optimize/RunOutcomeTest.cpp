#include "optimize/RunOutcome.h"
#include "chemistry/ChemistryCoefficients.h"
#include "chemistry/DerivedElements.h"
#include "optimize/blast/BlastOptimization.h"
#include "project/ParameterRequests.h"

#include "TestBlasts.h"

#include <gtest/gtest.h>

namespace kalvera {
namespace {

using test::Blast;

COptimizationParameters Minimize(double tonnage) {
    COptimizationParameters p;
    p.mode = -1;
    p.element = "SiO2";
    p.tonnage = tonnage;
    return p;
}

TEST(RunOutcome, MessagesOfTheSolveAreSolverOutcomesTheOthersModelMessages) {
    struct Case {
        std::optional<ModelMessage> message;
        bool cancelled;
        RunEnd end;
    };
    const Case cases[] = {
        {std::nullopt, false, RunEnd::Result},
        {ModelMessage{msg::ConstraintsNotProcessed, {}}, false, RunEnd::SolverOutcome},
        {ModelMessage{msg::Unbounded, {}}, false, RunEnd::SolverOutcome},
        {ModelMessage{msg::Infeasible, {}}, false, RunEnd::SolverOutcome},
        {ModelMessage{msg::SelectTwoSources, {}}, false, RunEnd::ModelMessage},
        {ModelMessage{msg::SolverInitFailed, {}}, false, RunEnd::ModelMessage},
        {ModelMessage{msg::ConstraintsNotProcessed, {}}, true, RunEnd::Cancelled},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EndOf(c.message, c.cancelled), c.end) << (c.message ? c.message->id : 0);
}

TEST(RunOutcome, AMixedPairIsMixedOnlyWhereTheOptimizerShowsNothingForIt) {
    OptimizationResult result;
    result.mixed = true;
    result.message = ModelMessage{msg::Infeasible, {}};
    const RunOutcome silent = OutcomeOf(result, "unused", nullptr, true);
    EXPECT_EQ(silent.end, RunEnd::Mixed);
    EXPECT_TRUE(silent.Solved());
    const RunOutcome told = OutcomeOf(result, "unused", nullptr, false);
    EXPECT_EQ(told.end, RunEnd::SolverOutcome);
    EXPECT_EQ(told.message, result.message);
    EXPECT_TRUE(told.report.empty());
}

TEST(RunOutcome, ASolvedRunCarriesItsReportRequestAndPrograms) {
    CurrentCoefficients() = ChemistryCoefficients{};
    const std::vector<BLAST> blasts = {Blast("B1", 500, 14), Blast("B2", 500, 16)};
    const BlastOptimizationRun run = OptimizeBlasts(RequestOf(Minimize(700)), blasts, {});
    const RunOutcome outcome = run.Outcome();
    ASSERT_EQ(outcome.end, RunEnd::Result);
    EXPECT_FALSE(outcome.message);
    EXPECT_EQ(outcome.report, run.report);
    EXPECT_FALSE(outcome.report.empty());
    ASSERT_NE(outcome.input, nullptr);
    EXPECT_EQ(outcome.input->sources.size(), 2u);
    EXPECT_EQ(outcome.input->request.tonnage, 700);
    EXPECT_EQ(outcome.programs, &run.result.programs);
    EXPECT_EQ(outcome.program, 1);

    const RunOutcome infeasible = OptimizeBlasts(RequestOf(Minimize(5000)), blasts, {}).Outcome();
    EXPECT_EQ(infeasible.end, RunEnd::SolverOutcome);
    EXPECT_EQ(infeasible.message, (ModelMessage{msg::Infeasible, {}}));
    EXPECT_TRUE(infeasible.report.empty());
}

} // namespace
} // namespace kalvera
