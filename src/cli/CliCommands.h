#pragma once

#include "CliCommon.h"

namespace kalvera::cli {

// One entry point per top-level command, each in its own file.
int RunDb(Args& args, Context& ctx);
int RunProject(Args& args, Context& ctx);
int RunOptimize(Args& args, Context& ctx);
int RunStockpiles(Args& args, Context& ctx);
int RunCombine(Args& args, Context& ctx);
int RunImport(Args& args, Context& ctx);

} // namespace kalvera::cli
