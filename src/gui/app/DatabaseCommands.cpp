/*
 * Binds the Database menu's command ids to handlers that pass the project's database and the user
 * interface on to the database functions. Create and Connect mark the project modified only when
 * their function returns true, while Status and the two backup commands leave the flag alone.
 */
#include "app/DatabaseCommands.h"

#include "app/CommandDispatcher.h"
#include "app/CommandTable.h"
#include "database/Backup.h"
#include "database/Connection.h"
#include "database/Database.h"
#include "project/CKalveraDoc.h"
#include "widgets/QtUserInterface.h"
#include "widgets/WaitCursor.h"

namespace kalvera {

void DatabaseCommands::Register(CommandDispatcher& d) {
    // The handlers capture this object, so it has to live as long as the dispatcher may call them.
    d.Register(cmd::DatabaseCreate, [this] { OnDatabaseCreate(); });
    d.Register(cmd::DatabaseConnect, [this] { OnDatabaseConnect(); });
    d.Register(cmd::DatabaseStatus, [this] { OnDatabaseStatus(); });
    d.Register(cmd::DeleteBlastBackup, [this] { OnDeleteBlastBackup(); });
    d.Register(cmd::DeleteStockpileBackup, [this] { OnDeleteStockpileBackup(); });
}

void DatabaseCommands::OnDatabaseCreate() {
    if (RunCreateCommand(ctx_.doc.database, ctx_.ui))
        ctx_.doc.SetModifiedFlag();
}

void DatabaseCommands::OnDatabaseConnect() {
    if (RunConnectCommand(ctx_.doc.database, ctx_.ui))
        ctx_.doc.SetModifiedFlag();
}

void DatabaseCommands::OnDatabaseStatus() {
    ShowDatabaseStatus(ctx_.doc.database, ctx_.ui);
}

// Creating a database and emptying a large backup take a moment.
void DatabaseCommands::OnDeleteBlastBackup() {
    WaitCursor wait;
    // The database pointer is dereferenced unchecked: a database must be open before this handler
    // runs.
    EmptyBackup(*ctx_.doc.database.db, BackupKind::Blasts);
}

void DatabaseCommands::OnDeleteStockpileBackup() {
    WaitCursor wait;
    EmptyBackup(*ctx_.doc.database.db, BackupKind::Stockpiles);
}

} // namespace kalvera
