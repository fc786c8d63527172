/*
 * Checks how an optimized clinker is stored, first the tonnes to be saved and then the whole
 * exchange with user and database. SaveClinkerResults asks whether to subtract the tonnes used,
 * prompts for the names of crude, clinker and coal as far as the run has them, writes those
 * records and reduces the sources. The scripted interface hands out its answers in that same
 * order. The entries, sources and tonnes of the input belong together by index, and a refused save
 * must leave the tables as they were.
 */
#include "optimize/clinker/ClinkerSave.h"
#include "blastopt/BlastFixture.h"
#include "messages/ScriptedUserInterface.h"

#include <gtest/gtest.h>

namespace kalvera {
namespace {

// Fills in what the tonnage figures need. The heating value is set for a coal and stays 0 for the
// other kinds.
SOURCE Column(char kind, float loi, float ash = 0) {
    SOURCE s;
    s.kind = kind;
    s.Values[LOI] = loi;
    s.Values[SiO2] = 20;
    s.Ash = ash;
    s.BTU = kind == SOURCE::Coal ? 6000.0f : 0.0f;
    return s;
}

TEST(ClinkerSaveTonnes, CrudeAndLoiFreeClinker) {
    // The crude is the sum of additives and stockpiles. The clinker adds up each source's tonnes
    // less its LOI, for a coal its ash less the LOI: 50 * 0.2 * 0.9 = 9. In the mixed case this
    // makes 10 + 65 + 10 = 85. An unmeasured LOI of -1 counts as no loss, so 100 t stay 100 and do
    // not become 101.
    struct Case {
        const char* what;
        std::vector<SOURCE> sources;
        std::vector<double> tonnes;
        double crude, clinker;
    } cases[] = {
        {"a stockpile at LOI 35", {Column(SOURCE::Stockpile, 35)}, {100}, 100, 65},
        {"an unmeasured LOI loses nothing", {Column(SOURCE::Stockpile, -1)}, {100}, 100, 100},
        {"a coal adds its ash whatever the recovery", {Column(SOURCE::Coal, 0, 20)}, {50}, 0, 10},
        {"a coal's ash loses its LOI", {Column(SOURCE::Coal, 10, 20)}, {50}, 0, 9},
        {"additives and stockpiles make the crude",
         {Column(SOURCE::Additive, 0), Column(SOURCE::Stockpile, 35), Column(SOURCE::Coal, 0, 20)},
         {10, 100, 50},
         110,
         85},
        {"a crude is no part of D", {Column(SOURCE::Crude, 35)}, {100}, 0, 65},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClinkerSaveInput in;
        in.sources = c.sources;
        in.tonnes = c.tonnes;
        EXPECT_NEAR(SavedCrudeTonnes(in), c.crude, 1e-9);
        EXPECT_NEAR(SavedClinkerTonnes(in), c.clinker, 1e-4);
    }
}

class ClinkerSave : public testing::BlastDatabase {
protected:
    void SetUp() override {
        // The base class comes first, because the inserts need its database and tables.
        BlastDatabase::SetUp();
        // The doubled quote is SQL for the name S'1, which shows that a name with an apostrophe is
        // still found when its source is reduced.
        db.Execute(
            "INSERT INTO [Stockpile] ([Name], [Source], [Quantity], [LOI]) VALUES ('S''1', 'north', 100, "
            "35), ('S2', 'south', 100, 35), ('S3', 'east', 100, 35)");
        db.Execute("INSERT INTO [Additives] ([Name], [LOI]) VALUES ('Sand', 0)");
        db.Execute(
            "INSERT INTO [Crude] ([Name], [Source], [Quantity], [LOI]) VALUES ('L1', 'feed', 500, 35)");
        db.Execute(
            "INSERT INTO [Coal] ([Name], [Quantity], [BTU], [Ash], [Humidity], [Volatiles], [Sulfur], "
            "[SiO2], [Cl]) VALUES ('K1', 100, 6000, 20, 8, 30, 1, 40, 0.5), ('K2', 100, 5000, 10, 6, 20, "
            "3, 60, -1)");
    }

    static SOURCE Coal(float ash, float btu, float humidity, float volatiles, float sulfur, float siO2,
                       float cl) {
        SOURCE s = Column(SOURCE::Coal, 0, ash);
        s.BTU = btu;
        s.Humidity = humidity;
        s.Volatiles = volatiles;
        s.Sulfur = sulfur;
        s.Values[SiO2] = siO2;
        s.Values[Cl] = cl;
        return s;
    }

    // Additive, three stockpiles and two coals, as a "Stockpile + Additives + Coal" run gives them.
    static ClinkerSaveInput RawRun(std::vector<double> tonnes) {
        ClinkerSaveInput in;
        in.selection = ClinkerSelection::StockpileAdditivesAndCoal;
        // An entry is the condition that finds the source's row. Stockpiles are identified by name
        // and source together, additives and coals by the name alone.
        in.entries = {"[Name]='Sand'",
                      "[Name]='S''1' and[Source]='north'",
                      "[Name]='S2' and[Source]='south'",
                      "[Name]='S3' and[Source]='east'",
                      "[Name]='K1'",
                      "[Name]='K2'"};
        // The order must match the entries above, and the values repeat what SetUp stored for the
        // same rows.
        in.sources = {Column(SOURCE::Additive, 0),        Column(SOURCE::Stockpile, 35),
                      Column(SOURCE::Stockpile, 35),      Column(SOURCE::Stockpile, 35),
                      Coal(20, 6000, 8, 30, 1, 40, 0.5f), Coal(10, 5000, 6, 20, 3, 60, -1)};
        in.tonnes = std::move(tonnes);
        for (int e = 0; e < kElementCount; ++e) {
            // A different number for each element, and one more in the clinker than in the crude,
            // reveals a swapped table or a shifted column: SiO2 is 3 in the clinker and Cl is 22
            // in the crude.
            in.clinker[static_cast<size_t>(e)] = 2.0 + e;
            in.crude[static_cast<size_t>(e)] = 1.0 + e;
        }
        return in;
    }

    // The flag answers the question about subtracting and the names answer the prompts in the
    // order they appear. An empty optional stands for Cancel.
    static ScriptedUserInterface Answering(bool subtract, std::vector<std::optional<std::string>> names) {
        ScriptedUserInterface ui;
        ui.answers.push_back(subtract);
        for (auto& name : names)
            ui.promptValues.push_back(std::move(name));
        return ui;
    }

    double Value(const std::string& sql, const std::vector<Variant>& values = {}) {
        const Variant v = db.QueryValue(sql, values);
        // A null becomes -999, a number that no test expects, so it cannot pass for a stored 0.
        return v.IsNull() ? -999 : v.ToDouble();
    }
};

TEST_F(ClinkerSave, YesSavesCrudeClinkerAndCoalAndReducesTheSources) {
    ScriptedUserInterface ui = Answering(true, {"Mix", "Clk", "Fuel"});
    const ClinkerSaveResult result = SaveClinkerResults(db, ui, RawRun({10, 99.95, 99, 0.0001, 30, 10}));
    EXPECT_EQ(ui.Ids(), (std::vector<int>{msg::SubtractQuantities, msg::CrudeNamePrompt,
                                          msg::ClinkerNamePrompt, msg::CoalNamePrompt}));
    EXPECT_FALSE(result.refused);
    EXPECT_EQ(result.saved, (std::vector<std::string>{"Crude", "Clinker", "Coal"}));

    EXPECT_NEAR(Value("SELECT [Quantity] FROM [Crude] WHERE [Name] = 'Mix'"), 10 + 99.95 + 99 + 0.0001, 1e-9);
    // The comparison runs in SQL and returns 1 when the stored source is a single blank.
    EXPECT_EQ(Value("SELECT [Source] = ' ' FROM [Crude] WHERE [Name] = 'Mix'"), 1);
    EXPECT_FLOAT_EQ(static_cast<float>(Value("SELECT [Cl] FROM [Crude] WHERE [Name] = 'Mix'")), 22.0f);
    // The additive counts in full, the stockpiles at 65 % and the coals by their ash of 20 % and
    // 10 %, together about 146.32 t.
    const double b = 10 + 0.65 * (99.95 + 99 + 0.0001) + 0.2 * 30 + 0.1 * 10;
    EXPECT_NEAR(Value("SELECT [Quantity] FROM [Clinker] WHERE [Name] = 'Clk'"), b, 1e-6);
    EXPECT_FLOAT_EQ(static_cast<float>(Value("SELECT [SiO2] FROM [Clinker] WHERE [Name] = 'Clk'")), 3.0f);

    // The coal mix averages the values as they are, a -1 included.
    EXPECT_EQ(Value("SELECT [Quantity] FROM [Coal] WHERE [Name] = 'Fuel'"), 40);
    // Weighted by tonnes: (30 * 6000 + 10 * 5000) / 40 = 5750. Cl works the same way with its -1:
    // (30 * 0.5 - 10) / 40 = 0.125.
    EXPECT_EQ(Value("SELECT [BTU] FROM [Coal] WHERE [Name] = 'Fuel'"), 5750);
    EXPECT_FLOAT_EQ(static_cast<float>(Value("SELECT [Ash] FROM [Coal] WHERE [Name] = 'Fuel'")), 17.5f);
    EXPECT_FLOAT_EQ(static_cast<float>(Value("SELECT [Sulfur] FROM [Coal] WHERE [Name] = 'Fuel'")), 1.5f);
    EXPECT_FLOAT_EQ(static_cast<float>(Value("SELECT [SiO2] FROM [Coal] WHERE [Name] = 'Fuel'")), 45.0f);
    EXPECT_FLOAT_EQ(static_cast<float>(Value("SELECT [Cl] FROM [Coal] WHERE [Name] = 'Fuel'")), 0.125f);

    // 0.05 t left: deleted after its backup; 1 t left: kept; 0.0001 t taken: untouched.
    EXPECT_EQ(Value("SELECT count(*) FROM [Stockpile] WHERE [Name] = 'S''1'"), 0);
    EXPECT_NEAR(Value("SELECT [Quantity] FROM [Stockpile] WHERE [Name] = 'S2'"), 1, 1e-9);
    EXPECT_EQ(Value("SELECT [Quantity] FROM [Stockpile] WHERE [Name] = 'S3'"), 100);
    // S'1 and S2 are backed up before they change. S3 is not, since it was left untouched.
    EXPECT_EQ(Value("SELECT count(*) FROM [backup-Stockpile]"), 2);
    EXPECT_EQ(Value("SELECT [Quantity] FROM [backup-Stockpile] WHERE [Name] = 'S''1'"), 100);
    // The additive stays although 10 t of it were used.
    EXPECT_EQ(Value("SELECT count(*) FROM [Additives]"), 1);
    EXPECT_EQ(Value("SELECT [Quantity] FROM [Coal] WHERE [Name] = 'K1'"), 70);
    EXPECT_EQ(Value("SELECT [Quantity] FROM [Coal] WHERE [Name] = 'K2'"), 90);
    // S2 and the two coals were reduced. S'1 is counted as deleted and not as reduced.
    EXPECT_EQ(result.reduced, 3);
    EXPECT_EQ(result.deleted, 1);
}

// In this mode the crude is an existing record, so no crude is saved and no name is asked for it.
// The coal has no tonnes, which leaves the clinker as the one prompt after the question.
TEST_F(ClinkerSave, CrudeModeNoChangesNothingAndUntakenCoalMakesNoMix) {
    ClinkerSaveInput in;
    in.selection = ClinkerSelection::CrudeAndCoal;
    in.entries = {"[Name]='L1' and[Source]='feed'", "[Name]='K1'"};
    in.sources = {Column(SOURCE::Crude, 35), Column(SOURCE::Coal, 0, 20)};
    in.tonnes = {200, 0};
    ScriptedUserInterface ui = Answering(false, {"Clk"});
    const ClinkerSaveResult result = SaveClinkerResults(db, ui, in);
    EXPECT_EQ(ui.Ids(), (std::vector<int>{msg::SubtractQuantities, msg::ClinkerNamePrompt}));
    EXPECT_EQ(result.saved, (std::vector<std::string>{"Clinker"}));
    // 200 t at an LOI of 35 leave 130 t.
    EXPECT_NEAR(Value("SELECT [Quantity] FROM [Clinker] WHERE [Name] = 'Clk'"), 130, 1e-9);
    EXPECT_EQ(Value("SELECT [Quantity] FROM [Crude] WHERE [Name] = 'L1'"), 500);
    EXPECT_EQ(Value("SELECT count(*) FROM [Coal]"), 2);

    // With Yes the crude is reduced, without a backup.
    ScriptedUserInterface yes = Answering(true, {"Clk2"});
    SaveClinkerResults(db, yes, in);
    EXPECT_EQ(Value("SELECT [Quantity] FROM [Crude] WHERE [Name] = 'L1'"), 300);
    EXPECT_EQ(Value("SELECT count(*) FROM [backup-Stockpile]"), 0);
}

// Subtracting is tied to the record that uses the sources. With the crude cancelled the stockpile
// keeps its 100 t, and with the coal mix cancelled K1 keeps its own, although the answer to
// subtracting was Yes.
TEST_F(ClinkerSave, CancelSkipsThatRecordAndItsReductions) {
    ScriptedUserInterface ui = Answering(true, {std::nullopt, "Clk", std::nullopt});
    const ClinkerSaveResult result = SaveClinkerResults(db, ui, RawRun({0, 50, 0, 0, 30, 0}));
    EXPECT_EQ(result.saved, (std::vector<std::string>{"Clinker"}));
    // The one crude is L1 from SetUp.
    EXPECT_EQ(Value("SELECT count(*) FROM [Crude]"), 1);
    EXPECT_EQ(Value("SELECT [Quantity] FROM [Stockpile] WHERE [Name] = 'S''1'"), 100);
    EXPECT_EQ(Value("SELECT count(*) FROM [backup-Stockpile]"), 0);
    EXPECT_EQ(Value("SELECT [Quantity] FROM [Coal] WHERE [Name] = 'K1'"), 100);
}

TEST_F(ClinkerSave, ANameTheTableWouldRefuseEndsTheSaveWithNothingWritten) {
    // The tab makes the second name unacceptable. By then the crude's name has been accepted, yet
    // no crude may be stored, so the records cannot be written one by one as their names come in.
    ScriptedUserInterface ui = Answering(true, {"Mix", "Clk\tline", "Fuel"});
    const ClinkerSaveResult result = SaveClinkerResults(db, ui, RawRun({10, 50, 0, 0, 30, 0}));
    EXPECT_TRUE(result.refused);
    EXPECT_EQ(ui.Ids().size(), 4u); // 29111, the crude and clinker prompts, the refusal
    EXPECT_EQ(Value("SELECT count(*) FROM [Crude]"), 1);
    EXPECT_EQ(Value("SELECT count(*) FROM [Clinker]"), 0);
    EXPECT_EQ(Value("SELECT [Quantity] FROM [Stockpile] WHERE [Name] = 'S''1'"), 100);
}

TEST_F(ClinkerSave, ASourceThatNoLongerHoldsTheTonnesRefusesTheWholeSave) {
    // K2 now holds 5 t where the run takes 10 t, as if the table had changed since the
    // optimization.
    db.Execute("UPDATE [Coal] SET [Quantity] = 5 WHERE [Name] = 'K2'");
    ScriptedUserInterface ui = Answering(true, {"Mix", "Clk", "Fuel"});
    const ClinkerSaveResult result = SaveClinkerResults(db, ui, RawRun({10, 50, 0, 0, 30, 10}));
    EXPECT_TRUE(result.refused);
    // The quantities are compared right after the Yes, before a name is asked for. One source that
    // is short stops the save of the others too.
    EXPECT_EQ(ui.Ids(), (std::vector<int>{msg::SubtractQuantities, msg::SourceHoldsLess}));
    EXPECT_EQ(Value("SELECT count(*) FROM [Crude]"), 1);
    EXPECT_EQ(Value("SELECT count(*) FROM [Clinker]"), 0);
    EXPECT_EQ(Value("SELECT [Quantity] FROM [Stockpile] WHERE [Name] = 'S''1'"), 100);

    // Without subtraction the same save goes through.
    ScriptedUserInterface no = Answering(false, {"Mix", "Clk", "Fuel"});
    EXPECT_FALSE(SaveClinkerResults(db, no, RawRun({10, 50, 0, 0, 30, 10})).refused);
    EXPECT_EQ(Value("SELECT count(*) FROM [Clinker]"), 1);
}

} // namespace
} // namespace kalvera
