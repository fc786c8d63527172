#include "CombineFixture.h"

#include "combine/CombineBlasts.h"
#include "combine/WorkingCopy.h"
#include "database/DatabaseError.h"
#include "database/Statement.h"

namespace kalvera {
namespace {

using testing::MakeBlast;
using testing::SiO2Target;

class WorkingCopy : public testing::CombineDatabase {
protected:
    std::vector<std::string> Names(const std::string& table) {
        Statement s(db, "SELECT [Name] FROM " + QuoteName(table) + " ORDER BY rowid");
        std::vector<std::string> names;
        while (s.Step())
            names.push_back(s.ColumnText(0));
        return names;
    }
};

TEST_F(WorkingCopy, FillReplacesAnEarlierCopyAndEmptyDropsIt) {
    Insert(MakeBlast("STALE", 5, 10), 0.0, true, "temp-Blast"); // left behind by an earlier opening
    Insert(MakeBlast("B2", 1000, 16));
    Insert(MakeBlast("B1", 1000, 12));
    FillWorkingCopy(db);
    EXPECT_EQ(Names("temp-Blast"), (std::vector<std::string>{"B2", "B1"})); // stored order
    EXPECT_EQ(Names("temp-stdBlast"), (std::vector<std::string>{"B2", "B1"}));
    EXPECT_DOUBLE_EQ(Count("SELECT [SiO2] FROM [temp-stdBlast] WHERE [Name] = 'B1'"), 0.5);

    EmptyTempBlast(db);
    EXPECT_EQ(Count("SELECT count(*) FROM [temp-Blast]"), 0);
    EXPECT_EQ(Count("SELECT count(*) FROM [temp-stdBlast]"), 0);
    EXPECT_EQ(Count("SELECT count(*) FROM [Blast]"), 2);
}

TEST_F(WorkingCopy, SourceListAtOpeningAndOnRefresh) {
    Insert(MakeBlast("EMPTY", 0, 12), 150);
    Insert(MakeBlast("EDGE", 100, 12), 200);
    Insert(MakeBlast("OUT", 100, 12), 200.5);
    FillWorkingCopy(db);
    const CoordinateBox box{100, 200, -10, 10, -10, 10};
    EXPECT_EQ(ListWorkingCopyNames(db, false, box, true), (std::vector<std::string>{"EDGE", "OUT"}));
    EXPECT_EQ(ListWorkingCopyNames(db, true, box, false), (std::vector<std::string>{"EDGE", "EMPTY"}));
    EXPECT_EQ(ListWorkingCopyNames(db, true, box, true), (std::vector<std::string>{"EDGE"}));
}

TEST_F(WorkingCopy, TakingAPairLeavesTheRemainderOrDeletesTheBlast) {
    Insert(MakeBlast("A", 1000, 12));
    Insert(MakeBlast("B", 1000, 16));
    Insert(MakeBlast("C", 600, 16));
    Insert(MakeBlast("D", 0, 16));
    FillWorkingCopy(db);

    EXPECT_TRUE(TakeCombination(db, {{"A", "B"}, {600, 0}}).empty());
    EXPECT_DOUBLE_EQ(TempQuantity("A").ToDouble(), 400);
    EXPECT_DOUBLE_EQ(TempQuantity("B").ToDouble(), 1000); // got 0 t: kept as it was

    // A remainder of exactly 0 or below deletes the blast and its deviations; a name no longer there is
    // passed over.
    EXPECT_EQ(TakeCombination(db, {{"C", "B"}, {600, 1000}}), (std::vector<std::string>{"C", "B"}));
    EXPECT_EQ(TakeCombination(db, {{"C", "A"}, {1, 400.5}}), (std::vector<std::string>{"A"}));
    EXPECT_EQ(Names("temp-Blast"), (std::vector<std::string>{"D"}));
    EXPECT_EQ(Names("temp-stdBlast"), (std::vector<std::string>{"D"}));
    EXPECT_EQ(Count("SELECT count(*) FROM [Blast]"), 4); // only the copy changed
}

TEST_F(WorkingCopy, WriteBackReplacesTheBlastTablesAllOrNothing) {
    Insert(MakeBlast("A", 1000, 12));
    Insert(MakeBlast("B", 1000, 16));
    Insert(MakeBlast("NOSTD", 100, 16), 0.0, false);
    FillWorkingCopy(db);
    TakeCombination(db, {{"A", "B"}, {600, 1000}});

    // A failure half-way (here a refused deviation record) leaves Blast and stdBlast as they were.
    db.Execute("CREATE TRIGGER refuse BEFORE INSERT ON [stdBlast] BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_THROW(WriteBackWorkingCopy(db), DatabaseError);
    EXPECT_EQ(Names("Blast"), (std::vector<std::string>{"A", "B", "NOSTD"}));
    EXPECT_EQ(Names("stdBlast"), (std::vector<std::string>{"A", "B"}));
    EXPECT_DOUBLE_EQ(QuantityOf("A").ToDouble(), 1000);

    db.Execute("DROP TRIGGER refuse");
    WriteBackWorkingCopy(db);
    EXPECT_EQ(Names("Blast"), (std::vector<std::string>{"A", "NOSTD"}));
    EXPECT_EQ(Names("stdBlast"), (std::vector<std::string>{"A"}));
    EXPECT_DOUBLE_EQ(QuantityOf("A").ToDouble(), 400);
    EXPECT_DOUBLE_EQ(Count("SELECT [SiO2] FROM [Blast] WHERE [Name] = 'A'"), 12);
    EXPECT_EQ(Count("SELECT count(*) FROM [temp-Blast]"), 2); // the copy stays for further periods
}

TEST_F(WorkingCopy, CombineRefusalsAndNoSuccess) {
    Insert(MakeBlast("A", 1000, 12));
    Insert(MakeBlast("B", 1000, 16));
    Insert(MakeBlast("A40", 40, 12));
    FillWorkingCopy(db);
    CCombinationParameters p;
    struct Case {
        const char* what;
        std::vector<std::string> selected;
        std::function<void(CombinationSetup&)> change;
        int message;
    };
    const std::vector<Case> cases{
        {"one blast", {"A"}, [](auto&) {}, msg::SelectTwoSources},
        {"tonnage 0", {"A", "B"}, [](auto& s) { s.tonnage = 0; }, msg::CombinationTonnage},
        {"closest grade without element",
         {"A", "B"},
         [](auto& s) { s.ranking = 0; },
         msg::CombinationRankingElement},
        {"inventory grade without element",
         {"A", "B"},
         [](auto& s) { s.ranking = 1; },
         msg::CombinationRankingElement},
        {"infeasible", {"A40", "B"}, [](auto&) {}, msg::SuccessfulCombinations},
    };
    for (const Case& c : cases) {
        CombinationSetup setup = SiO2Target(100, 14);
        c.change(setup);
        const CombineRun run = RunCombination(db, setup, c.selected, p, 1);
        ASSERT_TRUE(run.message) << c.what;
        EXPECT_EQ(run.message->id, c.message) << c.what;
        EXPECT_DOUBLE_EQ(p.tonnage, setup.tonnage) << c.what;
    }
    const CombineRun none = RunCombination(db, SiO2Target(100, 14), {"A40", "B"}, p, 1);
    EXPECT_EQ(FormatMessage(none.message->id, none.message->args),
              "0 successful combinations of 2 blasts were found");
    EXPECT_EQ(p.selected, (std::vector<std::string>{"A40", "B"}));
}

TEST_F(WorkingCopy, ABlastWithoutDeviationsIsLeftOutAndNamed) {
    Insert(MakeBlast("A", 1000, 12));
    Insert(MakeBlast("NOSTD", 1000, 13), 0.0, false);
    Insert(MakeBlast("B", 1000, 16));
    FillWorkingCopy(db);
    CCombinationParameters p;
    const CombineRun run = RunCombination(db, SiO2Target(100, 14), {"A", "NOSTD", "B"}, p, 3);
    ASSERT_FALSE(run.message);
    ASSERT_EQ(run.outcome.successes.size(), 1u);
    EXPECT_EQ(run.outcome.successes[0].names, (std::vector<std::string>{"A", "B"}));
    const std::string& r = run.outcome.report;
    EXPECT_NE(
        r.find("from a series of 2 blasts\r\nBlast NOSTD is left out: the working copy holds no standard "
               "deviations for it\r\nNumber of combinations to analyse: 1\r\n"),
        std::string::npos);
    EXPECT_NE(r.find("Results for Period #3\r\n"), std::string::npos);
}

} // namespace
} // namespace kalvera
