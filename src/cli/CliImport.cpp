/*
 * Imports blasts or stockpiles into a project database from a fixed-column text file or a
 * workbook. RunImport chooses RunText or RunWorkbook, and both read the whole command line before
 * opening the database. Each then passes its import as a callable to Imported, the one place where
 * counts are printed and import failures become exit statuses. The two differ in how the source is
 * described: a column layout from the project document for text, a sheet, named range or cell
 * range for a workbook.
 */
#include "CliCommands.h"
#include "CliProjectLoad.h"

#include "database/Connection.h"
#include "database/Database.h"
#include "database/Schema.h"
#include "import/TextImport.h"
#include "import/Workbook.h"
#include "messages/MessageTable.h"

#include <ostream>

namespace kalvera::cli {

namespace {

constexpr const char* kImportUsage =
    "usage: kalvera-cli import SUBCOMMAND {blasts|stockpiles} --db DB FILE [...]\n"
    "\n"
    "subcommands:\n"
    "  text {blasts|stockpiles} --db DB FILE [--project FILE.kvr]\n"
    "      the fixed-column text import with the project's layout (or the default one)\n"
    "  workbook {blasts|stockpiles} --db DB FILE (--sheet NAME | --range NAME | --cells RANGE)\n"
    "      the workbook import (.xls or .xlsx): a worksheet, a named range or a cell range such as\n"
    "      [SheetName$]A1:F19, whose first row names the fields\n";

// The target steers more than the destination: RunText also picks the column layout by it and
// decides whether the count is shown.
ImportTarget ParseTarget(Args& args) {
    const std::string what = args.Positional("what to import (blasts or stockpiles)");
    if (what == "blasts")
        return ImportTarget::Blasts;
    if (what == "stockpiles")
        return ImportTarget::Stockpiles;
    throw UsageError("unknown import target: " + what + " (expected blasts or stockpiles)");
}

// Opens the project database; a file that is not one ends the run with status 5.
int OpenDatabase(Context& ctx, Database& db, const std::string& path) {
    // Failures of the open are handled here, apart from those of the import, because a file of the
    // wrong kind should give status 5 while a DatabaseError during the import gives status 4.
    try {
        OpenProjectDatabaseFile(db, path);
        return kOk;
    } catch (const DatabaseError& e) {
        return ReportOpenFailure(ctx, path, e);
    }
}

// Runs an import: the count message on success where the desktop program shows it (every import but the
// stockpile text import); a refused record ends the run as a database failure, with the records before
// it stored; unreadable input with status 5. Columns skipped for their headings are told on standard error.
template <typename F>
int Imported(Context& ctx, ImportTarget target, const std::string& path, bool showCount, F&& import) {
    // The import runs inside this try block, which is why callers pass a callable instead of a
    // finished count.
    try {
        const ImportCount count = import();
        if (showCount)
            ctx.out << msg::Imported << ": "
                    << FormatMessage(msg::Imported, {std::to_string(count.records), path}) << "\n";
        // Independent of showCount, so cells left at their defaults are reported even for an
        // import whose record count stays silent.
        if (count.cellsLeftAtDefaults > 0)
            ctx.out << msg::CellsLeftAtDefaults << ": "
                    << FormatMessage(msg::CellsLeftAtDefaults, {std::to_string(count.cellsLeftAtDefaults)})
                    << "\n";
        // An empty hint means there is nothing to tell. It goes to standard error, and the import
        // still counts as a success with status 0.
        if (const std::string hint = UnnamedColumnsHint(target, count); !hint.empty())
            ctx.err << hint << "\n";
        return kOk;
    } catch (const DatabaseError& e) {
        return ReportDatabaseError(ctx, e.what());
    } catch (const ImportError& e) {
        ctx.err << e.what() << "\n";
        return kUnreadable;
    }
}

int RunText(Args& args, Context& ctx) {
    const ImportTarget target = ParseTarget(args);
    // Options are removed with their values first, so that the path after --db or --project is not
    // taken for the file to import.
    const std::optional<std::string> dbOption = args.Value("db");
    const std::optional<std::string> projectPath = args.Value("project");
    const std::string file = args.Positional("text file to import");
    args.ExpectEnd();
    CKalveraDoc doc; // the default layouts, or the project's
    const std::optional<std::string> dbPath =
        ProjectAndDatabase(projectPath, dbOption, doc, ctx, "import text");
    // No path means the project or its database could not be settled, and the run ends before any
    // database is opened.
    if (!dbPath)
        return kUnreadable;
    Database db;
    if (const int status = OpenDatabase(ctx, db, *dbPath))
        return status;
    // Refers into doc, which therefore has to stay alive until the import is done. The lambda
    // below captures by reference too, which holds because Imported calls it before returning.
    const IMPORTSPEC& layout = target == ImportTarget::Blasts ? doc.blastImportSpec : doc.stockpileImportSpec;
    return Imported(ctx, target, file, target == ImportTarget::Blasts, [&] {
        // An empty optional means the file did not open. Throwing ImportError hands that case to
        // Imported, which prints the text and returns status 5; a count of 0 is still a success.
        const std::optional<int> count = ImportTextFile(db, target, file, layout);
        if (!count)
            throw ImportError("cannot open " + file);
        ImportCount counted;
        counted.records = *count;
        return counted;
    });
}

int RunWorkbook(Args& args, Context& ctx) {
    const ImportTarget target = ParseTarget(args);
    const std::optional<std::string> dbPath = args.Value("db");
    const std::optional<std::string> sheet = args.Value("sheet");
    const std::optional<std::string> range = args.Value("range");
    const std::optional<std::string> cells = args.Value("cells");
    const std::string file = args.Positional("workbook file to import");
    args.ExpectEnd();
    if (!dbPath)
        throw UsageError("import workbook needs --db DB");
    // The double negation turns each optional into 0 or 1, so the sum counts the options given.
    // None gives 0 and --sheet with --cells gives 2, and both are refused.
    if (!!sheet + !!range + !!cells != 1)
        throw UsageError("import workbook needs one of --sheet NAME, --range NAME or --cells RANGE");
    // Exactly one option is present by now, so when it is neither sheet nor range it must be
    // cells.
    const WorkbookSource::Kind kind = sheet   ? WorkbookSource::Kind::Worksheet
                                      : range ? WorkbookSource::Kind::NamedRange
                                              : WorkbookSource::Kind::CellRange;
    const WorkbookSource source =
        FormWorkbookSource(kind, sheet.value_or(""), range.value_or(""), cells.value_or(""));
    // An option can be present and still hold an empty value, which the count above accepts. This
    // catches a source that comes out empty, before the database is opened.
    if (source.text.empty() || file.empty()) {
        CliUserInterface ui(ctx);
        ui.Warn(msg::NoDataSource);
        return kMessage;
    }
    Database db;
    if (const int status = OpenDatabase(ctx, db, *dbPath))
        return status;
    return Imported(ctx, target, file, true, [&] { return ImportWorkbookFile(db, target, file, source); });
}

} // namespace

// Help is tested before the subcommand is looked at, so "import text --help" prints this usage
// too. Asked for, it goes to standard output with status 0; when the word is missing, to standard
// error with status 2.
int RunImport(Args& args, Context& ctx) {
    const std::optional<std::string> name = args.TakePositional();
    if (!name || args.WantsHelp()) {
        (args.WantsHelp() ? ctx.out : ctx.err) << kImportUsage;
        return args.WantsHelp() ? kOk : kUsage;
    }
    if (*name == "text")
        return RunText(args, ctx);
    if (*name == "workbook")
        return RunWorkbook(args, ctx);
    ctx.err << "unknown import subcommand: " << *name << "\n" << kImportUsage;
    return kUsage;
}

} // namespace kalvera::cli
