#include "app/OptimizeCommands.h"

#include "app/CommandDispatcher.h"
#include "app/CommandTable.h"

namespace kalvera {

void OptimizeCommands::Register(CommandDispatcher&) {
    // Each dialog's command registers here when the dialog is added (cmd::OptimizeBlasts ...
    // cmd::OptimizeCoal).
}

} // namespace kalvera
