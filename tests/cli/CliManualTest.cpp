// The manual page and the bash completion against the help texts, and --version.
#include "CliCommon.h"
#include "CliTestSupport.h"
#include "KalveraVersion.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace kalvera::cli {
namespace {

using test::ReadFile;
using test::RunCli;

// An empty list asks for the top-level help. The list is taken by value so that --help can be
// added, which also means that words.front() always exists. EXPECT is used because ASSERT cannot
// stand in a function that returns a value.
std::string Help(std::vector<std::string> words) {
    words.push_back("--help");
    const test::Outcome outcome = RunCli(words);
    EXPECT_EQ(outcome.status, 0) << words.front();
    return outcome.out;
}

// The set sorts the matches and drops repeats. The iterators refer to the pattern, so it has to
// outlive the loop; a temporary passed by a caller lives until the call is over.
std::set<std::string> Matches(const std::string& text, const std::regex& pattern, size_t group = 0) {
    std::set<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator();
         ++it)
        found.insert((*it)[group].str());
    return found;
}

// In "--db FILE" this finds "--db"; a bare "--" does not match, since a lower-case letter must
// follow.
std::set<std::string> Options(const std::string& text) {
    return Matches(text, std::regex("--[a-z][a-z-]*"));
}

// The commands and their subcommands as the help texts list them: the top-level help's command lines,
// and each command's "kalvera-cli COMMAND SUB" usage lines or its "subcommands:" section.
std::map<std::string, std::set<std::string>> CommandsFromHelp() {
    std::map<std::string, std::set<std::string>> commands;
    const std::string top = Help({});
    // The section runs from its title to the next blank line. The newline at the end of the title
    // is part of it on purpose: the pattern needs one before each name, the first included. A line
    // indented by more than two blanks does not match, so continued descriptions are passed over.
    const auto section = top.find("commands:\n");
    EXPECT_NE(section, std::string::npos);
    for (const std::string& name :
         Matches(top.substr(section, top.find("\n\n", section) - section), std::regex("\n  ([a-z]+) "), 1)) {
        const std::string help = Help({name});
        std::set<std::string>& subs = commands[name];
        // "kalvera-cli db status" yields "status", while a placeholder in capitals or an option
        // after the command yields nothing. A command without subcommands therefore keeps an empty
        // set, which the tests use to tell the two kinds apart.
        subs = Matches(help, std::regex("kalvera-cli " + name + " ([a-z][a-z-]*)"), 1);
        const auto list = help.find("subcommands:\n");
        if (list != std::string::npos)
            subs.merge(Matches(help.substr(list), std::regex("\n  ([a-z][a-z-]*)"), 1));
    }
    return commands;
}

// Every option that any help text names.
std::set<std::string> OptionsFromHelp(const std::map<std::string, std::set<std::string>>& commands) {
    std::set<std::string> options = Options(Help({}));
    for (const auto& [command, subs] : commands) {
        options.merge(Options(Help({command})));
        for (const std::string& sub : subs)
            options.merge(Options(Help({command, sub})));
    }
    return options;
}

// The page's source with its escapes and font changes taken out and each request's name dropped,
// close enough to the rendered text to find words in it.
std::string PlainManual(const std::string& source) {
    // Font changes go first, then the escaped hyphens: \fB\-\-db\fR becomes \-\-db and then --db,
    // which Options can find.
    std::string text = std::regex_replace(source, std::regex(R"(\\f[BIRP])"), "");
    text = std::regex_replace(text, std::regex(R"(\\-)"), "-");
    // ".B create" becomes "create". Putting back $1 keeps the newline, so a word that began a line
    // still does, and the searches for "\n" and a command rely on that.
    text = std::regex_replace(text, std::regex(R"((^|\n)\.[A-Z]+ ?)"), "$1");
    text = std::regex_replace(text, std::regex("\""), "");
    // Only blanks are joined, not newlines, so that words match with a single blank between them.
    return std::regex_replace(text, std::regex(" +"), " ");
}

// Read once, before main runs. The first test makes sure that it is not empty.
const std::string kManual = ReadFile(KALVERA_PACKAGING_DIR "/kalvera-cli.1.in");

TEST(CliManual, NamesEveryCommandAndOptionOfTheHelpAndNoOther) {
    ASSERT_FALSE(kManual.empty());
    const auto commands = CommandsFromHelp();
    // The fixed counts catch a change in the help's layout that would make the patterns miss
    // entries and leave the loop with too little to check. They have to be raised when a command
    // or a db subcommand is added.
    ASSERT_EQ(commands.size(), 6u);
    ASSERT_EQ(commands.at("db").size(), 7u);
    const std::string plain = PlainManual(kManual);
    for (const auto& [command, subs] : commands) {
        if (subs.empty()) {
            // The entry of a command without subcommands goes straight on to its options, hence
            // the hyphen after the name.
            EXPECT_NE(plain.find("\n" + command + " -"), std::string::npos) << command;
        }
        for (const std::string& sub : subs)
            EXPECT_NE(plain.find("\n" + command + " " + sub + " "), std::string::npos)
                << command << " " << sub;
    }
    // Comparing whole sets works both ways: an option missing from the page fails, and so does one
    // that no help text names.
    EXPECT_EQ(Options(plain), OptionsFromHelp(commands));
}

TEST(CliManual, ListsTheExitStatuses) {
    const auto start = kManual.find(".SH EXIT STATUS");
    ASSERT_NE(start, std::string::npos);
    // The section ends at the next .SH request. If there is none, find gives npos and substr takes
    // the rest of the page.
    const std::string section = kManual.substr(start, kManual.find("\n.SH ", start + 1) - start);
    const std::set<std::string> expected = {std::to_string(kOk), std::to_string(kUsage),
                                            std::to_string(kMessage), std::to_string(kDatabase),
                                            std::to_string(kUnreadable)};
    // The page must list exactly the program's five status constants, each as a .TP entry with the
    // number in bold.
    EXPECT_EQ(Matches(section, std::regex("\\.TP\n\\.B ([0-9]+)\n"), 1), expected);
}

TEST(CliVersion, PrintsTheProjectVersion) {
    const test::Outcome outcome = RunCli({"--version"});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, std::string("kalvera-cli ") + kVersion + "\n");
    // At least two groups of digits joined by dots: "1.2" passes, "1" and "1.2-rc" do not.
    EXPECT_TRUE(std::regex_match(kVersion, std::regex("[0-9]+(\\.[0-9]+)+")));
    EXPECT_EQ(RunCli({"--version", "db"}).status, 2);
}

// The package's changelog and the software centre's release notes start with the version the programs
// print, so that a new version cannot ship with the notes of the last one.
TEST(Packaging, NotesStartWithTheVersion) {
    const std::string changelog = ReadFile(KALVERA_PACKAGING_DIR "/changelog");
    EXPECT_EQ(changelog.substr(0, changelog.find('\n')),
              std::string("kalvera (") + kVersion + ") stable; urgency=medium");
    const std::string metainfo =
        ReadFile(KALVERA_PACKAGING_DIR "/../data/io.github.kalvera.Kalvera.metainfo.xml");
    std::smatch first;
    // regex_search stops at the first release element, so the newest release has to stand at the
    // top. The match refers into metainfo, which is why the text is kept in a variable.
    ASSERT_TRUE(std::regex_search(metainfo, first, std::regex("<release version=\"([^\"]+)\"")));
    EXPECT_EQ(first[1].str(), kVersion);
}

// The completion's answer to a command line whose last word is being typed, run in bash from folder.
std::vector<std::string> Complete(const std::string& line, const std::filesystem::path& folder) {
    const std::filesystem::path script = folder / "complete.sh";
    // Rebuilds what bash hands to a completion function. Splitting drops a blank at the end, so an
    // empty word is added for it: "kalvera-cli db " gives three words with COMP_CWORD 2, and
    // "kalvera-cli db status pl" completes "pl" at index 3.
    test::WriteFile(script, "source '" KALVERA_PACKAGING_DIR "/kalvera-cli.bash-completion'\n"
                            "read -ra COMP_WORDS <<< \"$1\"\n"
                            "[[ $1 == *' ' ]] && COMP_WORDS+=('')\n"
                            "COMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n"
                            "_kalvera_cli\n"
                            "printf '%s\\n' \"${COMPREPLY[@]}\"\n");
    // Run from the folder so that file names are completed from the test's files. The line stands
    // in single quotes and must not contain one itself.
    const std::string command = "cd '" + folder.string() + "' && bash complete.sh '" + line + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    std::vector<std::string> words;
    char buffer[512];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe)) {
        std::string word(buffer);
        if (!word.empty() && word.back() == '\n')
            word.pop_back();
        // With no completions, printf still prints one empty line, which must not count as a word.
        if (!word.empty())
            words.push_back(word);
    }
    if (pipe) {
        EXPECT_EQ(::pclose(pipe), 0) << line;
    }
    // Expected lists have to be sorted too; the order in which the completion offers its words is
    // not tested.
    std::sort(words.begin(), words.end());
    return words;
}

class CliCompletion : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = test::TestFolder("completion");
        // One file of each kind is enough, and they can be empty, as the completions are told
        // apart by file name. The script complete.sh joins them in the same folder.
        for (const char* name :
             {"request.json", "plant.kvr", "plant.kvdb", "lab.xlsx", "old.xls", "blasts.txt"})
            test::WriteFile(folder_ / name, "");
        std::filesystem::create_directory(folder_ / "more");
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::filesystem::path folder_;
};

TEST_F(CliCompletion, OffersTheCommandsAndOptionsOfTheHelp) {
    const auto commands = CommandsFromHelp();
    std::vector<std::string> names;
    for (const auto& [command, subs] : commands) {
        names.push_back(command);
        if (subs.empty())
            continue;
        EXPECT_EQ(Complete("kalvera-cli " + command + " ", folder_),
                  std::vector<std::string>(subs.begin(), subs.end()))
            << command;
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(Complete("kalvera-cli ", folder_), names);

    // Each command's options over its subcommands are the ones its help texts name.
    for (const auto& [command, subs] : commands) {
        std::set<std::string> helped = Options(Help({command}));
        std::set<std::string> offered;
        // A command without subcommands goes through the loop once with an empty name. The double
        // blank this leaves in the line vanishes when bash splits it into words.
        for (const std::string& sub : subs.empty() ? std::set<std::string>{""} : subs) {
            helped.merge(Options(Help(sub.empty() ? std::vector<std::string>{command}
                                                  : std::vector<std::string>{command, sub})));
            for (const std::string& option : Complete("kalvera-cli " + command + " " + sub + " --", folder_))
                offered.insert(option);
        }
        // These three are offered with every command, whether or not its own help names them.
        helped.merge(std::set<std::string>{"--lf", "--yes", "--help"});
        EXPECT_EQ(offered, helped) << command;
    }
}

TEST_F(CliCompletion, OffersFilesByKind) {
    using Words = std::vector<std::string>;
    // A blank at the end asks for a new word, otherwise the last word is completed. Where a kind
    // of file is expected, the folder "more" is offered as well, as the way to files further down.
    // `db status pl` goes by the prefix alone and so offers the .kvr file too, and --save, whose
    // value cannot be guessed, offers nothing.
    const std::vector<std::pair<std::string, Words>> cases = {
        {"kalvera-cli optimize blasts --db plant.kvdb --request ", {"more", "request.json"}},
        {"kalvera-cli combine --project ", {"more", "plant.kvr"}},
        {"kalvera-cli project show ", {"more", "plant.kvr"}},
        {"kalvera-cli import workbook blasts --db plant.kvdb ", {"lab.xlsx", "more", "old.xls"}},
        {"kalvera-cli import text stockpiles --db plant.kvdb b", {"blasts.txt"}},
        {"kalvera-cli db status pl", {"plant.kvdb", "plant.kvr"}},
        {"kalvera-cli db restore plant.kvdb ", {"blasts", "stockpiles"}},
        {"kalvera-cli optimize coal --save ", {}},
        {"kalvera-cli combine --take ", {"best"}},
        {"kalvera-cli optimize coal --",
         {"--db", "--explain", "--help", "--json", "--lf", "--project", "--request", "--save", "--subtract",
          "--yes"}},
    };
    for (const auto& [line, expected] : cases)
        EXPECT_EQ(Complete(line, folder_), expected) << line;
}

} // namespace
} // namespace kalvera::cli
