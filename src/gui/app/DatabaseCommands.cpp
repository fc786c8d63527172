#include "app/DatabaseCommands.h"

#include "app/CommandDispatcher.h"
#include "app/CommandTable.h"
#include "app/QtUserInterface.h"
#include "database/Connection.h"
#include "project/CKalveraDoc.h"

namespace kalvera {

void DatabaseCommands::Register(CommandDispatcher& d) {
    d.Register(cmd::DatabaseStatus, [this] { OnDatabaseStatus(); });
}

void DatabaseCommands::OnDatabaseStatus() {
    ShowDatabaseStatus(ctx_.doc.database, ctx_.ui);
}

} // namespace kalvera
