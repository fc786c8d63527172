/*
 * Pins the text of the blast report character by character: column widths, decimals, blank lines
 * and the CRLF line ends. The single pieces are checked first, and then BlastReport, which joins
 * request, blasts, constraint lines and result into the whole. Expected strings are written out in
 * full, so a change of spacing anywhere in them fails a test.
 */
#include "optimize/OptimizationReport.h"
#include "optimize/blast/BlastOptimization.h"
#include "project/ParameterRequests.h"

#include <gtest/gtest.h>

namespace kalvera {
namespace {

TEST(BlastReport, SourceLineHasTwoBlanksBeforeTheName) {
    // The arguments after the name are the tonnes of the blast and of the mix: 1250 of 5000 is 25
    // %, 1250 of 2500 is 50 %.
    EXPECT_EQ(FormatBlastLine(1250, "B-07", 5000, 2500),
              "    1250.000000 tonnes of Blast  B-07 (25.00% of blast, 50.00% of mix)\r\n");
}

// Lines of any length come out whole, around the size that is formatted in one go.
TEST(BlastReport, PrintfGivesLinesOfEveryLength) {
    // The first format adds four characters around the name, so the second, which adds none, is
    // the one that lands on exactly 255, 256 and 257.
    for (size_t length : {0, 1, 254, 255, 256, 257, 4000}) {
        const std::string name(length, 'x');
        EXPECT_EQ(Printf("[%s|%d]", name.c_str(), 7), "[" + name + "|7]") << length;
        EXPECT_EQ(Printf("%s", name.c_str()), name) << length;
    }
    EXPECT_EQ(Printf("%15.6lf", 1250.0), "    1250.000000");
}

// Each value carries its own index, so a figure printed under the wrong label shows at once. The
// quarter is exact in binary and prints as .25 without rounding.
std::array<double, kElementCount> Numbered() {
    std::array<double, kElementCount> v{};
    for (int e = 0; e < kElementCount; ++e)
        v[static_cast<size_t>(e)] = e + 0.25;
    v[LOI] = -1; // missing
    return v;
}

TEST(BlastReport, CompositionBlockFourPairsALineThenC4AF) {
    const std::string block = FormatCompositionBlock(Numbered(), ReportSkeleton::LastCompositionLine::C4AF);
    const std::string expected =
        "  Titration       0.25        SiO2       1.25       Al2O3       2.25       Fe2O3       3.25\r\n"
        "        CaO       4.25         MgO       5.25         LOI      -1.00         SO3       7.25\r\n"
        "        K2O       8.25        Na2O       9.25        TiO2      10.25        P2O5      11.25\r\n"
        "         MS      12.25          MA      13.25         LSF      14.25         C3S      15.25\r\n"
        "        C2S      16.25         C3A      17.25        NaEq      18.25 Cost Factor      19.25\r\n"
        "       C4AF      20.25\r\n";
    EXPECT_EQ(block, expected);
    const std::string withCl =
        FormatCompositionBlock(Numbered(), ReportSkeleton::LastCompositionLine::C4AFAndCl);
    // Takes the last line: the search starts before the closing CRLF, finds the one that ends the
    // line above, and steps over its two characters.
    EXPECT_EQ(withCl.substr(withCl.rfind("\r\n", withCl.size() - 3) + 2),
              "       C4AF      20.25          Cl      21.25\r\n");
}

TEST(BlastReport, SkeletonWithUsedBlastsOnly) {
    COptimizationParameters parameters;
    // RequestOf turns the stored -1 into Minimize, hence "minimized" below.
    parameters.mode = -1;
    parameters.element = "SiO2";
    std::vector<BLAST> blasts(3);
    blasts[0] = {"B-01", 200, {}};
    blasts[1] = {"B-02", 400, {}};
    blasts[2] = {"B-03", 100, {}};
    OptimizationResult result;
    // B-02 gives nothing and gets no line, yet B-03 keeps its own share: 30 of 100 t is 30 % of
    // the blast and 30 of 150 t is 20 % of the mix.
    result.tonnes = {120, 0, 30};
    result.total = 150;
    result.blend.values = Numbered();
    const std::string report = BlastReport(RequestOf(parameters), blasts, {"12.00 <= SiO2 <= 14.00"}, result);
    const std::string head = "Blast Optimization Results\r\n\r\n"
                             "successfully minimized SiO2\r\n\r\n"
                             "List of Constraints applied:\r\n"
                             "12.00 <= SiO2 <= 14.00\r\n\r\n\r\n"
                             "Optimized blast results\r\n\r\n"
                             "     120.000000 tonnes of Blast  B-01 (60.00% of blast, 80.00% of mix)\r\n"
                             "      30.000000 tonnes of Blast  B-03 (30.00% of blast, 20.00% of mix)\r\n"
                             "\r\n"
                             "Optimized tonnage:     150.00\r\n"
                             "  Titration       0.25";
    EXPECT_EQ(report.substr(0, head.size()), head);
    const std::string last = "       C4AF      20.25\r\n";
    EXPECT_EQ(report.substr(report.size() - last.size()), last);
    // Without a choice of last line the block ends at C4AF.
    EXPECT_EQ(report.find("Cl "), std::string::npos);
}

TEST(BlastReport, ModeLineAndEmptyConstraintList) {
    EXPECT_EQ(ModeLine(OptimizationMode::Maximize, "LSF"), "successfully maximized LSF\r\n\r\n");
    EXPECT_EQ(ModeLine(OptimizationMode::Target, "MS"), "successfully targeted MS\r\n\r\n");
    // This mode prints the label alone, with no verb.
    EXPECT_EQ(ModeLine(OptimizationMode::MaximizeTonnage, "Titration"), "Titration\r\n\r\n");

    // No constraints, sources or tonnage are set: the list reads "none", the results stay empty
    // and the total prints as 0.00.
    ReportSkeleton skeleton;
    skeleton.title = kBlastReportTitle;
    skeleton.mode = OptimizationMode::MaximizeTonnage;
    skeleton.elementLabel = "Titration";
    skeleton.resultsHeading = kBlastResultsHeading;
    skeleton.trailer = "extra\r\n";
    const std::string report = BuildReport(skeleton);
    EXPECT_NE(
        report.find("Blast Optimization Results\r\n\r\nTitration\r\n\r\nList of Constraints applied:\r\n"
                    "none\r\n\r\nOptimized blast results\r\n\r\n\r\nOptimized tonnage:       0.00\r\n"),
        std::string::npos);
    // Five letters and the CRLF make 7 characters; the trailer has to end the report.
    EXPECT_EQ(report.substr(report.size() - 7), "extra\r\n");
}

} // namespace
} // namespace kalvera
