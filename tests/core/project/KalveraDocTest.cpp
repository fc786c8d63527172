#include "ProjectFileTestSupport.h"

#include "chemistry/ChemistrySettings.h"
#include "database/Connection.h"
#include "messages/ScriptedUserInterface.h"
#include "project/CKalveraDoc.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace kalvera {
namespace {

// Puts a project's settings into a document, as the dialogs would have left them.
void Fill(CKalveraDoc& doc, const ProjectFileContents& c) {
    const std::string bytes = WriteProject(c);
    MemoryByteSource source(bytes);
    ASSERT_TRUE(doc.OpenDocument(source, {}).ok);
}

class KalveraDoc : public ::testing::Test {
protected:
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() /
                 ("kalvera-doc-" + std::to_string(::getpid()) + "-" +
                  std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    void TearDown() override {
        std::filesystem::remove_all(folder);
        CurrentCoefficients() = ChemistryCoefficients{};
        CurrentFreeLime() = 0.0f;
    }
    std::string Path(const std::string& name) const { return (folder / name).string(); }
    std::filesystem::path folder;
};

TEST_F(KalveraDoc, ConstructionSetsEveryDefault) {
    CurrentCoefficients().lsfSiO2 = 9.0f;
    CurrentFreeLime() = 3.0f;
    CKalveraDoc doc;
    EXPECT_EQ(CurrentCoefficients(), ChemistryCoefficients{});
    EXPECT_EQ(CurrentFreeLime(), 0.0f);
    EXPECT_TRUE(doc.Contents() == ProjectFileContents{});
    EXPECT_FALSE(doc.database.connected);
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(doc.blastImportSpec.n, 18);
    EXPECT_EQ(doc.blastImportSpec.name[17], "CostFactor");
    EXPECT_EQ(doc.blastImportSpec.position[17], 165);
    EXPECT_EQ(doc.stockpileImportSpec.n, 15);
    EXPECT_EQ(doc.stockpileImportSpec.name[14], "P2O5");
    EXPECT_EQ(doc.stockpileImportSpec.position[14], 135);
    EXPECT_EQ(doc.stockpileImportSpec.length[14], 10);
}

TEST_F(KalveraDoc, NewDocumentKeepsEverySettingButTheDatabase) {
    CKalveraDoc doc;
    ProjectFileContents c = test::SampleContents();
    Fill(doc, c);
    doc.blastParameters.selected = {"B1"}; // lives while the program runs
    doc.SetModifiedFlag();

    EXPECT_TRUE(doc.OnNewDocument());
    EXPECT_EQ(doc.database.path, "");
    EXPECT_FALSE(doc.database.connected);
    EXPECT_FALSE(doc.IsModified());
    c.databasePath.clear();
    c.blastParameters.selected = {"B1"};
    EXPECT_TRUE(doc.Contents() == c);
    EXPECT_EQ(CurrentFreeLime(), c.process.freeLime);
}

TEST_F(KalveraDoc, SaveAndOpenGiveEverythingBack) {
    const std::string path = Path("plant.kvr");
    {
        CKalveraDoc doc;
        Fill(doc, test::SampleContents());
        doc.SetModifiedFlag();
        ASSERT_TRUE(doc.OnSaveDocument(path).ok);
        EXPECT_FALSE(doc.IsModified());
    }
    CKalveraDoc doc; // back to the defaults
    doc.SetModifiedFlag();
    std::vector<std::string> reconnected;
    const ProjectOpenResult opened =
        doc.OpenDocument(path, [&](DatabaseLink& link) { reconnected.push_back(link.path); });
    ASSERT_TRUE(opened.ok) << opened.error;
    EXPECT_TRUE(doc.Contents() == test::SampleContents());
    EXPECT_EQ(CurrentCoefficients(), test::SampleContents().coefficients);
    EXPECT_EQ(CurrentFreeLime(), test::SampleContents().process.freeLime);
    EXPECT_EQ(reconnected, std::vector<std::string>{test::SampleContents().databasePath});
    EXPECT_FALSE(doc.IsModified());
}

TEST_F(KalveraDoc, AnUnreadableFileLeavesTheOpenProjectAsItWas) {
    CKalveraDoc doc;
    Fill(doc, test::SampleContents());
    doc.database.path = "/kept/plant.kvdb";
    doc.SetModifiedFlag();
    const ProjectFileContents before = doc.Contents();

    ProjectFileContents other;
    other.databasePath = "/other.kvdb";
    other.coefficients.lsfCaO = 7.0f;
    other.process.freeLime = 9.0f;
    const std::string bytes = WriteProject(other);
    MemoryByteSource cut(std::string_view(bytes).substr(0, bytes.size() - 3));
    int reconnects = 0;
    const ProjectOpenResult opened = doc.OpenDocument(cut, [&](DatabaseLink&) { ++reconnects; });

    EXPECT_FALSE(opened.ok);
    EXPECT_EQ(reconnects, 1) << "the reconnect happens while reading";
    EXPECT_TRUE(doc.Contents() == before);
    EXPECT_EQ(doc.database.path, "/kept/plant.kvdb");
    EXPECT_EQ(CurrentCoefficients(), test::SampleContents().coefficients);
    EXPECT_EQ(CurrentFreeLime(), test::SampleContents().process.freeLime);
    EXPECT_TRUE(doc.IsModified());
}

TEST_F(KalveraDoc, AMovedDatabaseGives28502AndTheProjectStillOpens) {
    ProjectFileContents c = test::SampleContents();
    c.databasePath = Path("moved-away.kvdb");
    ASSERT_TRUE(SaveProjectFile(Path("plant.kvr"), c).ok);

    CKalveraDoc doc;
    ScriptedUserInterface ui;
    const ProjectOpenResult opened = doc.OnOpenDocument(Path("plant.kvr"), ui);
    ASSERT_TRUE(opened.ok) << opened.error;
    EXPECT_EQ(ui.Ids(), std::vector<int>{msg::CannotConnect});
    EXPECT_FALSE(doc.database.connected);
    EXPECT_EQ(doc.database.path, c.databasePath);
    EXPECT_TRUE(doc.Contents() == c);
}

TEST_F(KalveraDoc, AReachableDatabaseIsConnectedWithItsStatusShownOnceTheFileIsRead) {
    CKalveraDoc doc;
    ScriptedUserInterface ui;
    ui.fileChoices.push_back(Path("first.kvdb"));
    ASSERT_TRUE(CreateProjectDatabase(doc.database, ui));
    ASSERT_TRUE(doc.database.connected);
    ASSERT_TRUE(doc.OnSaveDocument(Path("first.kvr")).ok);
    ui.fileChoices.push_back(Path("second.kvdb"));
    DatabaseLink second;
    ASSERT_TRUE(CreateProjectDatabase(second, ui));
    second = DatabaseLink();
    doc.database.path = Path("second.kvdb");
    ASSERT_TRUE(doc.OnSaveDocument(Path("second.kvr")).ok);
    doc.database.path = Path("first.kvdb");

    // A file that turns out unreadable after its database was opened keeps the open project connected.
    std::string bytes;
    {
        std::ifstream in(Path("second.kvr"), std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::ofstream(Path("cut.kvr"), std::ios::binary) << bytes.substr(0, bytes.size() - 1);
    ui.shown.clear();
    EXPECT_FALSE(doc.OnOpenDocument(Path("cut.kvr"), ui).ok);
    EXPECT_TRUE(ui.shown.empty()) << "no status of a database the project does not take";
    EXPECT_TRUE(doc.database.connected);
    EXPECT_EQ(doc.database.path, Path("first.kvdb"));

    ui.shown.clear();
    ASSERT_TRUE(doc.OnOpenDocument(Path("second.kvr"), ui).ok);
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].kind, ScriptedUserInterface::Shown::Kind::Text);
    EXPECT_TRUE(doc.database.connected);
    EXPECT_EQ(doc.database.path, Path("second.kvdb"));

    EXPECT_TRUE(doc.OnNewDocument());
    EXPECT_FALSE(doc.database.connected);
    EXPECT_EQ(doc.database.path, "");
}

TEST_F(KalveraDoc, CoefficientBlockFailureOpensWithDefaultCoefficients) {
    CKalveraDoc doc;
    const std::string bytes = WriteProject(test::SampleContents());
    test::FailingByteSource source(bytes, bytes.size() - 10);
    CurrentCoefficients().lsfCaO = 5.0f;
    const ProjectOpenResult opened = doc.OpenDocument(source, {});
    ASSERT_TRUE(opened.ok);
    EXPECT_TRUE(opened.coefficientsDefaulted);
    EXPECT_EQ(CurrentCoefficients(), ChemistryCoefficients{});
    EXPECT_EQ(CurrentFreeLime(), test::SampleContents().process.freeLime);
}

TEST_F(KalveraDoc, OnlyTheChemicalEquationSettingsMarkTheProjectModified) {
    CKalveraDoc doc;
    ChemistryCoefficients typed = CurrentCoefficients();
    typed.lsfSiO2 = 2.9f;
    typed.c2sUseFreeLime = false;
    doc.ApplyChemicalEquations(typed);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(CurrentCoefficients(), typed);

    CKalveraDoc other;
    CurrentFreeLime() = 2.5f; // changed behind the document's back
    ClinkerProcessParameters shown = other.BeginClinkerProcess();
    EXPECT_EQ(shown.freeLime, 2.5f);
    EXPECT_EQ(other.process.freeLime, 2.5f);
    shown.so3Kept = 60.0f;
    shown.freeLime = 1.75f;
    shown.energyFactor = 1400.0f;
    other.ApplyClinkerProcess(shown);
    EXPECT_FALSE(other.IsModified());
    EXPECT_EQ(other.process, shown);
    EXPECT_EQ(CurrentFreeLime(), 1.75f);
}

} // namespace
} // namespace kalvera
