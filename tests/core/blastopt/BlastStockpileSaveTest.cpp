/*
 * Checks how an optimized blend is saved as a stockpile and, if the user agrees, subtracted from
 * the blasts it came from. Each save is driven by a scripted user interface that supplies the
 * stockpile name and the answer to the subtract question, and the tests then read the tables to
 * see what was written. They cover backups, reduction and deletion, refusals, cancelling, and
 * rollback when the engine fails midway. One test calls the shortfall search directly, and the
 * last runs the optimizer to feed the save.
 */
#include "BlastFixture.h"
#include "project/ParameterRequests.h"

#include "chemistry/ChemistryCoefficients.h"
#include "database/DatabaseError.h"
#include "database/Recordset.h"
#include "messages/ScriptedUserInterface.h"
#include "optimize/blast/BlastOptimizationDialogRules.h"
#include "optimize/blast/BlastStockpileSave.h"

#include <tuple>

namespace kalvera {
namespace {

using testing::BlastDatabase;

class BlastStockpileSave : public BlastDatabase {
protected:
    // The coefficients are shared beyond one test, so they are reset to keep another test's values
    // out of the derived chemistry. The three blasts hold 500 t each, the figure the expectations
    // below count from.
    void SetUp() override {
        BlastDatabase::SetUp();
        CurrentCoefficients() = ChemistryCoefficients{};
        AddBlast({"A", 500});
        AddBlast({"B", 500});
        AddBlast({"C", 500});
    }

    // Names and tonnes are matched by position. Each element gets a different value (1.5, 2.5, 3.5
    // and so on), so a value written to the wrong column shows up.
    static BlastStockpileInput Taken(std::vector<std::string> names, std::vector<double> tonnes) {
        BlastStockpileInput input{std::move(names), std::move(tonnes), {}};
        for (int e = 0; e < kElementCount; ++e)
            input.composition[static_cast<size_t>(e)] = 1.5 + e;
        return input;
    }

    // Scripts one reply to the name prompt and one to the subtract question. An empty name stands
    // for Cancel, in which case the second reply stays unused.
    ScriptedUserInterface Answering(std::optional<std::string> name, bool subtract) {
        ScriptedUserInterface ui;
        ui.promptValues.push_back(std::move(name));
        ui.answers.push_back(subtract);
        return ui;
    }

    double Stockpiles(const std::string& name) {
        return Count("SELECT count(*) FROM [Stockpile] WHERE [Name] = ?", {Variant(name)});
    }
    // A table name cannot be bound as a parameter, so it is quoted into the text, which the hyphen
    // in names like backup-Blast requires; the blast name is bound.
    double Backups(const std::string& table, const std::string& name) {
        return Count("SELECT count(*) FROM " + QuoteName(table) + " WHERE [Name] = ?", {Variant(name)});
    }
};

TEST_F(BlastStockpileSave, YesReducesOrDeletesEveryBlastTakenFromAfterBackingItUp) {
    ScriptedUserInterface ui = Answering("SP-1", true);
    const BlastStockpileSaveResult result =
        SaveBlastStockpile(db, ui, Taken({"A", "B", "C"}, {499.95, 499.8, 0.0001}));
    // Comparing the whole list fixes the order of the questions and shows that nothing else was
    // asked or told.
    EXPECT_EQ(ui.Ids(), (std::vector<int>{msg::StockpileNamePrompt, msg::SubtractQuantities}));
    EXPECT_TRUE(result.saved);
    EXPECT_EQ(result.blastsDeleted, 1);
    EXPECT_EQ(result.blastsReduced, 1);

    // 0.05 t left: gone, with its deviations; 0.2 t left: kept; 0.0001 t taken: never touched.
    EXPECT_TRUE(QuantityOf("A").IsNull());
    EXPECT_EQ(Count("SELECT count(*) FROM [stdBlast] WHERE [Name] = 'A'"), 0);
    EXPECT_NEAR(QuantityOf("B").ToDouble(), 0.2, 1e-9);
    EXPECT_EQ(QuantityOf("C").ToDouble(), 500);
    for (const char* name : {"A", "B"}) {
        EXPECT_EQ(Backups("backup-Blast", name), 1) << name;
        EXPECT_EQ(Backups("backup-stdBlast", name), 1) << name;
    }
    // The backup holds the 500 t from before the subtraction, not what was left.
    EXPECT_EQ(db.QueryValue("SELECT [Quantity] FROM [backup-Blast] WHERE [Name] = 'A'").ToDouble(), 500);
    EXPECT_EQ(db.QueryValue("SELECT [SiO2] FROM [backup-stdBlast] WHERE [Name] = 'A'").ToDouble(), 0.5);
    EXPECT_EQ(Backups("backup-Blast", "C") + Backups("backup-stdBlast", "C"), 0);

    // The stockpile: the name, one blank as source, every tonne of the selection and the blend.
    Recordset sp = Recordset::OpenQuery(db, "Select * From [Stockpile] Where [Name] = 'SP-1'");
    ASSERT_EQ(sp.GetRecordCount(), 1);
    EXPECT_EQ(sp.GetField("Source").Text(), " ");
    // C's 0.0001 t counts here although C itself is left alone; the tolerance is small enough to
    // notice if it were missing.
    EXPECT_NEAR(sp.GetField("Quantity").ToDouble(), 499.95 + 499.8 + 0.0001, 1e-9);
    for (int e = 0; e < kElementCount; ++e)
        EXPECT_EQ(sp.GetField(ElementFieldName(e)).ToFloat(), 1.5f + static_cast<float>(e)) << e;
}

// With a yes, 499.95 t would delete A and 100 t would reduce B; with a no, both keep their 500 t
// and no backup is made.
TEST_F(BlastStockpileSave, NoWritesOnlyTheStockpile) {
    ScriptedUserInterface ui = Answering("SP-1", false);
    EXPECT_TRUE(SaveBlastStockpile(db, ui, Taken({"A", "B"}, {499.95, 100})).saved);
    EXPECT_EQ(Stockpiles("SP-1"), 1);
    EXPECT_EQ(QuantityOf("A").ToDouble(), 500);
    EXPECT_EQ(QuantityOf("B").ToDouble(), 500);
    EXPECT_EQ(Count("SELECT count(*) FROM [backup-Blast]") + Count("SELECT count(*) FROM [backup-stdBlast]"),
              0);
}

// A goes from 500 to 350 to 200 t, so its two backups hold 500 and 350. The same stockpile name is
// accepted twice and gives two records.
TEST_F(BlastStockpileSave, TwoPressesBackUpAndReduceTwice) {
    for (int press = 0; press < 2; ++press) {
        ScriptedUserInterface ui = Answering("Twice", true);
        SaveBlastStockpile(db, ui, Taken({"A", "B"}, {150, 0}));
    }
    EXPECT_EQ(Stockpiles("Twice"), 2);
    EXPECT_NEAR(QuantityOf("A").ToDouble(), 200, 1e-9);
    Recordset backups = Recordset::OpenQuery(db, "Select * From [backup-Blast] Where [Name] = 'A'");
    ASSERT_EQ(backups.GetRecordCount(), 2);
    EXPECT_EQ(backups.GetField("Quantity").ToDouble(), 500);
    backups.MoveNext();
    EXPECT_EQ(backups.GetField("Quantity").ToDouble(), 350);
    EXPECT_EQ(Backups("backup-stdBlast", "A"), 2);
}

TEST_F(BlastStockpileSave, SubtractingFromABlastThatNoLongerHoldsTheTonnesWritesNothing) {
    struct Case {
        std::vector<std::string> blasts;
        std::vector<double> tonnes;
        int message;
        std::string text;
    } cases[] = {
        {{"A", "gone"},
         {100, 10},
         msg::SourceGone,
         "Blast \"gone\" is no longer in the database; run the optimization again"},
        {{"A", "B"},
         {100, 500.2},
         msg::SourceHoldsLess,
         "Blast \"B\" holds less than the 500.200 t this result takes from it; run the optimization again"},
        // Two entries of one blast take from the same 500 t.
        {{"C", "C"}, {300, 300}, msg::SourceHoldsLess, "Blast \"C\" holds less than the 600.000 t"},
        // Also when they spell it in other capitals, which the engines read as the same name.
        {{"C", "c"}, {300, 300}, msg::SourceHoldsLess, "Blast \"C\" holds less than the 600.000 t"},
    };
    // Each case starts from the same 500 t per blast, which holds only because the refusal before
    // it wrote nothing.
    for (const Case& c : cases) {
        ScriptedUserInterface ui = Answering("SP-X", true);
        const BlastStockpileSaveResult result = SaveBlastStockpile(db, ui, Taken(c.blasts, c.tonnes));
        EXPECT_FALSE(result.saved);
        EXPECT_TRUE(result.refused);
        // The name prompt, the subtract question and then the refusal: the blasts are checked only
        // once the user has agreed to subtract.
        ASSERT_EQ(ui.shown.size(), 3u);
        EXPECT_EQ(ui.shown[2].id, c.message);
        // Compares the beginning of the message only, so a case may give a shortened text.
        EXPECT_EQ(ui.shown[2].text.rfind(c.text, 0), 0u) << ui.shown[2].text;
        EXPECT_EQ(Stockpiles("SP-X"), 0);
        // A is included because its 100 t could have been taken: one bad source stops the whole
        // save.
        for (const char* name : {"A", "B", "C"})
            EXPECT_EQ(QuantityOf(name).ToDouble(), 500) << name;
        EXPECT_EQ(Count("SELECT count(*) FROM [backup-Blast]"), 0);
    }

    // Less than 0.1 t short is the solver's rounding: the blast is used up.
    ScriptedUserInterface ui = Answering("SP-Y", true);
    // 500.05 t is asked of a blast holding 500 t, a shortfall of 0.05 t, so the save goes through
    // and A is deleted.
    EXPECT_TRUE(SaveBlastStockpile(db, ui, Taken({"A"}, {500.05})).saved);
    EXPECT_TRUE(QuantityOf("A").IsNull());
    // A second press after the first emptied the blast is refused.
    ScriptedUserInterface again = Answering("SP-Y", true);
    EXPECT_TRUE(SaveBlastStockpile(db, again, Taken({"A"}, {500.05})).refused);
    EXPECT_EQ(Stockpiles("SP-Y"), 1);
    // Without subtracting nothing is checked.
    ScriptedUserInterface no = Answering("SP-Z", false);
    // A is already gone at this point, yet the stockpile is saved because nothing is to be taken
    // from it.
    EXPECT_TRUE(SaveBlastStockpile(db, no, Taken({"A"}, {500.05})).saved);
}

TEST_F(BlastStockpileSave, ShortfallOfRecordsKeyedByNameAndSourceLooksAtTheFirstInStoredOrder) {
    // Two records share the key S and Q1, with 100 t stored before 900 t, so the result shows
    // which of them is looked at.
    for (const auto& [name, source, quantity] :
         {std::tuple{"S", "Q1", 100.0}, std::tuple{"S", "Q1", 900.0}, std::tuple{"S", "Q2", 50.0}})
        db.Execute("INSERT INTO [Stockpile] ([Name], [Source], [Quantity]) VALUES (?, ?, ?)",
                   {Variant(name), Variant(source), Variant(quantity)});
    // 60 t fits the first Q1 record, and taking exactly the 50 t that Q2 holds is no shortfall.
    EXPECT_FALSE(FindSourceShortfall(db, "Stockpile", {{"S", "Q1", 60}, {"S", "Q2", 50}}));
    // An amount as small as 0.0001 t counts as nothing taken, so even a record that does not exist
    // is not reported.
    EXPECT_FALSE(FindSourceShortfall(db, "Stockpile", {{"S", "Q1", 0.0001}, {"nowhere", "Q1", 0.0001}}));

    // The two entries are summed to 120 t and compared with the first record's 100 t; the 900 t
    // record does not help.
    const std::optional<SourceShortfall> summed =
        FindSourceShortfall(db, "Stockpile", {{"S", "Q1", 60}, {"S", "Q1", 60}});
    ASSERT_TRUE(summed);
    EXPECT_EQ(summed->taken, 120);
    EXPECT_EQ(summed->holds, 100);
    EXPECT_EQ(summed->source, "Q1");

    const std::optional<SourceShortfall> gone = FindSourceShortfall(db, "Stockpile", {{"S", "Q3", 1}});
    ASSERT_TRUE(gone);
    // An empty holds means that no record has the key, as opposed to one that holds too little.
    EXPECT_FALSE(gone->holds);
}

TEST_F(BlastStockpileSave, CancelInTheNamePromptSavesNothingAndAsksNothingMore) {
    ScriptedUserInterface ui = Answering(std::nullopt, true);
    const BlastStockpileSaveResult result = SaveBlastStockpile(db, ui, Taken({"A", "B"}, {100, 100}));
    EXPECT_FALSE(result.saved);
    EXPECT_EQ(ui.Ids(), (std::vector<int>{msg::StockpileNamePrompt}));
    EXPECT_EQ(Count("SELECT count(*) FROM [Stockpile]"), 4); // the Actual stockpiles only
    EXPECT_EQ(QuantityOf("A").ToDouble(), 500);
}

// A name the table cannot take is refused with a message of our own before 29111 is asked.
TEST_F(BlastStockpileSave, RefusedNameIsToldBeforeTheSubtractQuestionAndWritesNothing) {
    struct Case {
        std::string name;
        int message;
    };
    // 51 characters is one more than the longest accepted name; the tab and the line feed share
    // one message.
    for (const Case& c :
         {Case{"", msg::NameEmpty}, Case{std::string(51, 'x'), msg::NameTooLong},
          Case{"Pile\tNorth", msg::NameControlCharacter}, Case{"Pile\nNorth", msg::NameControlCharacter}}) {
        ScriptedUserInterface ui = Answering(c.name, true);
        const BlastStockpileSaveResult result = SaveBlastStockpile(db, ui, Taken({"A", "B"}, {100, 100}));
        EXPECT_FALSE(result.saved);
        EXPECT_TRUE(result.refused);
        // The scripted yes is never asked for, so the list ends with the refusal.
        EXPECT_EQ(ui.Ids(), (std::vector<int>{msg::StockpileNamePrompt, c.message})) << c.name;
    }
    EXPECT_EQ(Count("SELECT count(*) FROM [Stockpile]"), 4);
    EXPECT_EQ(QuantityOf("A").ToDouble(), 500);
    EXPECT_EQ(Count("SELECT count(*) FROM [backup-Blast]"), 0);

    // Fifty characters are taken, whatever their bytes.
    std::string fifty;
    // Adds a character of two bytes in UTF-8, so the name is 50 characters but 100 bytes long and
    // shows that the limit counts characters.
    for (int i = 0; i < 50; ++i)
        fifty += "\xc3\xa9";
    ScriptedUserInterface ui = Answering(fifty, false);
    EXPECT_TRUE(SaveBlastStockpile(db, ui, Taken({"A"}, {100})).saved);
    EXPECT_EQ(Stockpiles(fifty), 1);
}

// Taking 499.95 t leaves A with 0.05 t, so A is deleted and does not fire the update trigger; B
// would be reduced to 400 t and does. The error reaches the caller, and the stockpile, A's
// deletion and the backups are all undone.
TEST_F(BlastStockpileSave, ReductionFailingHalfWayLeavesEverythingAsItWas) {
    // A trigger stands in for a blast the engine refuses to change half-way through the save.
    db.Execute("CREATE TRIGGER refuse BEFORE UPDATE ON [Blast] WHEN OLD.[Name] = 'B' "
               "BEGIN SELECT RAISE(ABORT, 'record is locked'); END");
    ScriptedUserInterface ui = Answering("SP-2", true);
    EXPECT_THROW(SaveBlastStockpile(db, ui, Taken({"A", "B"}, {499.95, 100})), DatabaseError);
    EXPECT_EQ(Stockpiles("SP-2"), 0);
    EXPECT_EQ(QuantityOf("A").ToDouble(), 500);
    EXPECT_EQ(Count("SELECT count(*) FROM [stdBlast] WHERE [Name] = 'A'"), 1);
    EXPECT_EQ(Count("SELECT count(*) FROM [backup-Blast]") + Count("SELECT count(*) FROM [backup-stdBlast]"),
              0);
}

TEST_F(BlastStockpileSave, MissingChlorineOfABlastReachesTheStockpile) {
    // A chlorine of -1 marks a value that was not measured.
    AddBlast({"NoCl", 400, 10, 0, 0, 0, -1});
    AddBlast({"WithCl", 400, 20});
    COptimizationParameters p;
    StoreOptimizeFields({2, "SiO2", 15, 300, {"NoCl", "WithCl"}}, p);
    const BlastOptimizeOutcome outcome = RunBlastOptimization(db, RequestOf(p), {}, {});
    ASSERT_FALSE(outcome.run.result.message);
    // One unmeasured blast makes the blend's chlorine unmeasured too, instead of averaging -1 with
    // 0.01.
    EXPECT_EQ(outcome.run.result.blend.values[Cl], -1);

    ScriptedUserInterface ui = Answering("Mixed", false);
    // The selection and the tonnes go in together because the save matches them by position.
    SaveBlastStockpile(db, ui, {p.selected, outcome.run.result.tonnes, outcome.run.result.blend.values});
    Recordset sp = Recordset::OpenQuery(db, "Select * From [Stockpile] Where [Name] = 'Mixed'");
    ASSERT_EQ(sp.GetRecordCount(), 1);
    EXPECT_EQ(sp.GetField("Cl").ToDouble(), -1);
    EXPECT_NEAR(sp.GetField("Quantity").ToDouble(), 300, 1e-6);
    // The derived values must arrive as the optimizer computed them; both sides are compared as
    // float, the precision they are read back in.
    for (int e : {MS, MA, LSF, C3S, C2S, C3A, NaEq, C4AF})
        EXPECT_EQ(sp.GetField(ElementFieldName(e)).ToFloat(),
                  static_cast<float>(outcome.run.result.blend.values[static_cast<size_t>(e)]))
            << ElementLabel(e);
}

} // namespace
} // namespace kalvera
