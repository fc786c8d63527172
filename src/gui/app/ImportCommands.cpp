/*
 * Runs the text and workbook imports for blasts or stockpiles, with the target choosing titles,
 * filters and layout. Both ask the user for the source first, then import into the open database
 * under a wait cursor, and report the result. An ImportError is shown to the user and ends the
 * command. Only the text import changes the project, since its layout is kept in the document.
 */
#include "app/ImportCommands.h"

#include "app/CommandDispatcher.h"
#include "app/CommandTable.h"
#include "import/CImportFromWKS.h"
#include "import/DImportSpec.h"
#include "import/TextImport.h"
#include "import/Workbook.h"
#include "messages/MessageTable.h"
#include "project/CKalveraDoc.h"
#include "widgets/QtUserInterface.h"
#include "widgets/WaitCursor.h"

namespace kalvera {

void ImportCommands::Register(CommandDispatcher& d) {
    d.Register(cmd::ImportBlastText, [this] { OnImportFromText(ImportTarget::Blasts); });
    d.Register(cmd::ImportStockpileText, [this] { OnImportFromText(ImportTarget::Stockpiles); });
    d.Register(cmd::ImportBlastWorkbook, [this] { OnImportFromWorkbook(ImportTarget::Blasts); });
    d.Register(cmd::ImportStockpileWorkbook, [this] { OnImportFromWorkbook(ImportTarget::Stockpiles); });
}

void ImportCommands::OnImportFromText(ImportTarget target) {
    const bool blasts = target == ImportTarget::Blasts;
    // A reference into the document, so the path and the edits made in the layout dialog are kept
    // there for the next import.
    IMPORTSPEC& layout = blasts ? ctx_.doc.blastImportSpec : ctx_.doc.stockpileImportSpec;
    FilePrompt prompt;
    prompt.titleId = blasts ? msg::OpenBlastFileTitle : msg::OpenStockpileFileTitle;
    prompt.filterId = blasts ? msg::BlastFileFilter : msg::StockpileFileFilter;
    prompt.defaultExtension = "rsv";
    prompt.initialPath = layout.path;
    std::string path;
    if (!ctx_.ui.PromptForFileName(prompt, path))
        return;
    layout.path = path; // offered next time, even when the layout dialog is cancelled
    const QString title =
        QString::fromStdString(FormatMessage(blasts ? msg::BlastLayoutTitle : msg::StockpileLayoutTitle));
    if (!EditImportLayout(ctx_.window, ctx_.ui, path, title, layout, false))
        return;
    // Set before the import runs, so the accepted layout counts as a change even if the import
    // then fails.
    ctx_.doc.SetModifiedFlag();
    std::optional<int> count;
    try {
        // Lives inside the try block, so it is destroyed before the catch block shows its message.
        WaitCursor wait;
        count = ImportTextFile(*ctx_.doc.database.db, target, path, layout);
    } catch (const ImportError& e) {
        ctx_.ui.ShowError(QString::fromStdString(e.what()));
        return;
    }
    // Only a blast import reports its count; a stockpile import, or one that returns no count,
    // ends without a message.
    if (count && blasts)
        ctx_.ui.Inform(msg::Imported, {std::to_string(*count), path});
}

void ImportCommands::OnImportFromWorkbook(ImportTarget target) {
    CImportFromWKS dlg(ctx_.ui, ctx_.window);
    if (dlg.exec() != QDialog::Accepted)
        return;
    const WorkbookSource source = dlg.Source();
    const std::string path = dlg.WorkbookPath();
    // The dialog can be accepted with no source or no file chosen; nothing is imported then.
    if (source.text.empty() || path.empty()) {
        ctx_.ui.Warn(msg::NoDataSource);
        return;
    }
    ImportCount count;
    try {
        WaitCursor wait;
        count = ImportWorkbookFile(*ctx_.doc.database.db, target, path, source);
    } catch (const ImportError& e) {
        ctx_.ui.ShowError(QString::fromStdString(e.what()));
        return;
    }
    // The project file is unchanged: only the database took the records.
    ctx_.ui.Inform(msg::Imported, {std::to_string(count.records), path});
    if (count.cellsLeftAtDefaults > 0)
        ctx_.ui.Inform(msg::CellsLeftAtDefaults, {std::to_string(count.cellsLeftAtDefaults)});
    // Columns dropped for their headings would otherwise go unnoticed, or leave "0 records" unexplained.
    if (const std::string hint = UnnamedColumnsHint(target, count); !hint.empty())
        ctx_.ui.InformText(hint);
}

} // namespace kalvera
