#include "app/ImportCommands.h"

#include "app/CommandDispatcher.h"
#include "app/CommandTable.h"

namespace kalvera {

void ImportCommands::Register(CommandDispatcher&) {
    // Each dialog's command registers here when the dialog is added (cmd::ImportBlastText ...
    // cmd::ImportStockpileWorkbook).
}

} // namespace kalvera
