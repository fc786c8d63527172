#include "BlastFixture.h"
#include "project/ParameterRequests.h"

#include "chemistry/ChemistryCoefficients.h"
#include "combine/WorkingCopy.h"
#include "optimize/ConstraintList.h"
#include "optimize/SelectionRestore.h"
#include "optimize/blast/BlastOptimizationDialogRules.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>

namespace kalvera {
namespace {

using testing::BlastDatabase;

class BlastDialogRules : public BlastDatabase {
protected:
    void SetUp() override {
        BlastDatabase::SetUp();
        CurrentCoefficients() = ChemistryCoefficients{};
    }
    void AddGrid() {
        AddBlast({"B10", 100, 14, 10, 20, 300});
        AddBlast({"b2", 100, 14, 15, 25, 310});
        AddBlast({"A7", 100, 14, 20, 30, 320});
    }
};

TEST_F(BlastDialogRules, SelectedBlastsAreReadByExactNameAndAMissingOneIsEmpty) {
    AddBlast({"B-07", 5000, 12.5f});
    AddBlast({"O'Hara", 300, 16});
    // A name in other capitals is the same name, and a name given twice is read twice.
    const std::vector<BLAST> blasts = ReadSelectedBlasts(db, {"O'Hara", "gone", "B-07", "b-07", "o'hara"});
    ASSERT_EQ(blasts.size(), 5u);
    EXPECT_EQ(blasts[0].Name, "O'Hara");
    EXPECT_EQ(blasts[0].Quantity, 300);
    EXPECT_EQ(blasts[0].Values[SiO2], 16.0f);
    EXPECT_EQ(blasts[1].Name, "");
    EXPECT_EQ(blasts[1].Quantity, 0);
    for (float v : blasts[1].Values)
        EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(blasts[2].Name, "B-07");
    EXPECT_EQ(blasts[2].Values[SiO2], 12.5f);
    EXPECT_EQ(blasts[2].Values[Cl], 0.01f);
    EXPECT_EQ(blasts[3].Name, "B-07");
    EXPECT_EQ(blasts[3].Quantity, 5000);
    EXPECT_EQ(blasts[4].Name, "O'Hara");
}

// A selection of most of the table is read in one pass: it must give what reading each name alone gives,
// position by position, with names in another case, given twice and gone.
TEST_F(BlastDialogRules, ALargeSelectionIsReadAsEachNameAlone) {
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i) {
        names.push_back("Bl-" + std::to_string(i));
        AddBlast({names.back(), 100.0 + i, 10.0f + static_cast<float>(i) / 4});
    }
    std::vector<std::string> selected(names.rbegin(), names.rend());
    selected[3] = "bL-36";      // another case of a listed name
    selected.push_back("Bl-5"); // twice
    selected.insert(selected.begin() + 7, "gone");
    const std::vector<BLAST> read = ReadSelectedBlasts(db, selected);
    ASSERT_EQ(read.size(), selected.size());
    for (size_t i = 0; i < selected.size(); ++i) {
        const std::vector<BLAST> alone = ReadSelectedBlasts(db, {selected[i]});
        SCOPED_TRACE(selected[i]);
        EXPECT_EQ(read[i].Name, alone[0].Name);
        EXPECT_EQ(read[i].Quantity, alone[0].Quantity);
        EXPECT_EQ(read[i].Values, alone[0].Values);
    }
    EXPECT_EQ(read[3].Name, "Bl-36");
    EXPECT_EQ(read[7].Name, "");
    EXPECT_EQ(read.back().Quantity, 105);
    EXPECT_EQ(read.back().Values[SiO2], 11.25f);
}

TEST_F(BlastDialogRules, SourceListFilterIsInclusiveAndSortedWithItsLabel) {
    AddGrid();
    const long count = CountBlasts(db);
    EXPECT_EQ(ListBlastNames(db, false, {}), (std::vector<std::string>{"A7", "B10", "b2"}));

    // The box touches the outer blasts exactly: bounds are inclusive.
    const CoordinateBox all{10, 20, 20, 30, 300, 320};
    const std::vector<std::string> inside = ListBlastNames(db, true, all);
    EXPECT_EQ(inside.size(), 3u);
    EXPECT_EQ(BlastListLabel(inside.size(), count), "Blasts");

    const CoordinateBox part{10, 15, 20, 25, 300, 310};
    const std::vector<std::string> some = ListBlastNames(db, true, part);
    EXPECT_EQ(some, (std::vector<std::string>{"B10", "b2"})); // sorted without regard to case
    EXPECT_EQ(BlastListLabel(some.size(), count), "Blasts (filtered)");

    // The numbers never reach the query text.
    const BoundQuery query = BlastNameQuery(true, part);
    EXPECT_EQ(query.sql.find("310"), std::string::npos);
    EXPECT_EQ(query.values.size(), 6u);
}

TEST_F(BlastDialogRules, ExtentsOfTheBlastsAndOfAnEmptyTable) {
    const CoordinateBox empty = BlastExtents(db);
    EXPECT_EQ(empty.eastMin, 1e39);
    EXPECT_EQ(empty.eastMax, -1e39);
    EXPECT_EQ(empty.elevMin, 1e39);
    EXPECT_EQ(empty.elevMax, -1e39);
    AddGrid();
    EXPECT_TRUE(ListBlastNames(db, true, empty).empty());
    EXPECT_EQ(BlastExtents(db), (CoordinateBox{10, 20, 20, 30, 300, 320}));
}

TEST_F(BlastDialogRules, StoredSelectionIsRestoredByCaseInsensitivePrefix) {
    const std::vector<std::string> list = {"A7", "b2", "B10", "B11", "C1"};
    struct Case {
        std::vector<std::string> stored;
        std::vector<int> positions;
    };
    const std::vector<Case> cases = {
        {{"B1"}, {2}},                // B1 itself is gone: the first name beginning with it
        {{"B2", "c1"}, {1, 4}},       // case does not matter
        {{"renamed", "A7"}, {0}},     // a name no longer there selects nothing
        {{"B11", "B1"}, {2, 3}},      // positions come back in list order
        {{"b", "B1", "b10"}, {1, 2}}, // the first of several that begin with it, each position once
        {{""}, {0}},                  // an empty text begins every name
        {{"B100", "C1x"}, {}},        // longer than every name that begins like it
        {{}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RestoreSelection(list, c.stored), c.positions) << (c.stored.empty() ? "" : c.stored[0]);
}

// The selection comes back as a search from the top of the list for each stored text would find it, on
// short names over a few letters so that prefixes, case and repeats meet often.
TEST_F(BlastDialogRules, RestoredSelectionIsTheFirstMatchOfEachStoredText) {
    std::mt19937 rng(5);
    const std::string letters = "aAbB1";
    const auto name = [&] {
        std::string text(std::uniform_int_distribution<size_t>(0, 4)(rng), ' ');
        for (char& c : text)
            c = letters[std::uniform_int_distribution<size_t>(0, letters.size() - 1)(rng)];
        return text;
    };
    for (int round = 0; round < 200; ++round) {
        std::vector<std::string> list(std::uniform_int_distribution<size_t>(0, 12)(rng)), stored(6);
        std::generate(list.begin(), list.end(), name);
        std::generate(stored.begin(), stored.end(), name);
        std::set<int> expected;
        for (const std::string& text : stored)
            if (const std::optional<int> first = FindFirstByPrefix(list, text))
                expected.insert(*first);
        EXPECT_EQ(RestoreSelection(list, stored), std::vector<int>(expected.begin(), expected.end()));
    }
}

TEST_F(BlastDialogRules, RunningTotalWeighsMissingValuesIn) {
    BLAST a{"A", 100, {}}, b{"B", 300, {}};
    for (BLAST* blast : {&a, &b}) {
        blast->Values[Titration] = 80;
        blast->Values[Al2O3] = 3;
        blast->Values[Fe2O3] = 2;
        blast->Values[CaO] = 44;
    }
    a.Values[SiO2] = 10;
    b.Values[SiO2] = -1; // not measured, yet weighted in: (1000 - 300) / 400
    char expected[256];
    std::snprintf(
        expected, sizeof expected,
        "Quantity 400.00; Titration 80.00; SiO2 1.75; Al2O3 3.00; Fe2O3 2.00; MS 0.35; MA 1.50; LSF %.2f",
        ComputeLSF(44, 1.75, 3, 2));
    EXPECT_EQ(RunningTotalText({a, b}), expected);

    EXPECT_EQ(RunningTotalText({}), "");
    a.Quantity = b.Quantity = 0;
    EXPECT_EQ(RunningTotalText({a, b}),
              "Quantity 0.00; Titration 0.00; SiO2 0.00; Al2O3 0.00; Fe2O3 0.00; MS "
              "0.00; MA 0.00; LSF 0.00");
}

TEST_F(BlastDialogRules, FieldsEnabledPerMode) {
    EXPECT_EQ(EnabledFieldsFor(0), (ModeFields{false, true, true}));   // Minimize
    EXPECT_EQ(EnabledFieldsFor(1), (ModeFields{false, true, true}));   // Maximize
    EXPECT_EQ(EnabledFieldsFor(2), (ModeFields{true, true, true}));    // Target
    EXPECT_EQ(EnabledFieldsFor(3), (ModeFields{false, false, false})); // Maximize Tonnage
}

TEST_F(BlastDialogRules, OneSelectedBlastIsRefusedButStored) {
    AddGrid();
    COptimizationParameters p;
    p.selected = {"A7", "b2"};
    StoreOptimizeFields({0, "SiO2", 0, 100, {"B10"}}, p);
    EXPECT_EQ(p.mode, -1);
    EXPECT_EQ(p.element, "SiO2");
    EXPECT_EQ(p.tonnage, 100);
    EXPECT_EQ(p.selected, (std::vector<std::string>{"B10"}));
    const BlastOptimizeOutcome outcome = RunBlastOptimization(db, RequestOf(p), {}, {});
    ASSERT_TRUE(outcome.run.result.message);
    EXPECT_EQ(outcome.run.result.message->id, msg::SelectTwoSources);
    EXPECT_TRUE(outcome.run.report.empty());
}

TEST_F(BlastDialogRules, OptimizeReadsTheBlastsWritesTheDebugFileAndReports) {
    AddBlast({"B-07", 5000, 10});
    AddBlast({"B-08", 5000, 20});
    COptimizationParameters p;
    StoreOptimizeFields({2, "SiO2", 15, 2500, {"B-07", "B-08"}}, p);
    ConstraintList constraints;
    constraints.Add(CaO, 40, 50, {OptimizationMode::Target, SiO2});
    StoreConstraints(constraints.Constraints(), p);

    const std::filesystem::path debug = path_.string() + ".debug.txt";
    const BlastOptimizeOutcome outcome =
        RunBlastOptimization(db, RequestOf(p), constraints.Lines(), debug.string());
    ASSERT_FALSE(outcome.run.result.message) << outcome.run.result.message->id;
    EXPECT_NE(outcome.run.report.find("List of Constraints applied:\r\n40.00 <= CaO <= 50.00\r\n"),
              std::string::npos);
    EXPECT_NE(
        outcome.run.report.find("    1250.000000 tonnes of Blast  B-07 (25.00% of blast, 50.00% of mix)\r\n"),
        std::string::npos)
        << outcome.run.report;
    EXPECT_EQ(
        outcome.run.report.rfind("Blast Optimization Results\r\n\r\nsuccessfully targeted SiO2\r\n\r\n", 0),
        0u);
    EXPECT_TRUE(std::filesystem::exists(debug));
    EXPECT_GT(std::filesystem::file_size(debug), 0u);
    std::filesystem::remove(debug);
}

TEST_F(BlastDialogRules, OkEmptiesTheWorkingCopy) {
    db.Execute("INSERT INTO [temp-Blast] ([Name]) VALUES ('T1')");
    db.Execute("INSERT INTO [temp-stdBlast] ([Name]) VALUES ('T1')");
    EmptyTempBlast(db);
    EXPECT_EQ(Count("SELECT count(*) FROM [temp-Blast]"), 0);
    EXPECT_EQ(Count("SELECT count(*) FROM [temp-stdBlast]"), 0);
    EmptyTempBlast(db); // also when there was nothing to drop
}

} // namespace
} // namespace kalvera
