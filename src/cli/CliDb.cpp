#include "CliCommands.h"

#include "database/Backup.h"
#include "database/Connection.h"
#include "database/Database.h"
#include "database/DatabaseCopy.h"
#include "database/DemoPlant.h"
#include "database/PgDatabase.h"
#include "database/PgSchema.h"
#include "database/Recordset.h"
#include "database/Schema.h"
#include "database/ServerUri.h"
#include "database/Transaction.h"
#include "database/VariantToText.h"

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <random>
#include <set>

namespace kalvera::cli {

namespace {

constexpr const char* kDbUsage =
    "usage: kalvera-cli db SUBCOMMAND DB [...]\n"
    "\n"
    "subcommands:\n"
    "  create DB                               create a project database (--yes replaces an existing file)\n"
    "  status DB                               print the database status message\n"
    "  dump DB TABLE                           print a table in stored order, tab-separated\n"
    "  restore DB {blasts|stockpiles} ROW...   restore backup rows (numbered from 1 in the backup list)\n"
    "  empty-backup DB {blasts|stockpiles}     empty a backup table\n"
    "  demo DB                                 create a project database filled with a demo plant\n"
    "                                          (--yes replaces an existing file)\n"
    "  copy SOURCE DESTINATION                 copy a project database to a new one (file or server URI)\n";

// Runs the status and open messages through the command line's port, but keeps the status text off
// standard output for the commands whose output is something else.
class QuietStatusInterface : public UserInterface {
public:
    explicit QuietStatusInterface(UserInterface& inner) : inner_(inner) {}
    bool Ask(int id, const MessageArgs& args) override { return inner_.Ask(id, args); }
    void Inform(int id, const MessageArgs& args) override { inner_.Inform(id, args); }
    void Warn(int id, const MessageArgs& args) override { inner_.Warn(id, args); }
    void InformText(const std::string&) override {}
    bool PromptText(int id, const std::string& initial, std::string& value) override {
        return inner_.PromptText(id, initial, value);
    }
    bool PromptForFileName(const FilePrompt& prompt, std::string& path) override {
        return inner_.PromptForFileName(prompt, path);
    }

private:
    UserInterface& inner_;
};

bool IsBusy(const DatabaseError& e) {
    return e.Code() == 5 /* SQLITE_BUSY */ || e.Code() == 6 /* LOCKED */;
}

// Connects the link to DB as the Connect command does; a file that is not a project database ends the
// run with 28502 and status 5, a database held by another program with the engine's message.
int Connect(Context& ctx, DatabaseLink& link, const std::string& path, bool showStatus) {
    CliUserInterface cliUi(ctx);
    QuietStatusInterface quietUi(cliUi);
    link.path = path;
    DatabaseError failure("");
    if (OpenProjectDatabase(link, showStatus ? static_cast<UserInterface&>(cliUi) : quietUi, &failure))
        return kOk;
    if (IsBusy(failure) || failure.DiskFull())
        return ReportDatabaseError(ctx, failure.what());
    ctx.err << "reason: " << failure.what() << "\n";
    return kUnreadable;
}

// Connects to a project database on a server as Connect does to a file: one holding none of the
// project tables, or a server that refuses, ends the run with 28502 and status 5.
int ConnectServer(Context& ctx, PgDatabase& db, const std::string& uri) {
    try {
        db.Open(uri);
        const std::vector<std::string> tables = ProjectTableNames();
        if (std::none_of(tables.begin(), tables.end(), [&](const std::string& t) { return db.HasTable(t); }))
            throw DatabaseError("The database holds none of the tables of a project database.");
    } catch (const DatabaseError& e) {
        if (e.DiskFull())
            return ReportDatabaseError(ctx, e.what());
        CliUserInterface ui(ctx);
        ui.WarnBecause(msg::CannotConnect, e.what());
        ctx.err << "reason: " << e.what() << "\n";
        return kUnreadable;
    }
    return kOk;
}

bool SameNameNoCase(const std::string& a, const std::string& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// A server database is never dropped to make room: creating one where project tables are is refused.
int CreateOnServer(Context& ctx, const std::string& uri) {
    PgDatabase db;
    db.Open(uri);
    for (const std::string& table : ProjectTableNames()) {
        if (db.HasTable(table)) {
            ctx.err << DisplayedDatabaseName(uri)
                    << " already holds project tables; a server database is never "
                    << "replaced\n";
            return kUsage;
        }
    }
    CreatePgProjectSchema(db);
    CliUserInterface ui(ctx);
    ui.InformText(ServerStatusText(db, DisplayedDatabaseName(uri)));
    return kOk;
}

int DumpFromServer(Context& ctx, const std::string& uri, const std::string& table);

// The demo plant is built in a file of its own and copied over: one builder for both engines.
int DemoOnServer(Context& ctx, const std::string& uri) {
    const std::filesystem::path building =
        std::filesystem::temp_directory_path() / ("kalvera-demo-" + std::to_string(std::random_device{}()) +
                                                  "-" + std::to_string(std::random_device{}()) + ".kvdb");
    struct Cleanup {
        std::string path;
        ~Cleanup() { RemoveDatabaseFiles(path); }
    } cleanup{building.string()};
    if (!CreateDemoPlantDatabase(building.string())) {
        CliUserInterface ui(ctx);
        ui.Warn(msg::CannotOverwriteDatabase);
        return kMessage;
    }
    try {
        CopyProjectDatabase(building.string(), uri);
    } catch (const DatabaseError& e) {
        return ReportDatabaseError(ctx, e.what());
    }
    PgDatabase db;
    db.Open(uri);
    CliUserInterface ui(ctx);
    ui.InformText(ServerStatusText(db, DisplayedDatabaseName(uri)));
    return kOk;
}

// Both blast backup tables go together, so that they stay parallel.
int EmptyBackupOnServer(Context& ctx, const std::string& uri, BackupKind kind) {
    PgDatabase db;
    if (int status = ConnectServer(ctx, db, uri))
        return status;
    PgTransaction transaction(db);
    if (kind == BackupKind::Blasts) {
        db.Execute("DELETE FROM " + PgQuoteName("backup-Blast"));
        db.Execute("DELETE FROM " + PgQuoteName("backup-stdBlast"));
    } else {
        db.Execute("DELETE FROM " + PgQuoteName("backup-Stockpile"));
    }
    transaction.Commit();
    return kOk;
}

BackupKind ParseKind(Args& args) {
    const std::string kind = args.Positional("backup table (blasts or stockpiles)");
    if (kind == "blasts")
        return BackupKind::Blasts;
    if (kind == "stockpiles")
        return BackupKind::Stockpiles;
    throw UsageError("unknown backup table: " + kind + " (expected blasts or stockpiles)");
}

// Creates the database file at DB as the Create command does: the file prompt is answered with DB, and
// its confirmation before replacing an existing file with --yes.
int CreateAt(Context& ctx, DatabaseLink& link, const std::string& path) {
    std::error_code ec;
    if (std::filesystem::exists(path, ec) && !ctx.yes) {
        ctx.err << path << " exists; give --yes to replace it\n";
        return kUsage;
    }
    CliUserInterface ui(ctx);
    ui.fileChoice = path;
    if (!CreateProjectDatabase(link, ui))
        return ui.lastMessage ? kMessage : kUsage;
    return kOk;
}

int RunCreate(Args& args, Context& ctx) {
    const std::string path = args.Positional("database file");
    args.ExpectEnd();
    if (IsServerUri(path))
        return CreateOnServer(ctx, path);
    DatabaseLink link;
    if (int status = CreateAt(ctx, link, path))
        return status;
    CliUserInterface ui(ctx);
    ShowDatabaseStatus(link, ui);
    return kOk;
}

int RunStatus(Args& args, Context& ctx) {
    const std::string path = args.Positional("database file");
    args.ExpectEnd();
    if (IsServerUri(path)) {
        PgDatabase db;
        if (int status = ConnectServer(ctx, db, path))
            return status;
        CliUserInterface ui(ctx);
        ui.InformText(ServerStatusText(db, DisplayedDatabaseName(path)));
        return kOk;
    }
    DatabaseLink link;
    return Connect(ctx, link, path, true);
}

// A cell of a dump line: the characters that would split a cell or a line are escaped, and so is the
// escape character, so that every record stays one line whatever its texts hold.
std::string DumpCell(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            out += c;
        }
    }
    return out;
}

int RunDump(Args& args, Context& ctx) {
    const std::string path = args.Positional("database file");
    const std::string table = args.Positional("table name");
    args.ExpectEnd();
    if (IsServerUri(path))
        return DumpFromServer(ctx, path, table);
    DatabaseLink link;
    if (int status = Connect(ctx, link, path, false))
        return status;
    // The table is looked up among the database's own tables; only its stored name reaches query text.
    std::string found;
    for (const std::string& name : link.db->TableNames()) {
        if (std::equal(name.begin(), name.end(), table.begin(), table.end(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) ==
                       std::tolower(static_cast<unsigned char>(b));
            }))
            found = name;
    }
    if (found.empty())
        throw UsageError("no table " + table + " in " + path);
    Recordset rs = Recordset::OpenTable(*link.db, found);
    for (int i = 0; i < rs.GetFieldCount(); ++i)
        ctx.out << (i ? "\t" : "") << DumpCell(rs.GetFieldInfo(i).name);
    ctx.out << "\n";
    for (; !rs.IsEOF(); rs.MoveNext()) {
        for (int i = 0; i < rs.GetFieldCount(); ++i)
            ctx.out << (i ? "\t" : "") << DumpCell(VariantToText(rs.GetField(i)));
        ctx.out << "\n";
    }
    return kOk;
}

// The dump of a project table on a server, line for line as the dump of the same table in a file.
int DumpFromServer(Context& ctx, const std::string& uri, const std::string& table) {
    PgDatabase db;
    if (int status = ConnectServer(ctx, db, uri))
        return status;
    // Only a project table's stored name reaches query text; its fields say how each cell reads.
    const SchemaTable* found = nullptr;
    for (const SchemaTable& candidate : ProjectTables()) {
        if (SameNameNoCase(candidate.name, table) && db.HasTable(candidate.name))
            found = &candidate;
    }
    if (!found)
        throw UsageError("no table " + table + " in " + DisplayedDatabaseName(uri));
    std::string fields;
    for (const SchemaField& field : found->fields) {
        ctx.out << (fields.empty() ? "" : "\t") << DumpCell(field.name);
        fields += (fields.empty() ? "" : ", ") + PgQuoteName(field.name);
    }
    ctx.out << "\n";
    const PgRows rows = db.Query("SELECT " + fields + " FROM " + PgQuoteName(found->name) + " ORDER BY " +
                                 PgQuoteName(kRowOrderColumn));
    for (const std::vector<Variant>& row : rows.rows) {
        for (size_t i = 0; i < row.size(); ++i)
            ctx.out << (i ? "\t" : "") << DumpCell(VariantToText(row[i].ConvertedTo(found->fields[i].type)));
        ctx.out << "\n";
    }
    return kOk;
}

int RunRestore(Args& args, Context& ctx) {
    const std::string path = args.Positional("database file");
    const BackupKind kind = ParseKind(args);
    std::set<size_t> numbers;
    while (std::optional<std::string> word = args.TakePositional()) {
        size_t used = 0;
        long number = 0;
        try {
            number = std::stol(*word, &used);
        } catch (const std::exception&) {
            used = 0;
        }
        if (used != word->size() || number < 1)
            throw UsageError("not a row number: " + *word);
        numbers.insert(static_cast<size_t>(number));
    }
    args.ExpectEnd();
    if (numbers.empty())
        throw UsageError("missing row numbers to restore");
    DatabaseLink link;
    if (int status = Connect(ctx, link, path, false))
        return status;
    const BackupList list = ReadBackupList(*link.db, kind);
    std::vector<BackupListRow> selected;
    for (size_t number : numbers) { // in list order, whatever order they were given in
        if (number > list.rows.size())
            throw UsageError("no row " + std::to_string(number) + " in the backup list (it has " +
                             std::to_string(list.rows.size()) + ")");
        selected.push_back(list.rows[number - 1]);
    }
    const int restored = kind == BackupKind::Blasts ? RestoreBlasts(*link.db, selected)
                                                    : RestoreStockpiles(*link.db, selected);
    ctx.out << restored << " of " << selected.size() << " rows restored\n";
    return kOk;
}

int RunEmptyBackup(Args& args, Context& ctx) {
    const std::string path = args.Positional("database file");
    const BackupKind kind = ParseKind(args);
    args.ExpectEnd();
    if (IsServerUri(path))
        return EmptyBackupOnServer(ctx, path, kind);
    DatabaseLink link;
    if (int status = Connect(ctx, link, path, false))
        return status;
    EmptyBackup(*link.db, kind);
    return kOk;
}

int RunDemo(Args& args, Context& ctx) {
    const std::string path = args.Positional("database file");
    args.ExpectEnd();
    if (IsServerUri(path))
        return DemoOnServer(ctx, path);
    std::error_code ec;
    if (std::filesystem::exists(path, ec) && !ctx.yes) {
        ctx.err << path << " exists; give --yes to replace it\n";
        return kUsage;
    }
    CliUserInterface ui(ctx);
    if (!CreateDemoPlantDatabase(path)) {
        ui.Warn(msg::CannotOverwriteDatabase);
        return kMessage;
    }
    DatabaseLink link;
    link.path = path;
    return OpenProjectDatabase(link, ui) ? kOk : kMessage;
}

int RunCopy(Args& args, Context& ctx) {
    const std::string source = args.Positional("source database");
    const std::string destination = args.Positional("destination database");
    args.ExpectEnd();
    try {
        CopyProjectDatabase(source, destination);
    } catch (const DatabaseError& e) {
        return ReportDatabaseError(ctx, e.what());
    }
    return kOk;
}

const std::vector<Subcommand> kSubcommands = {
    {"create",
     "usage: kalvera-cli db create DB [--yes]\n"
     "Creates a project database with its twelve tables and the four Actual stockpiles, then prints\n"
     "its status. An existing file is replaced only with --yes.\n",
     RunCreate},
    {"status", "usage: kalvera-cli db status DB\nPrints the database status message.\n", RunStatus},
    {"dump",
     "usage: kalvera-cli db dump DB TABLE\n"
     "Prints a table in stored order: a header line of field names, then one tab-separated line per\n"
     "record, each cell as the browse dialogs show it.\n",
     RunDump},
    {"restore",
     "usage: kalvera-cli db restore DB {blasts|stockpiles} ROW...\n"
     "Restores the backup rows given by number (from 1, in the order of the backup list), as the\n"
     "backup dialog's Restore does.\n",
     RunRestore},
    {"empty-backup",
     "usage: kalvera-cli db empty-backup DB {blasts|stockpiles}\n"
     "Permanently deletes the records of a backup table.\n",
     RunEmptyBackup},
    {"demo",
     "usage: kalvera-cli db demo DB [--yes]\n"
     "Creates a project database filled with a synthetic plant: quarry blasts with their standard\n"
     "deviations, stockpiles, additives, crudes, clinkers and coals. An existing file is replaced\n"
     "only with --yes.\n",
     RunDemo},
    {"copy",
     "usage: kalvera-cli db copy SOURCE DESTINATION\n"
     "Copies the twelve tables of a project database with every record, in stored order, to a database\n"
     "that holds none of them: a new file or a PostgreSQL server (a postgresql:// URI), in one\n"
     "transaction there.\n",
     RunCopy},
};

} // namespace

int RunDb(Args& args, Context& ctx) {
    return RunSubcommand(args, ctx, "db", kDbUsage, kSubcommands);
}

} // namespace kalvera::cli
