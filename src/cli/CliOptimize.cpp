/*
 * Passes an optimize command to the runner of the optimization named by its first word. The runner
 * gets the same Args with that word removed, parses the rest itself, and its exit status is
 * returned unchanged.
 */
#include "CliCommands.h"
#include "CliOptimizers.h"

#include <ostream>

namespace kalvera::cli {

namespace {

constexpr const char* kOptimizeUsage =
    "usage: kalvera-cli optimize blasts --db DB --request REQUEST.json [--project FILE.kvr] [--json]\n"
    "                                   [--save NAME]... [--subtract] [--debug-file PATH] [--explain]\n"
    "       kalvera-cli optimize stockpiles --db DB --request REQUEST.json [--project FILE.kvr] [--json]\n"
    "                                       [--save NAME]... [--subtract] [--explain]\n"
    "       kalvera-cli optimize clinker --db DB --request REQUEST.json [--project FILE.kvr] [--json]\n"
    "                                    [--save NAME]... [--subtract] [--debug-file PATH] [--explain]\n"
    "       kalvera-cli optimize coal --db DB --request REQUEST.json [--project FILE.kvr] [--json]\n"
    "                                 [--save NAME]... [--subtract] [--explain]\n"
    "\n"
    "kalvera-cli optimize OPTIMIZATION --help tells what each request holds.\n";

struct Optimizer {
    const char* name;
    int (*run)(Args&, Context&);
};

// Adding an optimization takes an entry here and also a change to the usage text and to the error
// sentence in RunOptimize, which both spell the names out.
constexpr Optimizer kOptimizers[] = {
    {"blasts", RunOptimizeBlasts},
    {"stockpiles", RunOptimizeStockpiles},
    {"clinker", RunOptimizeClinker},
    {"coal", RunOptimizeCoal},
};

} // namespace

int RunOptimize(Args& args, Context& ctx) {
    const std::optional<std::string> what = args.TakePositional();
    // Help is answered here only when no optimization is named. Otherwise --help stays in args for
    // the runner.
    if (!what) {
        (args.WantsHelp() ? ctx.out : ctx.err) << kOptimizeUsage;
        return args.WantsHelp() ? kOk : kUsage;
    }
    for (const Optimizer& optimizer : kOptimizers) {
        // The left side is a std::string, so this compares text, not pointers, and case matters.
        if (*what == optimizer.name)
            return optimizer.run(args, ctx);
    }
    throw UsageError("unknown optimization \"" + *what + "\": use blasts, stockpiles, clinker or coal");
}

} // namespace kalvera::cli
