#include "ProjectFileTestSupport.h"

#include "base/Cp1252.h"
#include "project/ProjectFile.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace kalvera {
namespace {

using test::FailingByteSource;
using test::RawBytes;

constexpr std::size_t kCoefficientBytes = 19 * 4;

ProjectReadResult Read(std::string_view bytes, const ReconnectHook& hook = {}) {
    MemoryByteSource source(bytes);
    return ReadProject(source, hook);
}

} // namespace

ProjectFileContents test::SampleContents() {
    ProjectFileContents c;
    c.databasePath = "/plant/Kalk\xC3\xA9rt \xE2\x82\xAC.kvdb"; // "é" and "€" are in code page 1252
    c.blastImportSpec.path = "/imports/blasts.rsv";
    c.blastImportSpec.n = 2;
    c.blastImportSpec.name[0] = "Name";
    c.blastImportSpec.name[1] = "SiO2";
    c.blastImportSpec.position = {1, 9};
    c.blastImportSpec.length = {8, 7};
    c.blastImportSpec.decimals = {0, 2};
    c.blastImportSpec.name[49] = "Spare";
    c.blastImportSpec.decimals[49] = -3;
    c.stockpileImportSpec.path = "stk.txt";
    c.stockpileImportSpec.n = 50;
    c.process = {1.5f, 90.0f, 80.0f, 70.0f, 1550.0f, 40.0f, 1.25f};

    COptimizationParameters& b = c.blastParameters;
    b.mode = 0;
    b.element = "LSF";
    b.target = 0.95;
    b.tonnage = 12000.5;
    b.min[1] = 12.25, b.max[1] = 14.75, b.set[1] = 1, b.label[1] = "SiO2";
    b.min[21] = -1e-9, b.max[21] = 0.02, b.set[21] = 1, b.label[21] = "Cl";
    b.filter = 1;
    b.eastMin = 1000.5, b.eastMax = 2000.25, b.northMin = -5, b.northMax = 5e6, b.elevMin = 100,
    b.elevMax = 250;

    CSTKOptParameters& s = c.stockpileParameters;
    s.mode = -1, s.element = "C3S", s.target = 55, s.tonnage = 8000;
    s.productMin[4] = 40, s.productMax[4] = 45, s.productSet[4] = 1, s.productLabel[4] = "CaO";
    s.leftMin[4] = 42, s.leftMax[4] = 48, s.leftSet[4] = 1, s.leftApplyOn[4] = 1, s.leftLabel[4] = "CaO";
    s.leftApplyOn[7] = 1; // a slot once set and then cleared keeps its code
    s.optimizeOn = 0;
    s.tonnageConstraints = {"100.00<=North pile<=500.00", "0.00<=A'pile<=10.00", "5.00<=North pile<=6.00"};

    CClinkerOptParameters& k = c.clinkerParameters;
    k.mode = 1, k.element = "CostFactor", k.target = 1, k.tonnage = 3000;
    k.min[15] = 50, k.max[15] = 65, k.set[15] = 1, k.label[15] = "C3S";
    k.tonnageConstraints = {"1.00<=Z<=2.00", "3.00<=Y<=4.00"};

    CCombinationParameters& m = c.combinationParameters;
    m.tonnage = 5000;
    m.targetValue[1] = 14, m.targetSet[1] = 1, m.targetLabel[1] = "SiO2";
    m.filter = 1, m.eastMin = 1, m.eastMax = 2, m.northMin = 3, m.northMax = 4, m.elevMin = 5, m.elevMax = 6;
    m.costOn = 1, m.costPercent = 12.5, m.quantityOn = 0, m.quantityPercent = 20;
    m.combinedMax = 46.5f, m.combinedMin = 44.25f, m.inventoryOn = 1, m.inventoryMax = 3.5f,
    m.inventoryMin = 2.5f;
    m.inventoryElement = "MgO", m.combinedElement = "CaO", m.combinedOn = 1, m.ranking = 2;
    m.combinedClosestValue = 45.5f, m.stdElement = "SiO2", m.combinedClosestElement = "CaO";
    m.inventoryClosestValue = 2.75f, m.inventoryClosestElement = "MgO";

    CCoalOptParameters& o = c.coalParameters;
    o.mode = 2, o.element = "BTU", o.target = 6000, o.tonnage = 400;
    o.min[0] = 5500, o.max[0] = 7000, o.set[0] = 1, o.label[0] = "BTU";
    o.min[24] = 1, o.max[24] = 2, o.set[24] = 1, o.label[24] = "C4AF";

    ChemistryCoefficients& e = c.coefficients;
    e.lsfSiO2 = 2.9f, e.c3sUseFreeLime = false, e.c2sCaO = -3.5f, e.naEqNa2O = 0.9f, e.c4afFe2O3 = 3.1f;
    return c;
}

namespace {

TEST(ProjectFile, EveryStoredFieldSurvivesWriteAndRead) {
    for (const ProjectFileContents& original : {ProjectFileContents{}, test::SampleContents()}) {
        const ProjectReadResult read = Read(WriteProject(original));
        ASSERT_TRUE(read.ok) << read.error;
        EXPECT_FALSE(read.coefficientsDefaulted);
        EXPECT_TRUE(read.contents == original);
        EXPECT_EQ(read.contents.stockpileParameters.tonnageConstraints,
                  original.stockpileParameters.tonnageConstraints);
    }
}

// A server URI is kept without its password, which libpq then takes from the password file.
TEST(ProjectFile, ServerPasswordIsNeverStored) {
    ProjectFileContents original;
    original.databasePath = "postgresql://planner:s3cret@db.plant/quarry?password=s3cret&sslmode=require";
    const std::string bytes = WriteProject(original);
    EXPECT_EQ(bytes.find("s3cret"), std::string::npos);
    const ProjectReadResult read = Read(bytes);
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.contents.databasePath, "postgresql://planner@db.plant/quarry?sslmode=require");
}

TEST(ProjectFile, SelectionsAndSourceModeAreNotStored) {
    ProjectFileContents c = test::SampleContents();
    c.blastParameters.selected = {"B1", "B2"};
    c.blastParameters.secondList = {"x"};
    c.stockpileParameters.selectedStockpiles = {"[Name]='S1'"};
    c.stockpileParameters.selectedAdditives = {"[Name]='Sand'"};
    c.clinkerParameters.selectedCrude = {"a"};
    c.clinkerParameters.selectedAdditives = {"b"};
    c.clinkerParameters.selectedCoal = {"c"};
    c.clinkerParameters.selectedStockpiles = {"d"};
    c.clinkerParameters.sourceMode = 1;
    c.coalParameters.selected = {"Coal A"};
    c.combinationParameters.selected = {"B1", "B3"};

    const ProjectReadResult read = Read(WriteProject(c));
    ASSERT_TRUE(read.ok);
    EXPECT_TRUE(read.contents == test::SampleContents());
    EXPECT_EQ(WriteProject(c), WriteProject(test::SampleContents()));
}

// The blocks in file order, with the offsets of the layout blocks, put together byte by byte.
TEST(ProjectFile, ReadsAHandBuiltFile) {
    RawBytes f;
    f.Str("C:\\plant\\\xE9t\xE9.mdb"); // "été" in code page 1252

    auto spec = [](const std::string& path, int n, const std::vector<std::string>& names, int base) {
        std::string block(2116, '\x5A'); // bytes after the terminators are not significant
        auto putInt = [&](std::size_t at, std::int32_t v) {
            for (int k = 0; k < 4; ++k)
                block[at + k] = static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * k)) & 0xFF);
        };
        block.replace(0, path.size() + 1, path + '\0');
        putInt(256, n);
        for (int i = 0; i < 50; ++i) {
            const std::string name = i < static_cast<int>(names.size()) ? names[i] : "";
            block.replace(260 + 25 * i, name.size() + 1, name + '\0');
            putInt(1512 + 4 * i, base + i);
            putInt(1712 + 4 * i, 10 + i);
            putInt(1912 + 4 * i, i % 3);
        }
        return block;
    };
    f.s += spec("C:\\in\\blasts.rsv", 3, {"Name", "East", "North"}, 1);
    const std::size_t afterBlock2 = f.s.size();
    f.F32(2.0f).F32(95.0f).F32(85.0f).F32(75.0f);
    f.F32(1600.0f).F32(30.0f).F32(1.5f);

    // Blast optimization: Target on MS, a constraint on Al2O3.
    f.I32(0).Str("MS").F64(2.4).F64(10000.0);
    for (int i = 0; i < 22; ++i)
        f.F64(i == 2 ? 3.0 : 0.0).F64(i == 2 ? 4.0 : 0.0).Str(i == 2 ? "Al2O3" : "").I32(i == 2);
    f.I32(1).F64(1).F64(2).F64(3).F64(4).F64(5).F64(6);

    // Stockpile optimization: a product slot on SiO2 and a left slot on CaO, two tonnage lines.
    f.I32(-1).Str("SiO2").F64(0).F64(500);
    for (int i = 0; i < 22; ++i)
        f.F64(i == 1 ? 10 : 0).F64(i == 1 ? 20 : 0).Str(i == 1 ? "SiO2" : "").I32(i == 1).I32(0);
    for (int i = 0; i < 22; ++i)
        f.F64(i == 4 ? 30 : 0).F64(i == 4 ? 40 : 0).Str(i == 4 ? "CaO" : "").I32(i == 4).I32(i == 4);
    f.I32(1).I32(2).Str("1.00<=P1<=2.00").Str("3.00<=P2<=4.00");

    // Clinker optimization.
    f.I32(1).Str("C3S").F64(0).F64(2500);
    for (int i = 0; i < 22; ++i)
        f.F64(0).F64(0).Str("").I32(0);
    f.I32(1).Str("7.00<=P3<=8.00");

    f.s += spec("stockpiles.txt", 2, {"Name", "Source"}, 100);

    // Combination analysis.
    f.F64(750);
    for (int i = 0; i < 22; ++i)
        f.F64(i == 14 ? 0.96 : 0).Str(i == 14 ? "LSF" : "").I32(i == 14);
    f.I32(0).F64(-1).F64(1).F64(-2).F64(2).F64(-3).F64(3);
    f.I32(1).F64(15).I32(1).F64(25);
    f.F32(50).F32(40).I32(1).F32(5).F32(4);
    f.Str("MgO").Str("CaO").I32(1).I32(1).F32(44).Str("SiO2").Str("Fe2O3").F32(3.5f).Str("K2O");

    // Coal optimization: 25 slots, the last one in use.
    f.I32(2).Str("Ash").F64(0).F64(0);
    for (int i = 0; i < 25; ++i)
        f.F64(i == 24 ? 1 : 0).F64(i == 24 ? 9 : 0).Str(i == 24 ? "C4AF" : "").I32(i == 24);

    // Coefficients: C2S four and switch, C3A two, NaEq two, C4AF, LSF four, C3S four and switch.
    f.F32(-3.0f).F32(8.5f).F32(5.0f).F32(1.0f).I32(0);
    f.F32(2.6f).F32(-1.7f).F32(0.65f).F32(1.1f).F32(3.0f);
    f.F32(1.01f).F32(2.75f).F32(1.15f).F32(0.65f);
    f.F32(4.0f).F32(-7.5f).F32(-6.5f).F32(-1.5f).I32(1);

    std::vector<std::string> reconnects;
    std::size_t remainingAtReconnect = 0;
    MemoryByteSource source(f.s);
    const ProjectReadResult read = ReadProject(source, [&](const std::string& path) {
        reconnects.push_back(path);
        remainingAtReconnect = static_cast<std::size_t>(source.Remaining());
    });
    ASSERT_TRUE(read.ok) << read.error;
    const ProjectFileContents& c = read.contents;

    EXPECT_EQ(reconnects, std::vector<std::string>{"C:\\plant\\\xC3\xA9t\xC3\xA9.mdb"});
    EXPECT_EQ(remainingAtReconnect, f.s.size() - afterBlock2) << "the reconnect comes right after block 2";
    EXPECT_EQ(c.databasePath, "C:\\plant\\\xC3\xA9t\xC3\xA9.mdb");

    EXPECT_EQ(c.blastImportSpec.path, "C:\\in\\blasts.rsv");
    EXPECT_EQ(c.blastImportSpec.n, 3);
    EXPECT_EQ(c.blastImportSpec.name[2], "North");
    EXPECT_EQ(c.blastImportSpec.name[3], "");
    EXPECT_EQ(c.blastImportSpec.position[49], 50);
    EXPECT_EQ(c.blastImportSpec.length[1], 11);
    EXPECT_EQ(c.blastImportSpec.decimals[5], 2);
    EXPECT_EQ(c.stockpileImportSpec.path, "stockpiles.txt");
    EXPECT_EQ(c.stockpileImportSpec.name[1], "Source");
    EXPECT_EQ(c.stockpileImportSpec.position[0], 100);

    EXPECT_EQ(c.process, (ClinkerProcessParameters{2.0f, 95.0f, 85.0f, 75.0f, 1600.0f, 30.0f, 1.5f}));

    EXPECT_EQ(c.blastParameters.mode, 0);
    EXPECT_EQ(c.blastParameters.element, "MS");
    EXPECT_EQ(c.blastParameters.target, 2.4);
    EXPECT_EQ(c.blastParameters.tonnage, 10000.0);
    EXPECT_EQ(c.blastParameters.set[2], 1);
    EXPECT_EQ(c.blastParameters.label[2], "Al2O3");
    EXPECT_EQ(c.blastParameters.max[2], 4.0);
    EXPECT_EQ(c.blastParameters.filter, 1);
    EXPECT_EQ(c.blastParameters.elevMax, 6.0);

    EXPECT_EQ(c.stockpileParameters.mode, -1);
    EXPECT_EQ(c.stockpileParameters.productLabel[1], "SiO2");
    EXPECT_EQ(c.stockpileParameters.productMax[1], 20);
    EXPECT_EQ(c.stockpileParameters.leftSet[4], 1);
    EXPECT_EQ(c.stockpileParameters.leftApplyOn[4], 1);
    EXPECT_EQ(c.stockpileParameters.leftMin[4], 30);
    EXPECT_EQ(c.stockpileParameters.optimizeOn, 1);
    EXPECT_EQ(c.stockpileParameters.tonnageConstraints,
              (std::vector<std::string>{"1.00<=P1<=2.00", "3.00<=P2<=4.00"}));

    EXPECT_EQ(c.clinkerParameters.element, "C3S");
    EXPECT_EQ(c.clinkerParameters.tonnage, 2500);
    EXPECT_EQ(c.clinkerParameters.tonnageConstraints, std::vector<std::string>{"7.00<=P3<=8.00"});

    const CCombinationParameters& m = c.combinationParameters;
    EXPECT_EQ(m.tonnage, 750);
    EXPECT_EQ(m.targetValue[14], 0.96);
    EXPECT_EQ(m.targetLabel[14], "LSF");
    EXPECT_EQ(m.targetSet[14], 1);
    EXPECT_EQ(m.filter, 0);
    EXPECT_EQ(m.northMin, -2);
    EXPECT_EQ(m.costOn, 1);
    EXPECT_EQ(m.costPercent, 15);
    EXPECT_EQ(m.quantityOn, 1);
    EXPECT_EQ(m.quantityPercent, 25);
    EXPECT_EQ(m.combinedMax, 50);
    EXPECT_EQ(m.combinedMin, 40);
    EXPECT_EQ(m.inventoryOn, 1);
    EXPECT_EQ(m.inventoryMax, 5);
    EXPECT_EQ(m.inventoryMin, 4);
    EXPECT_EQ(m.inventoryElement, "MgO");
    EXPECT_EQ(m.combinedElement, "CaO");
    EXPECT_EQ(m.combinedOn, 1);
    EXPECT_EQ(m.ranking, 1);
    EXPECT_EQ(m.combinedClosestValue, 44);
    EXPECT_EQ(m.stdElement, "SiO2");
    EXPECT_EQ(m.combinedClosestElement, "Fe2O3");
    EXPECT_EQ(m.inventoryClosestValue, 3.5f);
    EXPECT_EQ(m.inventoryClosestElement, "K2O");

    EXPECT_EQ(c.coalParameters.mode, 2);
    EXPECT_EQ(c.coalParameters.element, "Ash");
    EXPECT_EQ(c.coalParameters.label[24], "C4AF");
    EXPECT_EQ(c.coalParameters.max[24], 9);
    EXPECT_EQ(c.coalParameters.set[23], 0);

    const ChemistryCoefficients& e = c.coefficients;
    EXPECT_EQ(e.c2sCaO, -3.0f);
    EXPECT_EQ(e.c2sFe2O3, 1.0f);
    EXPECT_FALSE(e.c2sUseFreeLime);
    EXPECT_EQ(e.c3aAl2O3, 2.6f);
    EXPECT_EQ(e.c3aFe2O3, -1.7f);
    EXPECT_EQ(e.naEqK2O, 0.65f);
    EXPECT_EQ(e.naEqNa2O, 1.1f);
    EXPECT_EQ(e.c4afFe2O3, 3.0f);
    EXPECT_EQ(e.lsfCaO, 1.01f);
    EXPECT_EQ(e.lsfSiO2, 2.75f);
    EXPECT_EQ(e.lsfFe2O3, 0.65f);
    EXPECT_EQ(e.c3sCaO, 4.0f);
    EXPECT_EQ(e.c3sSiO2, -7.5f);
    EXPECT_EQ(e.c3sAl2O3, -6.5f);
    EXPECT_EQ(e.c3sFe2O3, -1.5f);
    EXPECT_TRUE(e.c3sUseFreeLime);

    // Written again, the file differs from the hand-built one only in the bytes that carry nothing.
    const std::string rewritten = WriteProject(c);
    ASSERT_EQ(rewritten.size(), f.s.size());
    const ProjectReadResult again = Read(rewritten);
    ASSERT_TRUE(again.ok);
    EXPECT_TRUE(again.contents == c);
}

TEST(ProjectFile, StringLengthForms) {
    struct Case {
        std::size_t length;
        std::string prefix;
    };
    const Case cases[] = {
        {0, std::string("\x00", 1)},
        {254, "\xFE"},
        {255, std::string("\xFF\xFF\x00", 3)},
        {65533, "\xFF\xFD\xFF"},
        {65534, std::string("\xFF\xFF\xFF\xFE\xFF\x00\x00", 7)},
        {70000, std::string("\xFF\xFF\xFF\x70\x11\x01\x00", 7)},
    };
    for (const Case& c : cases) {
        ProjectFileContents contents;
        contents.databasePath = std::string(c.length, 'p');
        const std::string bytes = WriteProject(contents);
        EXPECT_EQ(bytes.substr(0, c.prefix.size()), c.prefix) << c.length;
        EXPECT_EQ(bytes.substr(c.prefix.size(), c.length), contents.databasePath) << c.length;
        const ProjectReadResult read = Read(bytes);
        ASSERT_TRUE(read.ok) << c.length;
        EXPECT_EQ(read.contents.databasePath, contents.databasePath);
    }
}

TEST(ProjectFile, ReadsUtf16TextsInEveryLengthForm) {
    const std::string tail = WriteProject(ProjectFileContents{}).substr(1); // after the empty path
    const std::u16string text = u"D:\\\u00E9\u20AC\u4E2D";                  // the last one is not in 1252
    std::string units;
    for (char16_t u : text)
        units += RawBytes().U16(u).s;

    const std::string shortForm = std::string("\xFF\xFE\xFF", 3) + static_cast<char>(text.size());
    const std::string wordForm =
        std::string("\xFF\xFE\xFF\xFF", 4) + RawBytes().U16(static_cast<std::uint16_t>(text.size())).s;
    const std::string longForm = std::string("\xFF\xFE\xFF\xFF\xFF\xFF", 6) +
                                 RawBytes().U32(static_cast<std::uint32_t>(text.size())).s;
    for (const std::string& prefix : {shortForm, wordForm, longForm}) {
        const ProjectReadResult read = Read(prefix + units + tail);
        ASSERT_TRUE(read.ok) << read.error;
        EXPECT_EQ(read.contents.databasePath, "D:\\\xC3\xA9\xE2\x82\xAC\xE4\xB8\xAD");
    }
    // Written back it keeps that form, as it holds a character that 1252 lacks.
    ProjectFileContents c;
    c.databasePath = "D:\\\xC3\xA9\xE2\x82\xAC\xE4\xB8\xAD";
    EXPECT_EQ(WriteProject(c), shortForm + units + tail);
}

TEST(ProjectFile, PathsThatCp1252CannotCarryAreWrittenAsUtf16AndReadBackWhole) {
    struct Case {
        const char* path;
        bool utf16;
    } cases[] = {
        {"/home/\xE5\xB7\xA5\xE5\x8E\x82/plant.kvdb", true},   // Chinese folder name
        {"/data/\xF0\x9F\x98\x80/plant.kvdb", true},           // emoji: a surrogate pair
        {"/data/\xC4\x80/plant.kvdb", true},                   // A with macron
        {"/data/caf\xC3\xA9 \xE2\x82\xAC?/plant.kvdb", false}, // all in 1252, '?' included
    };
    for (const Case& c : cases) {
        ProjectFileContents contents;
        contents.databasePath = c.path;
        const std::string bytes = WriteProject(contents);
        EXPECT_EQ(bytes.substr(0, 3) == std::string("\xFF\xFE\xFF", 3), c.utf16) << c.path;
        if (!c.utf16) {
            EXPECT_EQ(bytes.substr(1, static_cast<unsigned char>(bytes[0])), Utf8ToCp1252(c.path)) << c.path;
        }
        const ProjectReadResult read = Read(bytes);
        ASSERT_TRUE(read.ok) << read.error;
        EXPECT_EQ(read.contents.databasePath, c.path);
    }
    // A long one takes the longer length forms after the mark.
    ProjectFileContents contents;
    contents.databasePath = std::string(300, 'x') + "\xC4\x80";
    const std::string bytes = WriteProject(contents);
    EXPECT_EQ(bytes.substr(0, 6), std::string("\xFF\xFE\xFF\xFF\x2D\x01", 6));
    EXPECT_EQ(Read(bytes).contents.databasePath, contents.databasePath);
}

TEST(Cp1252, EveryByteSurvivesAndUnknownCharactersBecomeQuestionMarks) {
    std::string all;
    for (int b = 1; b < 256; ++b)
        all += static_cast<char>(b);
    EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(all)), all);
    EXPECT_EQ(Cp1252ToUtf8("\x80\x9F\xE9"), "\xE2\x82\xAC\xC5\xB8\xC3\xA9");
    EXPECT_EQ(Utf8ToCp1252("a\xE4\xB8\xAD"
                           "b"),
              "a?b");
    EXPECT_EQ(Utf8ToCp1252("\xF0\x9F\x98\x80"), "?");
    EXPECT_EQ(Utf8ToCp1252("\xC3"), "?"); // cut-off sequence
    EXPECT_EQ(Utf8ToCp1252("\xC0\xAF"
                           "x"),
              "??x"); // overlong form
}

TEST(ProjectFile, LayoutTextsAreCutToTheirFixedSizes) {
    ProjectFileContents c;
    c.blastImportSpec.path = std::string(300, 'a');
    c.blastImportSpec.name[0] = std::string(30, 'n');
    const ProjectReadResult read = Read(WriteProject(c));
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(read.contents.blastImportSpec.path, std::string(255, 'a'));
    EXPECT_EQ(read.contents.blastImportSpec.name[0], std::string(24, 'n'));
}

TEST(ProjectFile, InputOutputFailureInTheCoefficientBlockFallsBackToDefaults) {
    const ProjectFileContents original = test::SampleContents();
    const std::string bytes = WriteProject(original);
    const std::size_t block11 = bytes.size() - kCoefficientBytes;

    for (std::size_t failAt : {block11, block11 + 4, bytes.size() - 1}) {
        FailingByteSource source(bytes, failAt);
        const ProjectReadResult read = ReadProject(source);
        ASSERT_TRUE(read.ok) << read.error;
        EXPECT_TRUE(read.coefficientsDefaulted);
        EXPECT_EQ(read.contents.coefficients, ChemistryCoefficients{});
        EXPECT_EQ(read.contents.process.freeLime, original.process.freeLime);
        EXPECT_EQ(read.contents.coalParameters, original.coalParameters);
    }
    // The same failure anywhere before the coefficients makes the file unreadable.
    for (std::size_t failAt : {std::size_t{0}, std::size_t{300}, block11 - 1}) {
        FailingByteSource source(bytes, failAt);
        EXPECT_FALSE(ReadProject(source).ok) << failAt;
    }
}

TEST(ProjectFile, EveryShortenedFileIsUnreadable) {
    const std::string bytes = WriteProject(test::SampleContents());
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        const ProjectReadResult read = Read(std::string_view(bytes).substr(0, length));
        ASSERT_FALSE(read.ok) << "a file cut at " << length << " bytes was accepted";
        EXPECT_FALSE(read.error.empty());
    }
    // Cut inside the coefficients: refused, not defaulted.
    const ProjectReadResult read = Read(std::string_view(bytes).substr(0, bytes.size() - 5));
    EXPECT_FALSE(read.ok);
    EXPECT_FALSE(read.coefficientsDefaulted);
}

TEST(ProjectFile, BadInputIsUnreadable) {
    const std::string good = WriteProject(ProjectFileContents{});
    const std::string afterPath = good.substr(1);
    const std::size_t countOffset = 1 + 256;
    auto withCount = [&](std::int32_t n) {
        std::string bytes = good;
        bytes.replace(countOffset, 4, RawBytes().I32(n).s);
        return bytes;
    };
    auto noTerminator = [&](std::size_t offset, std::size_t size) {
        std::string bytes = good;
        bytes.replace(1 + offset, size, std::string(size, 'x'));
        return bytes;
    };
    // The count of the stockpile tonnage lines, found by a marker line.
    ProjectFileContents marked;
    marked.stockpileParameters.tonnageConstraints = {"\x01\x02\x03"};
    const std::string withList = WriteProject(marked);
    const std::size_t listAt = withList.find("\x03\x01\x02\x03");
    ASSERT_NE(listAt, std::string::npos);
    auto withListCount = [&](std::int32_t n) {
        std::string bytes = withList;
        bytes.replace(listAt - 4, 4, RawBytes().I32(n).s);
        return bytes;
    };
    ASSERT_TRUE(Read(withListCount(1)).ok);

    const std::pair<const char*, std::string> cases[] = {
        {"empty file", ""},
        {"gigabyte length", std::string("\xFF\xFF\xFF\x00\x00\x00\x40", 7) + afterPath},
        {"64-bit length",
         std::string("\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 7) + std::string(8, '\x7F') + afterPath},
        {"UTF-16 gigabyte length", std::string("\xFF\xFE\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x7F", 10) + afterPath},
        {"UTF-16 length that wraps when doubled",
         std::string("\xFF\xFE\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 10) + RawBytes().U32(0).U32(0x80000000u).s +
             afterPath},
        {"UTF-16 marked twice", std::string("\xFF\xFE\xFF\xFF\xFE\xFF", 6) + afterPath},
        {"text past the end", std::string("\xC8", 1) + "short"},
        {"51 layout fields", withCount(51)},
        {"negative layout count", withCount(-1)},
        {"layout path without terminator", noTerminator(0, 256)},
        {"layout name without terminator", noTerminator(260 + 25 * 7, 25)},
        {"list count of two billion", withListCount(0x7FFFFFFF)},
        {"negative list count", withListCount(-1)},
        {"list longer than the file", withListCount(3)},
    };
    for (const auto& [what, bytes] : cases) {
        const ProjectReadResult read = Read(bytes);
        EXPECT_FALSE(read.ok) << what;
        EXPECT_FALSE(read.error.empty()) << what;
    }
    EXPECT_TRUE(Read(withCount(50)).ok);
    EXPECT_TRUE(Read(withCount(0)).ok);
}

TEST(ProjectFile, GarbageIsRefusedWithoutTrouble) {
    std::mt19937 random(20261218);
    std::uniform_int_distribution<int> byte(0, 255);
    int accepted = 0;
    for (int round = 0; round < 300; ++round) {
        std::string bytes(static_cast<std::size_t>(round * 37 % 9000), '\0');
        for (char& b : bytes)
            b = static_cast<char>(byte(random));
        accepted += Read(bytes).ok;
    }
    EXPECT_EQ(accepted, 0);
}

TEST(ProjectFile, TheReconnectIsNotAttemptedBeforeBlockTwoIsComplete) {
    const std::string bytes = WriteProject(test::SampleContents());
    int reconnects = 0;
    Read(std::string_view(bytes).substr(0, 100), [&](const std::string&) { ++reconnects; });
    EXPECT_EQ(reconnects, 0);
    Read(bytes, [&](const std::string&) { ++reconnects; });
    EXPECT_EQ(reconnects, 1);
}

class ProjectFileOnDisk : public ::testing::Test {
protected:
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() /
                 ("kalvera-project-" + std::to_string(::getpid()) + "-" + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    std::filesystem::path folder;
};

TEST_F(ProjectFileOnDisk, SaveReplacesTheFileAndLeavesNothingBehind) {
    const std::string path = (folder / "plant.kvr").string();
    ASSERT_TRUE(SaveProjectFile(path, ProjectFileContents{}).ok);
    const ProjectWriteResult saved = SaveProjectFile(path, test::SampleContents());
    ASSERT_TRUE(saved.ok) << saved.error;

    const ProjectReadResult read = LoadProjectFile(path);
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_TRUE(read.contents == test::SampleContents());
    EXPECT_EQ(
        std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
}

TEST_F(ProjectFileOnDisk, SavingThroughASymbolicLinkWritesTheFileItNamesAndKeepsTheLink) {
    namespace fs = std::filesystem;
    fs::create_directories(folder / "real");
    const fs::path real = folder / "real" / "plant.kvr";
    ASSERT_TRUE(SaveProjectFile(real.string(), ProjectFileContents{}).ok);
    fs::create_symlink("real/plant.kvr", folder / "link.kvr"); // relative, resolved from the link's folder
    fs::create_symlink(folder / "link.kvr", folder / "chain.kvr"); // a link to a link
    // What an interrupted save left beside the target; an unrelated dot file stays.
    std::ofstream(folder / "real" / ".plant.kvr.Ab12Z9") << "partial";
    std::ofstream(folder / "real" / ".plant.kvr.notes") << "mine";

    const ProjectWriteResult saved = SaveProjectFile((folder / "chain.kvr").string(), test::SampleContents());
    ASSERT_TRUE(saved.ok) << saved.error;
    EXPECT_TRUE(fs::is_symlink(folder / "chain.kvr"));
    EXPECT_TRUE(fs::is_symlink(folder / "link.kvr"));
    EXPECT_TRUE(LoadProjectFile(real.string()).contents == test::SampleContents());
    EXPECT_FALSE(fs::exists(folder / "real" / ".plant.kvr.Ab12Z9"));
    EXPECT_TRUE(fs::exists(folder / "real" / ".plant.kvr.notes"));

    // A link whose file does not exist yet gets it.
    fs::create_symlink("real/new.kvr", folder / "dangling.kvr");
    ASSERT_TRUE(SaveProjectFile((folder / "dangling.kvr").string(), ProjectFileContents{}).ok);
    EXPECT_TRUE(fs::is_symlink(folder / "dangling.kvr"));
    EXPECT_TRUE(LoadProjectFile((folder / "real" / "new.kvr").string()).ok);
}

TEST_F(ProjectFileOnDisk, FailuresAreReported) {
    EXPECT_FALSE(SaveProjectFile((folder / "missing" / "plant.kvr").string(), ProjectFileContents{}).ok);
    EXPECT_FALSE(LoadProjectFile((folder / "absent.kvr").string()).ok);
    EXPECT_FALSE(LoadProjectFile(folder.string()).ok) << "a folder is not a project";
}

} // namespace
} // namespace kalvera
