#include "CliCommands.h"

#include <ostream>

namespace kalvera::cli {

int RunProject(Args& /*args*/, Context& ctx) {
    ctx.err << "kalvera-cli project: this command is not built yet\n";
    return kUsage;
}

} // namespace kalvera::cli
