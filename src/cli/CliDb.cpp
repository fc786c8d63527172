#include "CliCommands.h"

#include <ostream>

namespace kalvera::cli {

int RunDb(Args& /*args*/, Context& ctx) {
    ctx.err << "kalvera-cli db: this command is not built yet\n";
    return kUsage;
}

} // namespace kalvera::cli
