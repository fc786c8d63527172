#include "app/TableCommands.h"

#include "app/CommandDispatcher.h"
#include "app/CommandTable.h"

namespace kalvera {

void TableCommands::Register(CommandDispatcher&) {
    // The browse and edit dialogs register here as they are added (cmd::ViewBlasts ... cmd::ModifyCoal).
}

} // namespace kalvera
