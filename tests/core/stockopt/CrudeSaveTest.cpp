/*
 * Saves a crude mixed from stockpiles and an additive, then reads the database back to see what
 * the save changed. Each test starts from the three 100 t stockpiles and the one additive that
 * SetUp inserts, hands SaveCrude the tonnes per source, and queues the user's replies beforehand
 * in a ScriptedUserInterface. The checks cover the Crude, Stockpile and backup-Stockpile tables,
 * so a test sees both what was written and what was left alone.
 */
#include "StockpileFixture.h"

#include "database/Recordset.h"
#include "messages/ScriptedUserInterface.h"
#include "optimize/stockpile/CrudeSave.h"

namespace kalvera {
namespace {

class CrudeSave : public testing::StockpileDatabase {
protected:
    void SetUp() override {
        StockpileDatabase::SetUp();
        AddStockpile("A", 100, 10);
        // The apostrophe would end a quoted SQL string early, so this name shows whether the save
        // handles such names in its statements.
        AddStockpile("B's", 100, 12);
        AddStockpile("C", 100, 14);
        AddAdditive("Sand", Values(90));
    }

    // The tonnes follow the order of the entries: A, B's, C, then Sand, so a test passes four
    // values.
    static CrudeSaveInput Taken(std::vector<double> tonnes) {
        CrudeSaveInput input{Entries({"A", "B's", "C"}), Entries({"Sand"}), std::move(tonnes), {}};
        // A different value per element makes a swapped or skipped column visible when the crude
        // is read back.
        for (int e = 0; e < kElementCount; ++e)
            input.composition[static_cast<size_t>(e)] = 2.5 + e;
        return input;
    }

    // A name of std::nullopt stands for a cancelled name prompt. The yes/no answer is queued even
    // then, and Ids() shows whether the question was asked.
    static ScriptedUserInterface Answering(std::optional<std::string> name, bool subtract) {
        ScriptedUserInterface ui;
        ui.promptValues.push_back(std::move(name));
        ui.answers.push_back(subtract);
        return ui;
    }

    double Crudes() { return Count("SELECT count(*) FROM [Crude]"); }
    double Backups(const std::string& name) {
        return Count("SELECT count(*) FROM [backup-Stockpile] WHERE [Name] = ?", {Variant(name)});
    }
};

TEST_F(CrudeSave, YesReducesOrDeletesTheStockpilesAndLeavesAdditivesAlone) {
    ScriptedUserInterface ui = Answering("Feed 1", true);
    const CrudeSaveResult result = SaveCrude(db, ui, Taken({99.95, 99, 0.0001, 40}));
    EXPECT_EQ(ui.Ids(), (std::vector<int>{msg::CrudeNamePrompt, msg::SubtractQuantities}));
    EXPECT_TRUE(result.saved);
    EXPECT_EQ(result.stockpilesDeleted, 1);
    EXPECT_EQ(result.stockpilesReduced, 1);

    // 0.05 t left: deleted; 1 t left: kept; 0.0001 t taken: not touched and not backed up.
    EXPECT_EQ(Count("SELECT count(*) FROM [Stockpile] WHERE [Name] = 'A'"), 0);
    EXPECT_NEAR(StockpileQuantity("B's"), 1, 1e-9);
    EXPECT_EQ(StockpileQuantity("C"), 100);
    EXPECT_EQ(Backups("A") + Backups("B's"), 2);
    EXPECT_EQ(Backups("C"), 0);
    // The backup keeps the quantity from before the subtraction, 100 t and not the remaining 0.05
    // t.
    EXPECT_EQ(db.QueryValue("SELECT [Quantity] FROM [backup-Stockpile] WHERE [Name] = 'A'").ToDouble(), 100);
    EXPECT_EQ(Count("SELECT count(*) FROM [Additives] WHERE [Name] = 'Sand'"), 1);

    // The crude's quantity includes the additive tonnes.
    Recordset crude = Recordset::OpenQuery(db, "Select * From [Crude] Where [Name] = 'Feed 1'");
    ASSERT_EQ(crude.GetRecordCount(), 1);
    EXPECT_EQ(crude.GetField("Source").Text(), " ");
    EXPECT_NEAR(crude.GetField("Quantity").ToDouble(), 99.95 + 99 + 0.0001 + 40, 1e-9);
    // 2.5 plus a small whole number is exact in a float, so the values can be compared without a
    // tolerance.
    for (int e = 0; e < kElementCount; ++e)
        EXPECT_EQ(crude.GetField(ElementFieldName(e)).ToFloat(), 2.5f + static_cast<float>(e)) << e;
}

TEST_F(CrudeSave, TwiceWithYesSubtractsTwiceAndNoTouchesNoStockpile) {
    for (int i = 0; i < 2; ++i) {
        ScriptedUserInterface ui = Answering("Feed", true);
        ASSERT_TRUE(SaveCrude(db, ui, Taken({0, 30, 0, 0})).saved);
    }
    EXPECT_NEAR(StockpileQuantity("B's"), 40, 1e-9);
    // Each save adds its own backup record, even for a stockpile that already has one.
    EXPECT_EQ(Backups("B's"), 2);

    ScriptedUserInterface no = Answering("Feed", false);
    ASSERT_TRUE(SaveCrude(db, no, Taken({50, 30, 0, 0})).saved);
    // All three saves use the name Feed, so a repeated name adds a record and does not replace the
    // earlier one.
    EXPECT_EQ(Crudes(), 3);
    EXPECT_EQ(StockpileQuantity("A"), 100);
    EXPECT_NEAR(StockpileQuantity("B's"), 40, 1e-9);
}

TEST_F(CrudeSave, CancelAndAShortStockpileWriteNothing) {
    ScriptedUserInterface cancelled = Answering(std::nullopt, true);
    EXPECT_FALSE(SaveCrude(db, cancelled, Taken({50, 0, 0, 0})).saved);
    EXPECT_EQ(cancelled.Ids(), (std::vector<int>{msg::CrudeNamePrompt})); // nothing more is asked

    // B's no longer holds the 150 t taken from it: the whole save is refused.
    ScriptedUserInterface ui = Answering("Feed", true);
    const CrudeSaveResult short_ = SaveCrude(db, ui, Taken({50, 150, 0, 0}));
    EXPECT_TRUE(short_.refused);
    EXPECT_FALSE(short_.saved);
    EXPECT_EQ(Crudes(), 0);
    // The 50 t from A could have been taken on their own. A still at 100 t, with no backup, shows
    // that the refusal comes before any change.
    EXPECT_EQ(StockpileQuantity("A"), 100);
    EXPECT_EQ(Backups("A"), 0);
}

} // namespace
} // namespace kalvera
