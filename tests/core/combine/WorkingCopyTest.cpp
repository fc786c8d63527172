#include "CombineFixture.h"

#include "combine/CombineBlasts.h"
#include "combine/WorkingCopy.h"
#include "database/DatabaseError.h"
#include "database/Statement.h"
#include "messages/MessageTable.h"
#include "messages/ScriptedUserInterface.h"
#include "optimize/blast/BlastStockpileSave.h"

namespace kalvera {
namespace {

using testing::MakeBlast;
using testing::SiO2Target;

class CombineWorkingCopy : public testing::CombineDatabase {
protected:
    std::vector<std::string> Names(const std::string& table) { return NamesIn(db, table); }
    static std::vector<std::string> NamesIn(Database& in, const std::string& table) {
        Statement s(in, "SELECT [Name] FROM " + table + " ORDER BY rowid");
        std::vector<std::string> names;
        while (s.Step())
            names.push_back(s.ColumnText(0));
        return names;
    }
    bool HasCopy(Database& in) {
        return in.QueryValue("SELECT count(*) FROM sqlite_temp_master WHERE type = 'table'").ToDouble() > 0;
    }
    // A second program on the same file.
    std::unique_ptr<Database> Other() {
        auto other = std::make_unique<Database>();
        other->Open(path_.string());
        return other;
    }
    ScriptedUserInterface ui;
};

TEST_F(CombineWorkingCopy, EachRunHasItsOwnCopyThatGoesWithIt) {
    Insert(MakeBlast("STALE", 5, 10), 0.0, true, "temp-Blast"); // in the file's shared table
    Insert(MakeBlast("B2", 1000, 16));
    Insert(MakeBlast("B1", 1000, 12));
    const std::unique_ptr<Database> other = Other();
    {
        WorkingCopy copy(db);
        EXPECT_EQ(Names("[temp-Blast]"), (std::vector<std::string>{"B2", "B1"})); // stored order
        EXPECT_EQ(Names("[temp-stdBlast]"), (std::vector<std::string>{"B2", "B1"}));
        EXPECT_DOUBLE_EQ(Count("SELECT [SiO2] FROM [temp-stdBlast] WHERE [Name] = 'B1'"), 0.5);

        // Another connection neither sees this copy nor disturbs it with its own.
        EXPECT_EQ(NamesIn(*other, "[temp-Blast]"), (std::vector<std::string>{"STALE"}));
        WorkingCopy second(*other);
        second.Take({{"B1", "B2"}, {1000, 0}});
        EXPECT_EQ(NamesIn(*other, "[temp-Blast]"), (std::vector<std::string>{"B2"}));
        EXPECT_EQ(Names("[temp-Blast]"), (std::vector<std::string>{"B2", "B1"}));
        EXPECT_DOUBLE_EQ(TempQuantity("B1").ToDouble(), 1000);
    }
    EXPECT_FALSE(HasCopy(db));
    EXPECT_FALSE(HasCopy(*other));
    EXPECT_EQ(Names("main.[temp-Blast]"), (std::vector<std::string>{"STALE"}));
    EXPECT_EQ(Count("SELECT count(*) FROM [Blast]"), 2);

    // The blast optimization's OK still empties the shared tables.
    EmptyTempBlast(db);
    EXPECT_EQ(Count("SELECT count(*) FROM main.[temp-Blast]"), 0);
    EXPECT_EQ(Count("SELECT count(*) FROM main.[temp-stdBlast]"), 0);
}

TEST_F(CombineWorkingCopy, SourceListAtOpeningAndOnRefresh) {
    Insert(MakeBlast("EMPTY", 0, 12), 150);
    Insert(MakeBlast("EDGE", 100, 12), 200);
    Insert(MakeBlast("OUT", 100, 12), 200.5);
    WorkingCopy copy(db);
    const CoordinateBox box{100, 200, -10, 10, -10, 10};
    EXPECT_EQ(ListWorkingCopyNames(db, false, box, true), (std::vector<std::string>{"EDGE", "OUT"}));
    EXPECT_EQ(ListWorkingCopyNames(db, true, box, false), (std::vector<std::string>{"EDGE", "EMPTY"}));
    EXPECT_EQ(ListWorkingCopyNames(db, true, box, true), (std::vector<std::string>{"EDGE"}));
}

TEST_F(CombineWorkingCopy, TakingAPairLeavesTheRemainderOrDeletesTheBlast) {
    Insert(MakeBlast("A", 1000, 12));
    Insert(MakeBlast("B", 1000, 16));
    Insert(MakeBlast("C", 600, 16));
    Insert(MakeBlast("D", 0, 16));
    Insert(MakeBlast("E", 800, 16));
    WorkingCopy copy(db);
    EXPECT_FALSE(copy.HasUnwrittenTakings());

    EXPECT_TRUE(copy.Take({{"A", "B"}, {600, 0}}).empty());
    EXPECT_DOUBLE_EQ(TempQuantity("A").ToDouble(), 400);
    EXPECT_DOUBLE_EQ(TempQuantity("B").ToDouble(), 1000); // got 0 t: kept as it was
    EXPECT_TRUE(copy.HasUnwrittenTakings());

    // A remainder of exactly 0 or below deletes the blast and its deviations; a name no longer there is
    // passed over.
    EXPECT_EQ(copy.Take({{"C", "B"}, {600, 1000}}), (std::vector<std::string>{"C", "B"}));
    EXPECT_EQ(copy.Take({{"C", "A"}, {1, 400.5}}), (std::vector<std::string>{"A"}));

    // The rounding of the elimination: what is left within a gram of a whole figure is that figure,
    // and a gram over what is left uses the blast up.
    EXPECT_TRUE(copy.Take({{"E", "D"}, {600.0000000000001, 0}}).empty());
    EXPECT_EQ(TempQuantity("E").ToDouble(), 200.0);
    EXPECT_EQ(copy.Take({{"E", "D"}, {200.0000005, 0}}), (std::vector<std::string>{"E"}));
    EXPECT_EQ(Names("[temp-Blast]"), (std::vector<std::string>{"D"}));
    EXPECT_EQ(Names("[temp-stdBlast]"), (std::vector<std::string>{"D"}));
    EXPECT_EQ(Count("SELECT count(*) FROM [Blast]"), 5); // only the copy changed
}

// The period after a pair took 600 t of a blast of 800 t by elimination can take exactly the 200 t
// that are left.
TEST_F(CombineWorkingCopy, APairNeedingExactlyTheRemainderSucceeds) {
    Insert(MakeBlast("A", 800, 12));
    Insert(MakeBlast("B", 1000, 17.1f));
    Insert(MakeBlast("C", 1000, 14));
    WorkingCopy copy(db);
    CCombinationParameters p;
    // 600 t of A and 400 t of B on the target; the elimination gives 600.0000000000001 t.
    const double target = (600.0 * 12.0 + 400.0 * static_cast<double>(17.1f)) / 1000.0;
    const CombineRun first = RunCombination(db, SiO2Target(1000, target), {"A", "B"}, p, 1);
    ASSERT_FALSE(first.message);
    ASSERT_EQ(first.outcome.successes.size(), 1u);
    EXPECT_NEAR(first.outcome.successes[0].tonnages[0], 600, 1e-9);
    copy.Take(first.outcome.successes[0]);
    EXPECT_EQ(TempQuantity("A").ToDouble(), 200.0);

    CombinationSetup all = SiO2Target(200, 0);
    all.targetElement.reset(); // no target: the first blast gives the whole tonnage
    const CombineRun second = RunCombination(db, all, {"A", "C"}, p, 2);
    ASSERT_FALSE(second.message) << second.outcome.report;
    ASSERT_EQ(second.outcome.successes.size(), 1u);
    EXPECT_EQ(copy.Take(second.outcome.successes[0]), (std::vector<std::string>{"A"}));
    EXPECT_NE(second.outcome.report.find("200.00 tonnes of Blast A (100.00% of blast"), std::string::npos);
}

// Write-back applies what the pairs took to the live records: what another program saved or imported
// while the run was open stands, and only the blasts taken from are backed up and changed.
TEST_F(CombineWorkingCopy, WriteBackSubtractsWhatThePairsTookFromTheLiveRecords) {
    Insert(MakeBlast("A", 1000, 12));
    Insert(MakeBlast("B", 1000, 16));
    Insert(MakeBlast("C", 5000, 16));
    Insert(MakeBlast("D", 700, 16));
    WorkingCopy copy(db);
    copy.Take({{"A", "B"}, {600, 400}});
    copy.Take({{"A", "D"}, {100, 699.95}}); // D left with 0.05 t: the file's blast goes

    // Meanwhile another program saves a stockpile taking 3 000 t of C and 200 t of A, changes B's
    // grade and imports a blast.
    const std::unique_ptr<Database> other = Other();
    ScriptedUserInterface saver;
    saver.promptValues.push_back("MID");
    saver.answers.push_back(true);
    BlastStockpileInput input;
    input.blasts = {"C", "A"};
    input.tonnes = {3000, 200};
    ASSERT_TRUE(SaveBlastStockpile(*other, saver, input).saved);
    other->Execute("UPDATE [Blast] SET [CaO] = 45 WHERE [Name] = 'B'");
    other->Execute("INSERT INTO [Blast] ([Name], [Quantity]) VALUES ('NEW', 900)");
    other->Execute("INSERT INTO [stdBlast] ([Name]) VALUES ('NEW')");

    const WriteBackResult result = copy.WriteBack(ui);
    EXPECT_FALSE(result.refused);
    EXPECT_EQ(result.blastsReduced, 2);
    EXPECT_EQ(result.blastsDeleted, 1);
    EXPECT_FALSE(copy.HasUnwrittenTakings());
    EXPECT_DOUBLE_EQ(QuantityOf("A").ToDouble(), 1000 - 200 - 700);
    EXPECT_DOUBLE_EQ(QuantityOf("B").ToDouble(), 600);
    EXPECT_DOUBLE_EQ(Count("SELECT [CaO] FROM [Blast] WHERE [Name] = 'B'"), 45);
    EXPECT_DOUBLE_EQ(QuantityOf("C").ToDouble(), 2000); // the save's subtraction stands
    EXPECT_DOUBLE_EQ(QuantityOf("NEW").ToDouble(), 900);
    EXPECT_EQ(Names("[Blast]"), (std::vector<std::string>{"A", "B", "C", "NEW"}));
    EXPECT_EQ(Names("[stdBlast]"), (std::vector<std::string>{"A", "B", "C", "NEW"}));
    // Each blast backed up once more, as it stood before the write-back: A and C by the save, then A, B
    // and D.
    EXPECT_EQ(Names("[backup-Blast]"), (std::vector<std::string>{"C", "A", "A", "B", "D"}));
    EXPECT_DOUBLE_EQ(Count("SELECT [Quantity] FROM [backup-Blast] WHERE rowid = 3"), 800);
    EXPECT_EQ(Count("SELECT count(*) FROM [backup-stdBlast]"), 5);

    // The copy stays for further periods; written pairs are not written again.
    EXPECT_DOUBLE_EQ(TempQuantity("A").ToDouble(), 300);
    EXPECT_FALSE(copy.WriteBack(ui).refused);
    EXPECT_DOUBLE_EQ(QuantityOf("A").ToDouble(), 100);
}

TEST_F(CombineWorkingCopy, WriteBackIsRefusedWholeWhenABlastNoLongerHoldsWhatWasTaken) {
    struct Case {
        const char* what;
        const char* change; // by another program during the run
        int message;
    };
    const std::vector<Case> cases{
        {"gone", "DELETE FROM [Blast] WHERE [Name] = 'B'", msg::SourceGone},
        {"holds less", "UPDATE [Blast] SET [Quantity] = 399.8 WHERE [Name] = 'B'", msg::SourceHoldsLess},
    };
    for (const Case& c : cases) {
        db.Execute("DELETE FROM [Blast]");
        Insert(MakeBlast("A", 1000, 12));
        Insert(MakeBlast("B", 1000, 16));
        ScriptedUserInterface told;
        WorkingCopy copy(db);
        copy.Take({{"A", "B"}, {600, 400}});
        Other()->Execute(c.change);
        EXPECT_TRUE(copy.WriteBack(told).refused) << c.what;
        EXPECT_EQ(told.Ids(), std::vector<int>{c.message}) << c.what;
        EXPECT_DOUBLE_EQ(QuantityOf("A").ToDouble(), 1000) << c.what; // nothing written
        EXPECT_EQ(Count("SELECT count(*) FROM [backup-Blast]"), 0) << c.what;
        EXPECT_TRUE(copy.HasUnwrittenTakings()) << c.what;
    }
    // Within the save rule's 0.1 t the blast is used up.
    db.Execute("DELETE FROM [Blast]");
    Insert(MakeBlast("A", 1000, 12));
    Insert(MakeBlast("B", 399.95, 16));
    WorkingCopy copy(db);
    copy.Take({{"A", "B"}, {600, 399.95}});
    Other()->Execute("UPDATE [Blast] SET [Quantity] = 399.9 WHERE [Name] = 'B'");
    EXPECT_FALSE(copy.WriteBack(ui).refused);
    EXPECT_EQ(Names("[Blast]"), (std::vector<std::string>{"A"}));
}

TEST_F(CombineWorkingCopy, AFailedWriteBackWritesNothingAndCanBeRepeated) {
    Insert(MakeBlast("A", 1000, 12));
    Insert(MakeBlast("B", 1000, 16));
    WorkingCopy copy(db);
    copy.Take({{"A", "B"}, {600, 1000}});
    // A failure half-way (here the second backup refused) leaves Blast, stdBlast and the backups as they
    // were.
    db.Execute("CREATE TRIGGER refuse BEFORE INSERT ON [backup-Blast] WHEN NEW.[Name] = 'B' BEGIN "
               "SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_THROW(copy.WriteBack(ui), DatabaseError);
    EXPECT_EQ(Names("[Blast]"), (std::vector<std::string>{"A", "B"}));
    EXPECT_DOUBLE_EQ(QuantityOf("A").ToDouble(), 1000);
    EXPECT_EQ(Count("SELECT count(*) FROM [backup-Blast]"), 0);
    EXPECT_TRUE(copy.HasUnwrittenTakings());

    db.Execute("DROP TRIGGER refuse");
    EXPECT_FALSE(copy.WriteBack(ui).refused);
    EXPECT_EQ(Names("[Blast]"), (std::vector<std::string>{"A"}));
    EXPECT_EQ(Names("[stdBlast]"), (std::vector<std::string>{"A"}));
    EXPECT_DOUBLE_EQ(QuantityOf("A").ToDouble(), 400);
    EXPECT_DOUBLE_EQ(Count("SELECT [SiO2] FROM [Blast] WHERE [Name] = 'A'"), 12);
}

TEST_F(CombineWorkingCopy, CombineRefusalsAndNoSuccess) {
    Insert(MakeBlast("A", 1000, 12));
    Insert(MakeBlast("B", 1000, 16));
    Insert(MakeBlast("A40", 40, 12));
    WorkingCopy copy(db);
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

TEST_F(CombineWorkingCopy, ABlastWithoutDeviationsIsLeftOutAndNamed) {
    Insert(MakeBlast("A", 1000, 12));
    Insert(MakeBlast("NOSTD", 1000, 13), 0.0, false);
    Insert(MakeBlast("B", 1000, 16));
    WorkingCopy copy(db);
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
