#pragma once

#include "app/CommandContext.h"

namespace kalvera {

class CommandDispatcher;

// The Import menu: the blast and stockpile text and workbook imports.
// Register adds a handler for each command whose dialog exists; until then the command stays in the
// menu, enabled as the command table says, and does nothing when chosen.
class ImportCommands {
public:
    explicit ImportCommands(CommandContext& context) : ctx_(context) {}
    void Register(CommandDispatcher& dispatcher);

private:
    [[maybe_unused]] CommandContext& ctx_;
};

} // namespace kalvera
