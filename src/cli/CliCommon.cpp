#include "CliCommon.h"

#include "database/DatabaseError.h"
#include "database/ServerUri.h"

#include <algorithm>
#include <ostream>

namespace kalvera::cli {

std::optional<std::string> Args::TakePositional() {
    for (auto it = words_.begin(); it != words_.end(); ++it) {
        if (it->rfind("--", 0) == 0)
            break; // positionals come before options
        std::string word = *it;
        words_.erase(it);
        return word;
    }
    return std::nullopt;
}

std::string Args::Positional(const std::string& what) {
    std::optional<std::string> word = TakePositional();
    if (!word)
        throw UsageError("missing " + what);
    return *word;
}

std::optional<std::string> Args::Value(const std::string& name) {
    const std::string flag = "--" + name;
    auto it = std::find(words_.begin(), words_.end(), flag);
    if (it == words_.end())
        return std::nullopt;
    if (it + 1 == words_.end())
        throw UsageError("option " + flag + " needs a value");
    std::string value = *(it + 1);
    words_.erase(it, it + 2);
    return value;
}

std::vector<std::string> Args::Values(const std::string& name) {
    std::vector<std::string> values;
    while (std::optional<std::string> v = Value(name))
        values.push_back(*v);
    return values;
}

bool Args::Flag(const std::string& name) {
    auto it = std::find(words_.begin(), words_.end(), "--" + name);
    if (it == words_.end())
        return false;
    words_.erase(it);
    return true;
}

void Args::ExpectEnd() const {
    if (!words_.empty())
        throw UsageError("unexpected argument: " + words_.front());
}

bool Args::WantsHelp() const {
    return std::find(words_.begin(), words_.end(), "--help") != words_.end() ||
           std::find(words_.begin(), words_.end(), "-h") != words_.end();
}

int ReportDatabaseError(Context& ctx, const std::string& engineText) {
    ctx.err << "database error: " << engineText << "\n";
    return kDatabase;
}

int ReportOpenFailure(Context& ctx, const std::string& path, const DatabaseError& error) {
    if (error.DiskFull())
        return ReportDatabaseError(ctx, error.what());
    ctx.err << "cannot open database " << DisplayedDatabaseName(path) << ": " << error.what() << "\n";
    return kUnreadable;
}

void WriteReport(Context& ctx, std::string_view report) {
    if (!ctx.lf) {
        ctx.out << report;
        return;
    }
    std::string text;
    text.reserve(report.size());
    for (size_t i = 0; i < report.size(); ++i) {
        if (report[i] == '\r' && i + 1 < report.size() && report[i + 1] == '\n')
            continue;
        text += report[i];
    }
    ctx.out << text;
}

void CliUserInterface::WriteMessage(int id, const MessageArgs& args) {
    lastMessage = id;
    ctx_.err << id << ": " << FormatMessage(id, args) << "\n";
}

bool CliUserInterface::Ask(int id, const MessageArgs& args) {
    const bool yes = ctx_.yes || std::find(yesTo.begin(), yesTo.end(), id) != yesTo.end();
    ctx_.err << id << ": " << FormatMessage(id, args) << (yes ? " [Yes]" : " [No]") << "\n";
    return yes;
}

void CliUserInterface::Inform(int id, const MessageArgs& args) {
    WriteMessage(id, args);
}
void CliUserInterface::Warn(int id, const MessageArgs& args) {
    WriteMessage(id, args);
}
void CliUserInterface::InformText(const std::string& text) {
    ctx_.out << text << "\n";
}

bool CliUserInterface::PromptText(int /*promptId*/, const std::string& initial, std::string& value) {
    if (nextPrompt_ >= promptValues.size()) {
        value = initial;
        return false;
    }
    value = promptValues[nextPrompt_++];
    return true;
}

bool CliUserInterface::PromptForFileName(const FilePrompt& /*prompt*/, std::string& path) {
    if (!fileChoice)
        return false;
    path = *fileChoice;
    fileChoice.reset();
    return true;
}

int RunSubcommand(Args& args, Context& ctx, const char* command, const char* usage,
                  const std::vector<Subcommand>& subcommands) {
    std::optional<std::string> name = args.TakePositional();
    if (!name) {
        (args.WantsHelp() ? ctx.out : ctx.err) << usage;
        return args.WantsHelp() ? kOk : kUsage;
    }
    for (const Subcommand& sub : subcommands) {
        if (*name != sub.name)
            continue;
        if (args.WantsHelp()) {
            ctx.out << sub.usage;
            return kOk;
        }
        try {
            return sub.run(args, ctx);
        } catch (const DatabaseError& e) {
            return ReportDatabaseError(ctx, e.what());
        }
    }
    ctx.err << "unknown " << command << " subcommand: " << *name << "\n" << usage;
    return kUsage;
}

} // namespace kalvera::cli
