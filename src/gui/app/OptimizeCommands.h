#pragma once

#include "app/CommandContext.h"

namespace kalvera {

class CommandDispatcher;

// The Optimize menu: the four optimizations and the blast combination analysis.
// Register adds a handler for each command whose dialog exists; until then the command stays in the
// menu, enabled as the command table says, and does nothing when chosen.
class OptimizeCommands {
public:
    explicit OptimizeCommands(CommandContext& context) : ctx_(context) {}
    void Register(CommandDispatcher& dispatcher);

private:
    [[maybe_unused]] CommandContext& ctx_;
};

} // namespace kalvera
