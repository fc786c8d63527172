#pragma once

#include "app/CommandContext.h"

namespace kalvera {

class CommandDispatcher;

// The Database menu's own commands: Create, Connect, Status and emptying the backup tables.
class DatabaseCommands {
public:
    explicit DatabaseCommands(CommandContext& context) : ctx_(context) {}
    void Register(CommandDispatcher& dispatcher);

    void OnDatabaseCreate();
    void OnDatabaseConnect();
    void OnDatabaseStatus();
    void OnDeleteBlastBackup();
    void OnDeleteStockpileBackup();

private:
    CommandContext& ctx_;
};

} // namespace kalvera
