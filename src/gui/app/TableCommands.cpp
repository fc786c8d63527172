/*
 * Connects the table commands to their dialogs through one template, Show, which builds the dialog
 * on the document's database, runs it and, for the Modify commands, marks the document modified.
 * The database is looked up when a command runs, not when it is registered.
 */
#include "app/TableCommands.h"

#include "app/CommandDispatcher.h"
#include "app/CommandTable.h"
#include "database/BackupBlastRecords.h"
#include "database/CAdditivesRecords.h"
#include "database/CBackupStockpileRecords.h"
#include "database/CBlastrecords.h"
#include "database/CClinkerRecords.h"
#include "database/CCoalRecords.h"
#include "database/CCrudeRecords.h"
#include "database/CModifyStockpiles.h"
#include "database/CSPRecords.h"
#include "database/Database.h"
#include "project/CKalveraDoc.h"

namespace kalvera {

namespace {

// Opens a dialog on the document's database; a Modify Table command marks the document modified when
// the dialog closes, whatever was done in it.
template <class Dialog, class... Options>
void Show(CommandContext& ctx, bool marksModified, Options... options) {
    // The options stand between the user interface and the parent window and may be absent: for
    // CModifyStockpiles the constructor gets just the database, the interface and the window.
    Dialog dlg(*ctx.doc.database.db, ctx.ui, options..., ctx.window);
    dlg.exec();
    if (marksModified)
        ctx.doc.SetModifiedFlag();
}

// Builds the dialog's own Options type with only readOnly set, so its other options keep their
// defaults.
template <class Dialog> typename Dialog::Options ReadOnly(bool readOnly) {
    typename Dialog::Options options;
    options.readOnly = readOnly;
    return options;
}

} // namespace

void TableCommands::Register(CommandDispatcher& d) {
    // c refers to the context itself, so the handlers stay valid after Register returns, but the
    // context must outlive them. The second argument of Show is true for the Modify commands and
    // false for the View and Restore ones.
    auto& c = ctx_;
    d.Register(cmd::ViewBlasts, [&c] { Show<CBlastrecords>(c, false, ReadOnly<CBlastrecords>(true)); });
    d.Register(cmd::ViewAdditives,
               [&c] { Show<CAdditivesRecords>(c, false, ReadOnly<CAdditivesRecords>(true)); });
    d.Register(cmd::ViewStockpiles, [&c] { Show<CSPRecords>(c, false, CSPRecords::Options{}); });
    d.Register(cmd::ViewCrude, [&c] { Show<CCrudeRecords>(c, false, ReadOnly<CCrudeRecords>(true)); });
    d.Register(cmd::ViewClinker, [&c] { Show<CClinkerRecords>(c, false, ReadOnly<CClinkerRecords>(true)); });
    d.Register(cmd::ViewCoal, [&c] { Show<CCoalRecords>(c, false, ReadOnly<CCoalRecords>(true)); });
    d.Register(cmd::ModifyBlast, [&c] { Show<CBlastrecords>(c, true, ReadOnly<CBlastrecords>(false)); });
    d.Register(cmd::ModifyAdditives,
               [&c] { Show<CAdditivesRecords>(c, true, ReadOnly<CAdditivesRecords>(false)); });
    d.Register(cmd::ModifyStockpiles, [&c] { Show<CModifyStockpiles>(c, true); });
    d.Register(cmd::ModifyCrude, [&c] { Show<CCrudeRecords>(c, true, ReadOnly<CCrudeRecords>(false)); });
    d.Register(cmd::ModifyClinker,
               [&c] { Show<CClinkerRecords>(c, true, ReadOnly<CClinkerRecords>(false)); });
    d.Register(cmd::ModifyCoal, [&c] { Show<CCoalRecords>(c, true, ReadOnly<CCoalRecords>(false)); });
    d.Register(cmd::RestoreBlastBackup, [&c] { Show<BackupBlastRecords>(c, false); });
    d.Register(cmd::RestoreStockpileBackup, [&c] { Show<CBackupStockpileRecords>(c, false); });
}

} // namespace kalvera
