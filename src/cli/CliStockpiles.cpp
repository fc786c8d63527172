/*
 * Runs the stockpiles command: RunStockpiles hands the words to RunSubcommand with a table that
 * leads to RunMerge or RunRefreshActual. Both open the database through OpenDatabase, call a core
 * function that does the real work, and print its result. Wrong usage is thrown as UsageError,
 * while a project or database that cannot be opened comes back as a status. Results go to ctx.out;
 * rows that a refresh had to leave out go to ctx.err.
 */
#include "CliCommands.h"
#include "CliProjectLoad.h"

#include "database/Connection.h"
#include "database/Database.h"
#include "database/Recordset.h"
#include "database/Schema.h"
#include "database/UpdateStockpile.h"
#include "import/RefreshActual.h"

#include <ostream>

namespace kalvera::cli {

namespace {

constexpr const char* kStockpilesUsage =
    "usage: kalvera-cli stockpiles SUBCOMMAND --db DB [...]\n"
    "\n"
    "subcommands:\n"
    "  merge --db DB --into NAME SOURCE... [--delete-sources]\n"
    "                          blend the source stockpiles into NAME (Update Actual Stockpiles)\n"
    "  refresh-actual --db DB --odbc CONNECTION [--yes]\n"
    "                          replace the four Actual stockpiles with the rows of the same names in\n"
    "                          the table stkpiles of an ODBC data source\n"
    "\n"
    "options: --project FILE.kvr (chemistry coefficients, and the database when --db is not given)\n";

constexpr const char* kMergeUsage =
    "usage: kalvera-cli stockpiles merge --db DB --into NAME SOURCE... [--delete-sources] [--project "
    "FILE.kvr]\n"
    "Blends the source stockpiles into the stockpile NAME, tonnage-weighted, as Update Actual Stockpiles\n"
    "does; with --delete-sources the sources are deleted afterwards. A name stands for the first\n"
    "stockpile of that name in stored order.\n";

constexpr const char* kRefreshUsage =
    "usage: kalvera-cli stockpiles refresh-actual --db DB --odbc CONNECTION [--yes] [--project FILE.kvr]\n"
    "Replaces the Actual 1 to Actual 4 stockpiles with the rows of the same names in the table stkpiles\n"
    "of the ODBC data source (a connection string such as \"DSN=lab\" or\n"
    "\"DRIVER=SQLite3;Database=FILE;NoCreat=1\"). The outside database is only read. Without --yes the\n"
    "question is answered No and nothing changes.\n";

// The command line's port, with the data source given by --odbc.
class StockpilesUserInterface : public CliUserInterface {
public:
    // The connection is fixed for the life of the object, so the refresh can ask for a data source
    // without a dialog.
    StockpilesUserInterface(Context& ctx, std::string connection)
        : CliUserInterface(ctx), connection_(std::move(connection)) {}
    // Answers with the --odbc text at once; true tells the caller that a source was chosen.
    bool ChooseDataSource(std::string& connectionString) override {
        connectionString = connection_;
        return true;
    }

private:
    std::string connection_;
};

// Opens --db (or the project's database); returns a status other than kOk when it cannot.
int OpenDatabase(Args& args, Context& ctx, Database& db) {
    // An explicit --db wins over the database named in the project. The project is loaded even
    // then, and a project that cannot be read ends the command although --db alone would have been
    // enough to find the database.
    std::optional<std::string> dbPath = args.Value("db");
    if (const std::optional<std::string> projectPath = args.Value("project")) {
        CKalveraDoc doc;
        if (!LoadProjectForCli(*projectPath, doc, ctx))
            return kUnreadable;
        // A project without a database path leaves dbPath unset, so the user gets the usage error
        // below rather than an attempt to open an empty name.
        if (!dbPath && !doc.database.path.empty())
            dbPath = doc.database.path;
    }
    if (!dbPath)
        throw UsageError("missing --db DB");
    try {
        OpenProjectDatabaseFile(db, *dbPath);
    } catch (const DatabaseError& e) {
        // The failure becomes a status here, so callers need no handler of their own for a
        // database that does not open.
        return ReportOpenFailure(ctx, *dbPath, e);
    }
    return kOk;
}

int RunMerge(Args& args, Context& ctx) {
    const std::optional<std::string> into = args.Value("into");
    const bool deleteSources = args.Flag("delete-sources");
    Database db;
    // The test relies on kOk being 0: any other status ends the command. OpenDatabase also takes
    // --db and --project, so it runs before the remaining words are read as source names.
    if (int status = OpenDatabase(args, ctx, db))
        return status;
    std::vector<std::string> sourceNames;
    while (std::optional<std::string> word = args.TakePositional())
        sourceNames.push_back(*word);
    args.ExpectEnd();
    if (!into)
        throw UsageError("missing --into NAME");

    // Names are paired with their bookmarks in the order the query returns them. A vector keeps
    // that order and keeps duplicate names, which a map would not.
    std::vector<std::pair<std::string, Bookmark>> stockpiles;
    for (Recordset rs = Recordset::OpenQuery(db, "Select [Name] From [Stockpile]"); !rs.IsEOF();
         rs.MoveNext())
        stockpiles.emplace_back(rs.GetField(0).Text(), rs.GetBookmark());
    // The comparison is exact, including case, and the first match wins: with two stockpiles
    // called A, the earlier one is taken. An unknown name throws instead of returning an empty
    // bookmark.
    const auto find = [&](const std::string& name) {
        for (const auto& [stored, bookmark] : stockpiles) {
            if (stored == name)
                return bookmark;
        }
        throw UsageError("no stockpile named " + name);
    };
    // Every name is looked up before UpdateStockpile runs, so a misspelt source ends the command
    // with nothing blended or deleted. The target is looked up first and is therefore the first to
    // be reported.
    StockpileUpdate update{find(*into), *into, {}, deleteSources};
    for (const std::string& name : sourceNames)
        update.sources.push_back(find(name));

    const StockpileUpdateResult result = UpdateStockpile(db, update);
    // A blend that was not written is reported as a normal outcome, and the status stays kOk.
    if (result.written)
        ctx.out << *into << ": " << result.quantity << " t\n";
    else
        ctx.out << *into << ": not written (no tonnage)\n";
    if (deleteSources)
        ctx.out << result.deleted.size() << " source stockpiles deleted\n";
    return kOk;
}

int RunRefreshActual(Args& args, Context& ctx) {
    const std::optional<std::string> connection = args.Value("odbc");
    Database db;
    if (int status = OpenDatabase(args, ctx, db))
        return status;
    args.ExpectEnd();
    // An empty --odbc value counts as a missing one. This check comes after the database was
    // opened, so a database failure is reported first.
    if (!connection || connection->empty())
        throw UsageError("missing --odbc CONNECTION");

    StockpilesUserInterface ui(ctx, *connection);
    const RefreshActualResult result = RefreshActualStockpiles(db, ui);
    for (const std::string& name : result.refreshed)
        ctx.out << "refreshed " << name << "\n";
    // Missing stockpiles and refused rows are warnings: they go to the error stream, and the
    // status is still kOk. A script that needs to know of them has to read that stream.
    for (const std::string& name : result.missing)
        ctx.err << "no stockpile named " << name
                << " in the project database; its outside row was not read\n";
    for (const RefusedOutsideRow& row : result.refused)
        ctx.err << "the outside row " << row.name << " was not stored: " << row.reason << "\n";
    return kOk;
}

const std::vector<Subcommand> kSubcommands = {
    {"merge", kMergeUsage, RunMerge},
    {"refresh-actual", kRefreshUsage, RunRefreshActual},
};

} // namespace

int RunStockpiles(Args& args, Context& ctx) {
    return RunSubcommand(args, ctx, "stockpiles", kStockpilesUsage, kSubcommands);
}

} // namespace kalvera::cli
