#pragma once

#include "Cli.h"
#include "lp/ClpSolve.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace kalvera::cli::test {

// What one in-process run of the command line gave.
struct Outcome {
    int status;
    std::string out;
    std::string err;
};

inline Outcome RunCli(const std::vector<std::string>& words) {
    std::ostringstream out, err;
    const int status = Run(words, out, err);
    return {status, out.str(), err.str()};
}

inline void WriteFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A new, empty folder for the running test: named after the process and the test, so that runs in
// several checkouts at once never share one.
inline std::filesystem::path TestFolder(const std::string& prefix) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("kalvera-cli-" + prefix + "-" + std::to_string(::getpid()) + "-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// One golden case: its folder's name and the words its run adds to the command.
struct GoldenCase {
    GoldenCase(const char* caseName) : name(caseName) {}
    GoldenCase(std::string caseName, std::vector<std::string> extra)
        : name(std::move(caseName)), more(std::move(extra)) {}
    std::string name;
    std::vector<std::string> more;
};

// Each case is a folder data/<first word>-<second word>/<name> of the command (data/optimize-coal/...)
// holding request.json and expected.txt: the command run on the request prints the expected report
// byte for byte and nothing on standard error. A case whose folder is lost fails.
// KALVERA_UPDATE_GOLDEN=1 rewrites the expected reports instead (review the difference before
// committing); a run with a forced basis form never does.
inline void ExpectGoldenReports(const std::vector<std::string>& command,
                                const std::vector<GoldenCase>& cases) {
    ASSERT_GE(command.size(), 2u);
    const std::filesystem::path folder =
        std::filesystem::path(KALVERA_TEST_DATA) / (command[0] + "-" + command[1]);
    for (const GoldenCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path request = folder / c.name / "request.json";
        ASSERT_TRUE(std::filesystem::exists(request)) << c.name;
        std::vector<std::string> words = command;
        words.insert(words.end(), {"--request", request.string()});
        words.insert(words.end(), c.more.begin(), c.more.end());
        const Outcome run = RunCli(words);
        ASSERT_EQ(run.status, 0) << c.name << ": " << run.err;
        const std::filesystem::path expected = folder / c.name / "expected.txt";
        if (std::getenv("KALVERA_UPDATE_GOLDEN") &&
            ClpSolve::DefaultInverseForm() == ClpSolve::InverseForm::Automatic)
            WriteFile(expected, run.out);
        EXPECT_EQ(run.out, ReadFile(expected)) << c.name;
        EXPECT_EQ(run.err, "") << c.name;
    }
}

} // namespace kalvera::cli::test
