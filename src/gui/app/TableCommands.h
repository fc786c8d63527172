#pragma once

#include "app/CommandContext.h"

namespace kalvera {

class CommandDispatcher;

// The View Table and Modify Table commands and the backup restore dialogs: each opens its browse dialog
// on the document's database. Register adds a handler for each dialog that exists.
class TableCommands {
public:
    explicit TableCommands(CommandContext& context) : ctx_(context) {}
    void Register(CommandDispatcher& dispatcher);

private:
    CommandContext& ctx_;
};

} // namespace kalvera
