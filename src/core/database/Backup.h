#pragma once

#include "database/Recordset.h"

#include <string>
#include <vector>

namespace kalvera {

class Database;

// The two backup lists: blasts (backup-Blast) and stockpiles (backup-Stockpile).
enum class BackupKind { Blasts, Stockpiles };

// One row of a list as shown: the text of every cell.
using BackupListRow = std::vector<std::string>;

// Writers of backups, called before a saved result reduces or deletes a source. A blast's stdBlast
// record is copied with its Blast record (a blast without one gets one of its name alone), so that the
// two backup tables stay parallel.
void BackupBlast(Database& db, const std::string& name);
// The same for several blasts, given by their bookmarks, copied in the order given a few hundred to a
// statement; all of them or, when one is gone ("No current record."), none.
void BackupBlasts(Database& db, const std::vector<Bookmark>& blasts);
// Copies the stockpile record with that bookmark into backup-Stockpile.
void BackupStockpile(Database& db, Bookmark stockpile);

// The backup list of a backup dialog: the field names and every record in stored order, as shown.
struct BackupList {
    std::vector<std::string> columns;
    std::vector<BackupListRow> rows;
};
BackupList ReadBackupList(Database& db, BackupKind kind);

// "Restore" of the backup dialogs on the selected rows, in list order, in one transaction. A row whose
// backup cannot be found is skipped. Returns the number of rows restored.
int RestoreBlasts(Database& db, const std::vector<BackupListRow>& selectedRows);
int RestoreStockpiles(Database& db, const std::vector<BackupListRow>& selectedRows);

// Empties backup-Blast and backup-stdBlast together, or backup-Stockpile.
void EmptyBackup(Database& db, BackupKind kind);

} // namespace kalvera
