#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kalvera {

class Database;
class RowSource;

// What an import appends: a Blast record with its stdBlast twin per row, or a Stockpile record.
enum class ImportTarget { Blasts, Stockpiles };

// The table of the records an import appends ("Blast" or "Stockpile").
std::string_view ImportTable(ImportTarget target);

enum class ImportRules {
    // Fixed-column text: every line is a record; a value or field the table refuses ends the import.
    Text,
    // Workbook: a cell the table cannot take (no such field, a value of the wrong kind) is skipped, an
    // empty cell keeps the field's default, a row that stores nothing is not written; for stockpiles a
    // row whose first cell is blank is skipped.
    Workbook,
};

struct ImportCount {
    int records = 0;             // records written
    int cellsLeftAtDefaults = 0; // workbook cells that were no number, skipped
    // Workbook columns that held values under a heading naming no field of the table, skipped: their
    // place in the range (from 1) and their heading.
    std::vector<std::pair<int, std::string>> unnamedColumns;
};

// What to tell of the skipped columns: which headings named no field, and that the first row of the
// range must hold the headings. Empty when no column was skipped.
std::string UnnamedColumnsHint(ImportTarget target, const ImportCount& count);

// Appends one record per row of the source, with the derived elements computed from the oxides it gave
// (missing ones at -1), and returns the number written. The rows go in one transaction that commits the
// rows before a refused one: the refusal (DatabaseError, or ImportError from the source) is thrown after
// the good rows are stored. Every door's rules hold for every row: a name or source that is not valid
// UTF-8 or holds a control character, and a number that is not finite, beyond its field's range or a
// negative Quantity, refuse the row with an ImportError naming it and the field; so does a text that is
// no number in a number field, except in a workbook, where that cell is skipped and counted.
ImportCount ImportRows(Database& db, ImportTarget target, RowSource& rows, ImportRules rules);

} // namespace kalvera
