#pragma once

#include "messages/MessageTable.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kalvera {

// The tables whose records are added and changed through an edit dialog.
enum class RecordTable { Blast, Stockpile, Crude, Additive, Coal };

enum class EditFieldType { Text, Double, Single };

struct EditField {
    std::string_view label; // as the dialog shows it
    std::string_view field; // table field
    EditFieldType type;
};

// The fields of a table's edit dialog, in the dialog's order. No edit dialog shows the derived elements.
const std::vector<EditField>& EditFields(RecordTable table);
// The 13 standard deviations of a blast (stdBlast without Name), in table order.
inline constexpr int kBlastStdCount = 13;
const std::vector<EditField>& BlastStdFields();

std::string_view TableName(RecordTable table);

// One value per edit field: text for text fields, the number otherwise (single fields hold values
// already rounded to single precision).
using EditValue = std::variant<std::string, double>;

struct EditRecord {
    std::vector<EditValue> values;            // parallel to EditFields(table)
    std::array<double, kBlastStdCount> std{}; // blasts only
};

// What "Add New" opens the edit dialog with.
EditRecord InitialRecord(RecordTable table);

// Text of a value in its edit box: general number form, 6 significant digits for single fields,
// 15 for double fields.
std::string FormatEditValue(EditFieldType type, const EditValue& value);

// Result of reading the text of one edit box.
struct FieldInput {
    std::optional<EditValue> value; // nullopt when refused
    std::string error;              // the validation message when refused
};
// Reads the text typed into field `index` of the table's dialog. Names and sources are held to the
// rules of CheckNameText; only the additive dialog checks number ranges (-1..100 for Titration..P2O5).
FieldInput ReadEditField(RecordTable table, int index, std::string_view text);
// A refused text: a numbered message with its arguments.
struct TextRefusal {
    int id = 0;
    MessageArgs args;
};
// Longest name or source the tables take, in characters.
inline constexpr std::size_t kMaxNameLength = 50;
// The rules of a name or source as typed: not empty, at most 50 characters, and no control characters
// (a tab or line break would break every line-based listing of the table). label names the field.
std::optional<TextRefusal> CheckNameText(std::string_view label, std::string_view text);
// Characters, not bytes, of a UTF-8 text, as the tables' length rule counts them.
std::size_t CharacterCount(std::string_view text);

// Reads one standard deviation box (number form only).
FieldInput ReadStdField(std::string_view text);

// A field to write: its name and value.
struct StoredField {
    std::string name;
    EditValue value;
};

// Every field of the table that the dialog sets, plus MS, MA, LSF, C3S, C2S, C3A, NaEq and C4AF
// recomputed from the record's oxides (free lime 0), so that stored derived elements agree with the
// stored analysis. For blasts these are the Blast fields; see StdFieldsToStore for stdBlast.
std::vector<StoredField> FieldsToStore(RecordTable table, const EditRecord& record);
std::vector<StoredField> StdFieldsToStore(const EditRecord& record);

// Index of a field in EditFields(table), or -1.
int EditFieldIndex(RecordTable table, std::string_view field);

class Database;

// The record behind a list row, for Modify (a blast with its standard deviations); nullopt when it is
// gone. A blast that has no stdBlast record opens with the standard deviations of a new blast, and the
// save gives it one.
std::optional<EditRecord> LoadRecord(Database& db, RecordTable table, std::int64_t rowid);
// What only the table can refuse, checked before writing so the edit can be put right: a blast name that
// another blast already has (the index compares names without regard to case, and so does this). rowid
// is the record being modified, nullopt for a new one. Returns the field refused with its message.
struct RecordRefusal {
    int field = -1; // index in EditFields(table)
    TextRefusal refusal;
};
std::optional<RecordRefusal> CheckRecordAgainstTable(Database& db, RecordTable table,
                                                     const EditRecord& record,
                                                     std::optional<std::int64_t> rowid);
// Stores a new record (a blast together with its stdBlast record) and returns its rowid.
std::int64_t AddRecord(Database& db, RecordTable table, const EditRecord& record);
// Stores the edited record over the record with that rowid. A blast's new name reaches its stdBlast
// record through the relation; its standard deviations are then written under the new name.
void ModifyRecord(Database& db, RecordTable table, std::int64_t rowid, const EditRecord& record);

} // namespace kalvera
