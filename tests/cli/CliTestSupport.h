#pragma once

#include "Cli.h"
#include "PgServer.h"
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

#include <fcntl.h>
#include <sys/wait.h>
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

using kalvera::test::OnServer;

// The databases the running test made on the server, dropped when it ends, passed or failed.
class ServerDatabases : public ::testing::EmptyTestEventListener {
public:
    static ServerDatabases& Get() {
        // Handed to the listeners, which keep it for the whole run.
        static ServerDatabases* const databases = [] {
            auto* made = new ServerDatabases;
            ::testing::UnitTest::GetInstance()->listeners().Append(made);
            return made;
        }();
        return *databases;
    }
    // A new, empty database on the server; "" (the test skipped, with the reason) without a server.
    std::string Make() {
        std::string reason;
        const std::string server = kalvera::test::TestServerUri(reason);
        if (server.empty())
            return Skip(reason);
        try {
            return made_.Make(server, "kv_cli");
        } catch (const DatabaseError& e) {
            return Skip(std::string("the PostgreSQL test server does not answer: ") + e.what());
        }
    }
    void OnTestEnd(const ::testing::TestInfo&) override { made_.DropAll(); }

private:
    static std::string Skip(const std::string& reason) {
        [&] { GTEST_SKIP() << reason; }();
        return "";
    }
    kalvera::test::TestServerDatabases made_;
};

// Where the running test keeps a project database called `name`: a file of that name in `folder`
// (not made yet), or on the server a new, empty database of its own. Without a server the test is
// skipped: a fixture's SetUp returns when IsSkipped().
inline std::string ProjectDatabase(const std::filesystem::path& folder, const std::string& name) {
    if (!OnServer())
        return (folder / name).string();
    return ServerDatabases::Get().Make();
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
// committing); a run with a forced basis form, start rule or bound rule never does.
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
            ClpSolve::DefaultInverseForm() == ClpSolve::InverseForm::Automatic &&
            ClpSolve::DefaultStartRule() == ClpSolve::StartRule::Automatic &&
            ClpSolve::DefaultBoundRule() == ClpSolve::BoundRule::Automatic)
            WriteFile(expected, run.out);
        EXPECT_EQ(run.out, ReadFile(expected)) << c.name;
        EXPECT_EQ(run.err, "") << c.name;
    }
}

// The same runs held to their outcome alone: the status, an empty standard error, and the report up to
// its results ("Optimized ..."), which names the outcome and the limits applied. For requests that have
// more than one optimum (a target met exactly, equal costs) or a figure at a rounding half, where a way
// of solving other than the one their size takes may report another blend.
inline void ExpectGoldenOutcomes(const std::vector<std::string>& command,
                                 const std::vector<GoldenCase>& cases) {
    ASSERT_GE(command.size(), 2u);
    const std::filesystem::path folder =
        std::filesystem::path(KALVERA_TEST_DATA) / (command[0] + "-" + command[1]);
    const auto head = [](const std::string& report) {
        const std::size_t results = report.find("\nOptimized ");
        return results == std::string::npos ? report : report.substr(0, results);
    };
    for (const GoldenCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> words = command;
        words.insert(words.end(), {"--request", (folder / c.name / "request.json").string()});
        words.insert(words.end(), c.more.begin(), c.more.end());
        const Outcome run = RunCli(words);
        ASSERT_EQ(run.status, 0) << c.name << ": " << run.err;
        const std::string expected = ReadFile(folder / c.name / "expected.txt");
        ASSERT_NE(expected.find("\nOptimized "), std::string::npos) << c.name;
        EXPECT_EQ(head(run.out), head(expected)) << c.name;
        EXPECT_EQ(run.err, "") << c.name;
    }
}

// Runs check once with each way of solving forced on every solver the runs make (the defaults pick them
// by the size of the program): each form of the basis, from either first basis, with the single-variable
// rows as rows and as bounds.
template <typename Check> void ForEachSolverPath(Check check) {
    struct Forced {
        Forced(ClpSolve::InverseForm form, ClpSolve::StartRule start, ClpSolve::BoundRule bounds) {
            ClpSolve::SetDefaultInverseForm(form);
            ClpSolve::SetDefaultStartRule(start);
            ClpSolve::SetDefaultBoundRule(bounds);
        }
        ~Forced() {
            ClpSolve::SetDefaultInverseForm(ClpSolve::InverseForm::Automatic);
            ClpSolve::SetDefaultStartRule(ClpSolve::StartRule::Automatic);
            ClpSolve::SetDefaultBoundRule(ClpSolve::BoundRule::Automatic);
        }
        Forced(const Forced&) = delete;
        Forced& operator=(const Forced&) = delete;
    };
    for (const ClpSolve::BoundRule bounds : {ClpSolve::BoundRule::Rows, ClpSolve::BoundRule::Bounds})
        for (const ClpSolve::StartRule start :
             {ClpSolve::StartRule::AllLogical, ClpSolve::StartRule::ZeroRowsOnSurplus})
            for (const ClpSolve::InverseForm form : ClpSolve::kBasisForms) {
                const Forced forced(form, start, bounds);
                SCOPED_TRACE(form == ClpSolve::InverseForm::Sparse  ? "sparse"
                             : form == ClpSolve::InverseForm::Dense ? "dense"
                                                                    : "kernel");
                SCOPED_TRACE(start == ClpSolve::StartRule::AllLogical ? "all-logical start"
                                                                      : "surplus start");
                SCOPED_TRACE(bounds == ClpSolve::BoundRule::Rows ? "bound rows as rows"
                                                                 : "bound rows as bounds");
                check();
            }
}

// Runs the command-line program once per list of words, all at the same time as separate processes,
// and waits for every one; each one's output goes through files in `folder`.
inline std::vector<Outcome> RunProcessesAtOnce(const std::vector<std::vector<std::string>>& commands,
                                               const std::filesystem::path& folder) {
    struct Child {
        std::vector<std::string> words;
        std::vector<char*> argv;
        std::string out, err;
        pid_t pid = -1;
    };
    std::vector<Child> children(commands.size());
    for (size_t i = 0; i < commands.size(); ++i) {
        Child& c = children[i];
        c.words = commands[i];
        c.words.insert(c.words.begin(), KALVERA_CLI_PATH);
        for (std::string& word : c.words)
            c.argv.push_back(word.data());
        c.argv.push_back(nullptr);
        c.out = (folder / ("process-" + std::to_string(i) + ".out")).string();
        c.err = (folder / ("process-" + std::to_string(i) + ".err")).string();
    }
    // Everything is made before the forks, so that a child only opens its files and runs the program.
    for (Child& c : children) {
        c.pid = ::fork();
        if (c.pid == 0) {
            const int out = ::open(c.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = ::open(c.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0)
                ::_exit(126);
            ::execv(c.argv[0], c.argv.data());
            ::_exit(127);
        }
    }
    std::vector<Outcome> outcomes;
    for (Child& c : children) {
        int status = -1;
        if (c.pid > 0)
            ::waitpid(c.pid, &status, 0);
        outcomes.push_back({WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(c.out), ReadFile(c.err)});
    }
    return outcomes;
}

} // namespace kalvera::cli::test
