#include "Cli.h"

#include "CliCommands.h"

#include "KalveraVersion.h"

#include <nlohmann/json.hpp>

#include <exception>
#include <ostream>

namespace kalvera::cli {

namespace {

constexpr const char* kUsageText =
    "usage: kalvera-cli COMMAND [SUBCOMMAND] [options]\n"
    "\n"
    "commands:\n"
    "  db        create, inspect, restore and fill project databases\n"
    "  project   write and show project files (.kvr)\n"
    "  optimize  run a blend optimization\n"
    "  stockpiles blend stockpiles together, refresh the Actual stockpiles over ODBC\n"
    "  combine   analyse blast combinations and plan periods of extraction\n"
    "  import    import blasts or stockpiles from text files and workbooks\n"
    "\n"
    "common options: --lf (reports with \\n line ends), --yes (answer Yes), --help\n"
    "kalvera-cli --version prints the version.\n";

struct Command {
    const char* name;
    int (*run)(Args&, Context&);
};

constexpr Command kCommands[] = {
    {"db", RunDb},
    {"project", RunProject},
    {"optimize", RunOptimize},
    {"stockpiles", RunStockpiles},
    {"combine", RunCombine},
    {"import", RunImport},
};

} // namespace

int Run(const std::vector<std::string>& words, std::ostream& out, std::ostream& err) {
    Args args(words);
    Context ctx{out, err};
    ctx.lf = args.Flag("lf");
    ctx.yes = args.Flag("yes");
    try {
        std::optional<std::string> name = args.TakePositional();
        if (!name && args.Flag("version")) {
            args.ExpectEnd();
            out << "kalvera-cli " << kVersion << "\n";
            return kOk;
        }
        if (!name) {
            (args.WantsHelp() ? out : err) << kUsageText;
            return args.WantsHelp() ? kOk : kUsage;
        }
        for (const Command& command : kCommands) {
            if (*name == command.name)
                return command.run(args, ctx);
        }
        err << "unknown command: " << *name << "\n" << kUsageText;
        return kUsage;
    } catch (const UsageError& e) {
        err << e.what() << "\n";
        return kUsage;
    } catch (const MessageExit&) {
        return kMessage;
    } catch (const nlohmann::json::exception& e) {
        // A request value of a kind that its reader did not check: still a malformed request.
        err << "malformed request: " << e.what() << "\n";
        return kUsage;
    }
}

} // namespace kalvera::cli
