/*
 * Carries out the db subcommands, which create, inspect, dump, restore, empty, fill and copy
 * project databases. RunDb hands the remaining words to RunSubcommand, which picks a runner from
 * kSubcommands. Each runner takes its words off Args and calls ExpectEnd before it touches a
 * database, so leftover words are refused while nothing has been opened or changed. The status,
 * dump, restore and empty-backup runners share Connect, which opens the caller's DatabaseLink or
 * returns the exit status to pass on. As kOk is 0, a runner stops on any nonzero status.
 */
#include "CliCommands.h"

#include "database/Backup.h"
#include "database/Connection.h"
#include "database/Database.h"
#include "database/DatabaseCopy.h"
#include "database/DemoPlant.h"
#include "database/Recordset.h"
#include "database/Schema.h"
#include "database/ServerUri.h"
#include "database/Transaction.h"
#include "database/VariantToText.h"

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <set>

namespace kalvera::cli {

namespace {

// Printed when the word after db is missing or unknown. A new subcommand needs a line here as well
// as its entry in kSubcommands, since neither is derived from the other.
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
    // Held by reference, so the wrapped interface must outlive this one; Connect declares cliUi
    // before quietUi for that.
    UserInterface& inner_;
};

// Separates a database that is in use from a file that is not a project database: Connect ends
// with status 4 for the first and status 5 for the second.
bool IsBusy(const DatabaseError& e) {
    return e.Code() == 5 /* SQLITE_BUSY */ || e.Code() == 6 /* LOCKED */;
}

// Connects the link to DB as the Connect command does; a file that is not a project database ends the
// run with 28502 and status 5, a database held by another program with the engine's message.
int Connect(Context& ctx, DatabaseLink& link, const std::string& path, bool showStatus) {
    CliUserInterface cliUi(ctx);
    QuietStatusInterface quietUi(cliUi);
    link.path = path;
    // Passed by address to the open below, so that the code and text of a failed open can be
    // examined after it returns false.
    DatabaseError failure("");
    // The cast gives both branches the type UserInterface&. The two classes are siblings, and
    // without it the conditional would have no common type.
    if (OpenProjectDatabase(link, showStatus ? static_cast<UserInterface&>(cliUi) : quietUi, &failure))
        return kOk;
    // A busy, locked or full database says nothing about what kind of file it is, so these cases
    // are the engine's failure; what remains is reported as an unreadable file.
    if (IsBusy(failure) || failure.DiskFull())
        return ReportDatabaseError(ctx, failure.what());
    ctx.err << "reason: " << failure.what() << "\n";
    return kUnreadable;
}

// Passing both end iterators makes names of different length unequal instead of reading past the
// shorter one. The casts to unsigned char matter because tolower is undefined for negative char
// values, which bytes above 127 can be.
bool SameNameNoCase(const std::string& a, const std::string& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// Takes the next positional word and compares it exactly, so "Blasts" is refused. Callers parse it
// before connecting, which means a mistyped table never reaches a restore or a deletion.
BackupKind ParseKind(Args& args) {
    const std::string kind = args.Positional("backup table (blasts or stockpiles)");
    if (kind == "blasts")
        return BackupKind::Blasts;
    if (kind == "stockpiles")
        return BackupKind::Stockpiles;
    throw UsageError("unknown backup table: " + kind + " (expected blasts or stockpiles)");
}

// Whether a server database already holds one of the project tables.
bool HoldsProjectTables(const std::string& uri) {
    Database db;
    db.Open(uri);
    // One project table is enough to answer true. With twelve project tables, eleven missing gives
    // 11 < 12 and true; all twelve missing gives 12 < 12 and false.
    return MissingProjectTables(db).size() < ProjectTableNames().size();
}

// Creates the database at DB as the Create command does: the file prompt is answered with DB, and its
// confirmation before replacing an existing file with --yes. A server database is never dropped to make
// room: creating one where project tables are is refused.
int CreateAt(Context& ctx, DatabaseLink& link, const std::string& path) {
    // The server case comes first so that a URI is never looked up as a file path. On this branch
    // --yes is not consulted at all, while on the file branch it permits the replacement. The file
    // test takes an error_code, so a failed lookup counts as "does not exist" instead of throwing.
    if (IsServerUri(path)) {
        if (HoldsProjectTables(path)) {
            ctx.err << DisplayedDatabaseName(path) << " already holds project tables; a server database is "
                    << "never replaced\n";
            return kUsage;
        }
    } else if (std::error_code ec; std::filesystem::exists(path, ec) && !ctx.yes) {
        ctx.err << path << " exists; give --yes to replace it\n";
        return kUsage;
    }
    CliUserInterface ui(ctx);
    // Must be set before the create call, which asks for its file through this interface and has
    // no other way to learn the path.
    ui.fileChoice = path;
    // Without a new database, the status depends on whether a numbered message was recorded: 3 if
    // so, otherwise 2.
    if (!CreateProjectDatabase(link, ui))
        return ui.lastMessage ? kMessage : kUsage;
    return kOk;
}

int RunCreate(Args& args, Context& ctx) {
    const std::string path = args.Positional("database file");
    args.ExpectEnd();
    DatabaseLink link;
    // The condition declares and tests the status at once: 0 goes on to the status text, anything
    // else is returned unchanged.
    if (int status = CreateAt(ctx, link, path))
        return status;
    CliUserInterface ui(ctx);
    // Uses the link that CreateAt filled, so the new database is not opened a second time here.
    ShowDatabaseStatus(link, ui);
    return kOk;
}

int RunStatus(Args& args, Context& ctx) {
    const std::string path = args.Positional("database file");
    args.ExpectEnd();
    DatabaseLink link;
    // Passing true for showStatus is the whole command: the status text is written during the
    // connection itself, and nothing is left to do after it.
    return Connect(ctx, link, path, true);
}

// A cell of a dump line: the characters that would split a cell or a line are escaped, and so is the
// escape character, so that every record stays one line whatever its texts hold.
std::string DumpCell(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    // Works byte by byte, so multi-byte characters pass through unchanged. A cell holding a, tab,
    // b, backslash comes out as a\tb\\, which a reader can turn back without ambiguity because a
    // backslash of the text is always doubled.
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
    DatabaseLink link;
    // The status text is kept quiet here because standard output must hold nothing but the table.
    if (int status = Connect(ctx, link, path, false))
        return status;
    // The table is looked up among the database's own tables; only its stored name reaches query text.
    std::string found;
    // Compares without regard to case, so "blast" finds a table stored as "Blast", and keeps the
    // stored spelling for the query.
    for (const std::string& name : link.db->TableNames()) {
        if (SameNameNoCase(name, table))
            found = name;
    }
    // Checked before anything is printed, so an unknown table leaves standard output empty.
    if (found.empty())
        throw UsageError("no table " + table + " in " + DisplayedDatabaseName(path));
    Recordset rs = Recordset::OpenTable(*link.db, found);
    // The tab goes before each name but the first, so a line has no trailing tab and the header
    // has as many cells as the records.
    for (int i = 0; i < rs.GetFieldCount(); ++i)
        ctx.out << (i ? "\t" : "") << DumpCell(rs.GetFieldInfo(i).name);
    ctx.out << "\n";
    // An empty table starts at its end, so the loop is skipped and the output is the header line
    // alone.
    for (; !rs.IsEOF(); rs.MoveNext()) {
        for (int i = 0; i < rs.GetFieldCount(); ++i)
            ctx.out << (i ? "\t" : "") << DumpCell(VariantToText(rs.GetField(i)));
        ctx.out << "\n";
    }
    return kOk;
}

int RunRestore(Args& args, Context& ctx) {
    const std::string path = args.Positional("database file");
    const BackupKind kind = ParseKind(args);
    // A set both drops repeats and sorts: the words 3 1 3 become 1, 3, so a row is never restored
    // twice in one run.
    std::set<size_t> numbers;
    while (std::optional<std::string> word = args.TakePositional()) {
        // Receives how many characters stol consumed. Comparing it with the word's length refuses
        // trailing text: "12x" converts to 12 but uses 2 of 3 characters.
        size_t used = 0;
        long number = 0;
        try {
            number = std::stol(*word, &used);
        } catch (const std::exception&) {
            // Covers words that are no number or are too large for long. A nonempty word then
            // fails the length test; an empty one passes that test, but its number is still 0 and
            // fails the minimum of 1.
            used = 0;
        }
        if (used != word->size() || number < 1)
            throw UsageError("not a row number: " + *word);
        numbers.insert(static_cast<size_t>(number));
    }
    // The loop ends when no positional word is left, so what this refuses is mainly unknown
    // options.
    args.ExpectEnd();
    if (numbers.empty())
        throw UsageError("missing row numbers to restore");
    DatabaseLink link;
    if (int status = Connect(ctx, link, path, false))
        return status;
    const BackupList list = ReadBackupList(*link.db, kind);
    std::vector<BackupListRow> selected;
    // The whole selection is built before the restore starts, so one number out of range ends the
    // run with no row restored. Numbers count from 1 and were checked for that, so number - 1
    // cannot wrap: 1 reads rows[0].
    for (size_t number : numbers) { // in list order, whatever order they were given in
        if (number > list.rows.size())
            throw UsageError("no row " + std::to_string(number) + " in the backup list (it has " +
                             std::to_string(list.rows.size()) + ")");
        selected.push_back(list.rows[number - 1]);
    }
    // The count can be lower than the selection. Both are printed, and the status is 0 either way,
    // so a script has to read the line to notice rows left out.
    const int restored = kind == BackupKind::Blasts ? RestoreBlasts(*link.db, selected)
                                                    : RestoreStockpiles(*link.db, selected);
    ctx.out << restored << " of " << selected.size() << " rows restored\n";
    return kOk;
}

int RunEmptyBackup(Args& args, Context& ctx) {
    const std::string path = args.Positional("database file");
    const BackupKind kind = ParseKind(args);
    args.ExpectEnd();
    DatabaseLink link;
    if (int status = Connect(ctx, link, path, false))
        return status;
    // Runs without a question, and --yes plays no part: naming the table on the command line is
    // the only confirmation.
    EmptyBackup(*link.db, kind);
    return kOk;
}

int RunDemo(Args& args, Context& ctx) {
    const std::string path = args.Positional("database file");
    args.ExpectEnd();
    // A server database is never replaced: the demo plant goes only where no project tables are.
    if (std::error_code ec; !IsServerUri(path) && std::filesystem::exists(path, ec) && !ctx.yes) {
        ctx.err << path << " exists; give --yes to replace it\n";
        return kUsage;
    }
    CliUserInterface ui(ctx);
    // A false result becomes a numbered message and status 3, and the link below is not opened.
    if (!CreateDemoPlantDatabase(path)) {
        ui.Warn(msg::CannotOverwriteDatabase);
        return kMessage;
    }
    DatabaseLink link;
    link.path = path;
    // Opens the finished database through the ordinary interface, so the status text appears as it
    // does after create.
    return OpenProjectDatabase(link, ui) ? kOk : kMessage;
}

int RunCopy(Args& args, Context& ctx) {
    const std::string source = args.Positional("source database");
    const std::string destination = args.Positional("destination database");
    args.ExpectEnd();
    try {
        // Source and destination share one handler, so a DatabaseError from either ends with
        // status 4, even when the source is not a project database.
        CopyProjectDatabase(source, destination);
    } catch (const DatabaseError& e) {
        return ReportDatabaseError(ctx, e.what());
    }
    return kOk;
}

// RunSubcommand matches the word after db against the names here, prints the entry's usage for
// --help and otherwise calls its runner.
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
