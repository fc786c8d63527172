#pragma once

#include "messages/UserInterface.h"

#include <iosfwd>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kalvera {
class DatabaseError;
}

namespace kalvera::cli {

enum ExitCode : int {
    kOk = 0,
    kUsage = 2,      // malformed command line or request
    kMessage = 3,    // a numbered message ended the run
    kDatabase = 4,   // the database engine failed
    kUnreadable = 5, // a file that cannot be read or is not of its kind
};

// A malformed command line or request; the text is the sentence shown to the user.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A numbered message ended the run (already written to standard error).
struct MessageExit : std::runtime_error {
    int id;
    explicit MessageExit(int messageId) : std::runtime_error("message"), id(messageId) {}
};

// Simple argument list: positional words and --flags (with or without a value).
class Args {
public:
    Args(std::vector<std::string> words) : words_(std::move(words)) {}

    // Removes and returns the next positional word, or throws UsageError naming what was expected.
    std::string Positional(const std::string& what);
    std::optional<std::string> TakePositional();
    // Removes "--name VALUE" and returns VALUE; throws when the value is missing.
    std::optional<std::string> Value(const std::string& name);
    // Removes every "--name VALUE", in order.
    std::vector<std::string> Values(const std::string& name);
    // Removes "--name" and tells whether it was there.
    bool Flag(const std::string& name);
    // Throws UsageError when anything is left over.
    void ExpectEnd() const;
    bool Empty() const { return words_.empty(); }
    bool WantsHelp() const;

private:
    std::vector<std::string> words_;
};

struct Context {
    std::ostream& out;
    std::ostream& err;
    bool lf = false;  // --lf: write reports with "\n" line ends
    bool yes = false; // --yes: answer Yes to every question
};

// Writes "database error: TEXT" for a failure of the database engine and returns kDatabase.
int ReportDatabaseError(Context& ctx, const std::string& engineText);
// A project database that did not open: a full disk is the engine's failure (status 4) as during a
// write; otherwise the file is not one that can be opened (status 5).
int ReportOpenFailure(Context& ctx, const std::string& path, const DatabaseError& error);

// One subcommand of a command: its name, its --help text and its runner.
struct Subcommand {
    const char* name;
    const char* usage;
    int (*run)(Args&, Context&);
};

// Runs the subcommand named by the next word (its --help prints its usage); a database engine failure
// is reported as "database error: TEXT". Without a word, or with an unknown one, prints usage.
int RunSubcommand(Args& args, Context& ctx, const char* command, const char* usage,
                  const std::vector<Subcommand>& subcommands);

// Writes a report, turning its "\r\n" into "\n" when --lf was given.
void WriteReport(Context& ctx, std::string_view report);

// The command line's side of the UI port: numbered messages go to standard error as "NNNNN: text",
// questions are answered by --yes (No otherwise), prompts take the queued --save values.
class CliUserInterface : public UserInterface {
public:
    explicit CliUserInterface(Context& ctx) : ctx_(ctx) {}
    std::vector<std::string> promptValues; // consumed in order by PromptText
    std::vector<int> yesTo;                // message ids answered Yes besides --yes
    std::optional<std::string> fileChoice; // answer to the next file prompt
    int lastMessage = 0;

    bool Ask(int id, const MessageArgs& args = {}) override;
    void Inform(int id, const MessageArgs& args = {}) override;
    void Warn(int id, const MessageArgs& args = {}) override;
    void InformText(const std::string& text) override;
    bool PromptText(int promptId, const std::string& initial, std::string& value) override;
    bool PromptForFileName(const FilePrompt& prompt, std::string& path) override;

private:
    void WriteMessage(int id, const MessageArgs& args);
    Context& ctx_;
    size_t nextPrompt_ = 0;
};

} // namespace kalvera::cli
