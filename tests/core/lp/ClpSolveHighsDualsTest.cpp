/*
 * Compares ClpSolve's row duals with HiGHS's on generated blend programs, by way of text files and
 * a child Python process. The test looks for a Python that can import SciPy, writes each program
 * solved to optimality into its own numbered file in a temporary folder, runs the script on that
 * folder and reads four counts from its output. The order of the fields in WriteSolved is an
 * agreement with the script, so both must change together.
 */
#include "lp/BlendProblems.h"
#include "lp/ClpSolve.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace kalvera {
namespace {

using blendlp::Kind;
using blendlp::Mode;
using blendlp::Program;

// A Python with SciPy, whose linprog brings HiGHS; empty where there is none.
std::string PythonWithScipy() {
    for (const char* python : {"/usr/bin/python3", "python3"}) {
        // Running the import is the test itself: exit status 0 means that both the interpreter and
        // SciPy are there.
        const std::string probe = std::string(python) + " -c 'import scipy.optimize' >/dev/null 2>&1";
        if (std::system(probe.c_str()) == 0)
            return python;
    }
    return {};
}

// The program, ClpSolve's optimum with the size its rounding is measured against, and each row's dual
// and rhs range, as highs_duals.py reads them.
bool WriteSolved(const Program& p, const std::filesystem::path& path) {
    ClpSolve lp;
    // A program without an optimum is refused before any file is created, so the caller can use
    // the same number for the next one.
    if (!blendlp::LoadClpSolve(lp, p) || lp.Solve() != ClpSolve::Optimal)
        return false;
    std::vector<double> dual, reducedCost;
    if (!lp.GetDuals(dual, reducedCost))
        return false;
    double optimum = 0.0, tonnes = 0.0, coefficients = 0.0;
    for (int j = 1; j <= p.n; ++j) {
        double x = 0.0;
        if (lp.GetValue(j, x)) {
            optimum += p.objective[j - 1] * x;
            tonnes += std::fabs(x);
        }
        coefficients += std::fabs(p.objective[j - 1]);
    }
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr)
        return false;
    // Throughout the file, 17 significant digits let the reader recover each double exactly.
    std::fprintf(file, "%d %d %d\n", p.n, p.m(), p.sense);
    for (int j = 0; j < p.n; ++j)
        std::fprintf(file, "%.17g%c", p.objective[j], j + 1 < p.n ? ' ' : '\n');
    for (int i = 0; i < p.m(); ++i) {
        std::ostringstream entries;
        // The count is written ahead of the index:value pairs, so they are collected first. Column
        // indices in the file start at 0.
        int count = 0;
        for (int j = 0; j < p.n; ++j)
            if (p.At(i, j) != 0.0) {
                char cell[64];
                std::snprintf(cell, sizeof cell, " %d:%.17g", j, p.At(i, j));
                entries << cell;
                ++count;
            }
        std::fprintf(file, "%d %.17g %d%s\n", p.type[i], p.rhs[i], count, entries.str().c_str());
    }
    std::fprintf(file, "%.17g %.17g\n", optimum, 1.0 + tonnes * coefficients);
    for (int i = 1; i <= p.m(); ++i) {
        ClpSolve::RhsRange range{};
        lp.GetRhsRange(i, range);
        std::fprintf(file, "%.17g %.17g %.17g\n", dual[i], range.low, range.high);
    }
    // Buffered output may only fail when it is flushed, so the result of closing counts as well.
    return std::fclose(file) == 0;
}

// Duals of the right-hand sides of 1 000 random blend programs against HiGHS's marginals, where the
// dual is unique; skipped without SciPy.
TEST(ClpSolveHighsDuals, DualsOfRightHandSidesMatchHighsMarginals) {
    const std::string python = PythonWithScipy();
    if (python.empty())
        GTEST_SKIP() << "no Python with SciPy";
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("kalvera-highs-duals-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::mt19937 rng(1000);
    std::uniform_int_distribution<int> sources(2, 30), elements(1, 6);
    int written = 0;
    // The limit on requests ends the loop even if too few programs reach an optimum.
    for (int request = 0; written < 1000 && request < 5000; ++request) {
        const Mode mode = static_cast<Mode>(request % 4);
        const Kind kind = request % 3 == 2 ? Kind::Degenerate : Kind::Random;
        for (const Program& p : blendlp::MakeBlendPrograms(rng, sources(rng), elements(rng), mode, kind))
            if (written < 1000 && WriteSolved(p, folder / ("p" + std::to_string(written) + ".txt")))
                ++written;
    }
    ASSERT_EQ(written, 1000);
    const std::string command = python + " " + KALVERA_HIGHS_DUALS + " " + folder.string();
    std::FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    // Starting at -1 keeps a summary that was not read from passing as zero mismatches.
    int programs = 0, compared = 0, mismatches = -1, apart = 0;
    const int read = std::fscanf(pipe, "%d %d %d %d", &programs, &compared, &mismatches, &apart);
    // Waits for the script to end, so the folder is not removed while it is still reading. The
    // removal comes before the next assertion, which would leave the test on failure.
    const int status = ::pclose(pipe);
    std::filesystem::remove_all(folder);
    ASSERT_EQ(read, 4) << "no summary from " << command;
    std::printf("[ HiGHS duals ] %d programs, %d unique duals compared, %d mismatches, %d infeasible for "
                "HiGHS within the residual\n",
                programs, compared, mismatches, apart);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(programs, 1000);
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(compared, 5000);
    // Programs ClpSolve accepts within its phase-1 residual, which HiGHS calls infeasible: a few.
    EXPECT_LE(apart, 10);
}

} // namespace
} // namespace kalvera
