#include "CliCommands.h"

#include <ostream>

namespace kalvera::cli {

int RunOptimize(Args& /*args*/, Context& ctx) {
    ctx.err << "kalvera-cli optimize: this command is not built yet\n";
    return kUsage;
}

} // namespace kalvera::cli
