/*
 * Carries a record between the text a user types and its row in the database, for the five record
 * tables. The field list of each table is the shared key: the value at place i of a record belongs
 * to the field at place i of EditFields, and the standard deviations pair with BlastStdFields in
 * the same way. Typed text is checked and rounded field by field into an EditRecord, FieldsToStore
 * adds the derived elements, and the SQL and its bound values are then built from that one list so
 * that they line up. Loading selects the columns in the same order, and a Blast record brings its
 * stdBlast row along in both directions.
 */
#include "database/RecordEdit.h"

#include "chemistry/DerivedElements.h"
#include "chemistry/Elements.h"
#include "database/Database.h"
#include "database/Statement.h"
#include "database/Transaction.h"
#include "messages/InputRefusal.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace kalvera {

namespace {

using T = EditFieldType;

// Both ends are included, so the element numbers from first to last must be consecutive and in the
// order wanted for the fields.
std::vector<EditField> Measured(int first, int last) {
    std::vector<EditField> fields;
    for (int e = first; e <= last; ++e)
        fields.push_back({ElementLabel(e), ElementFieldName(e), T::Single});
    return fields;
}

// Keeps the order of the parts, which fixes the place of each field in a record. Moving a part
// moves the index that callers use for its fields.
std::vector<EditField> Join(std::initializer_list<std::vector<EditField>> parts) {
    std::vector<EditField> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

const EditField kName{"Name", "Name", T::Text};
const EditField kSource{"Source", "Source", T::Text};
const EditField kQuantity{"Quantity", "Quantity", T::Double};
const EditField kCostFactor{"Cost Factor", "CostFactor", T::Single};
const EditField kCl{"Cl", "Cl", T::Single};

// Built at the first call and kept for the rest of the program, so references to it stay valid.
// Name has to stay first: loading, storing and the check for a taken name all read it as
// values[0].
const std::vector<EditField>& BlastFields() {
    static const auto fields = Join({{kName},
                                     Measured(Titration, P2O5),
                                     {kCostFactor,
                                      kQuantity,
                                      {"East", "East", T::Double},
                                      {"North", "North", T::Double},
                                      {"Elevation", "Elevation", T::Double},
                                      kCl}});
    return fields;
}

const std::vector<EditField>& StockpileFields() {
    static const auto fields =
        Join({{kName}, Measured(Titration, P2O5), {kSource, kQuantity, kCostFactor, kCl}});
    return fields;
}

const std::vector<EditField>& AdditiveFields() {
    static const auto fields = Join({{kName}, Measured(Titration, P2O5), {kCostFactor, kCl}});
    return fields;
}

// Starts at SiO2 where the other lists start at Titration, so a coal has no Titration to edit. The
// label "KCal/Kg" belongs to the column BTU; lookups go by the column name, not the label.
const std::vector<EditField>& CoalFields() {
    static const auto fields = Join({{kName},
                                     Measured(SiO2, P2O5),
                                     {kQuantity,
                                      {"KCal/Kg", "BTU", T::Double},
                                      {"Ash", "Ash", T::Single},
                                      {"Humidity", "Humidity", T::Single},
                                      {"Volatiles", "Volatiles", T::Single},
                                      {"Sulfur", "Sulfur", T::Single},
                                      kCostFactor,
                                      kCl}});
    return fields;
}

// Returns a view into the caller's text, which must outlive it. Text made only of blanks comes
// back empty.
std::string_view Trim(std::string_view text) {
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// The whole trimmed text must be one finite number with a decimal point, whatever the locale:
// "12abc" and "1,5" leave characters unread and are refused. from_chars takes no leading plus,
// hence its removal, but it does accept "inf" and "nan", which the isfinite test turns away.
std::optional<double> ParseNumber(std::string_view text) {
    text = Trim(text);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    double value = 0.0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

bool IsMeasuredField(std::string_view field) {
    for (int e = Titration; e <= P2O5; ++e)
        if (ElementFieldName(e) == field)
            return true;
    return false;
}

} // namespace

// Counts the bytes that do not continue a UTF-8 character (those not of the form 10xxxxxx). "é" is
// the bytes C3 A9: C3 counts, A9 does not, giving 1.
std::size_t CharacterCount(std::string_view text) {
    std::size_t count = 0;
    for (unsigned char c : text)
        count += (c & 0xC0) != 0x80;
    return count;
}

// The first failing test decides the message: empty, then a fault in the text, then the length in
// characters rather than bytes. The text is not trimmed here, so blanks around a name count toward
// its length.
std::optional<TextRefusal> CheckNameText(std::string_view label, std::string_view text) {
    const std::string field(label);
    if (text.empty())
        return TextRefusal{msg::NameEmpty, {field}};
    if (const TextFault fault = CheckText(text); fault != TextFault::None)
        return TextRefusal{MessageIdOf(fault), {field}};
    if (const std::size_t count = CharacterCount(text); count > kMaxNameLength)
        return TextRefusal{msg::NameTooLong, {field, std::to_string(count)}};
    return std::nullopt;
}

// Stockpile and Crude share one list. Coal leaves the switch for the last return, so that each
// path returns a list.
const std::vector<EditField>& EditFields(RecordTable table) {
    switch (table) {
    case RecordTable::Blast:
        return BlastFields();
    case RecordTable::Stockpile:
    case RecordTable::Crude:
        return StockpileFields();
    case RecordTable::Additive:
        return AdditiveFields();
    case RecordTable::Coal:
        break;
    }
    return CoalFields();
}

// Holds no Name, since that is the key of the stdBlast row and not a value of it. The order is
// that of EditRecord's std array, which is indexed by place in this list.
const std::vector<EditField>& BlastStdFields() {
    static const auto fields = Join({Measured(Titration, P2O5), {kCl}});
    return fields;
}

std::string_view TableName(RecordTable table) {
    switch (table) {
    case RecordTable::Blast:
        return "Blast";
    case RecordTable::Stockpile:
        return "Stockpile";
    case RecordTable::Crude:
        return "Crude";
    case RecordTable::Additive:
        return "Additives";
    case RecordTable::Coal:
        break;
    }
    return "Coal";
}

// Matches the column name exactly, case included, and gives -1 when the table has no such field.
// Test for that before passing the index to ReadEditField.
int EditFieldIndex(RecordTable table, std::string_view field) {
    const auto& fields = EditFields(table);
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (fields[i].field == field)
            return static_cast<int>(i);
    return -1;
}

// Makes one value for each field of the table, in list order, so the record can be indexed at
// once. A new Blast gets -1 in every number but Quantity, which is 0; a Coal gets -1 for its
// measured elements and 0 for Quantity, BTU, CostFactor and Cl.
EditRecord InitialRecord(RecordTable table) {
    EditRecord record;
    for (const auto& field : EditFields(table)) {
        if (field.type == T::Text) {
            record.values.emplace_back(table == RecordTable::Additive ? std::string("NewAdditive")
                                                                      : std::string());
            continue;
        }
        double value = -1.0; // measured elements, coordinates and everything not named below
        const std::string_view name = field.field;
        if (name == "Quantity" || name == "BTU" || name == "Ash" || name == "Humidity" ||
            name == "Volatiles" || name == "Sulfur")
            value = 0.0;
        else if (name == "CostFactor")
            value = table == RecordTable::Blast ? -1.0 : 0.0;
        else if (name == "Cl")
            value = (table == RecordTable::Blast || table == RecordTable::Stockpile) ? -1.0 : 0.0;
        else if (table == RecordTable::Additive && IsMeasuredField(name))
            value = 0.0;
        record.values.emplace_back(value);
    }
    record.std.fill(-1.0);
    return record;
}

// A Single is held as a double, so printing it with 15 digits would show the rounding: 0.1 as a
// float is 0.100000001490116. Six digits give back "0.1". The type matters only for numbers; a
// text is returned as it is.
std::string FormatEditValue(EditFieldType type, const EditValue& value) {
    if (const auto* text = std::get_if<std::string>(&value))
        return *text;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*g", type == T::Single ? FLT_DIG : DBL_DIG,
                  std::get<double>(value));
    return buffer;
}

// Gives either a value or an error text. An index outside the list, negative ones included, throws
// from at(). Every text field, Source as well as Name, passes CheckNameText, so an empty one is
// refused.
FieldInput ReadEditField(RecordTable table, int index, std::string_view text) {
    const EditField& field = EditFields(table).at(static_cast<std::size_t>(index));
    FieldInput input;
    if (field.type == T::Text) {
        if (const auto refused = CheckNameText(field.label, text)) {
            input.error = FormatMessage(refused->id, refused->args);
            return input;
        }
        input.value = std::string(text);
        return input;
    }
    const auto number = ParseNumber(text);
    // The range is tested before the cast below, because a double beyond the range of float has no
    // defined conversion to it.
    if (!number || (field.type == T::Single && std::fabs(*number) > FLT_MAX)) {
        input.error = "Please enter a number.";
        return input;
    }
    // Rounding now gives the same double that LoadRecord gives for a Single column, so a typed 0.1
    // equals a stored 0.1.
    const double value = field.type == T::Single ? static_cast<float>(*number) : *number;
    // A tonnage is 0 or more; -1 stays, the mark of a quantity not known that Clinker and Coal use.
    if (IsTonnageField(field.field) && value < 0.0 && value != -1.0) {
        input.error = RefusalText(field.label, NumberFault::NegativeTonnage);
        return input;
    }
    // The limits apply to the rounded value: 100.000001 becomes exactly 100 as a float and is
    // accepted. Both ends are allowed, and -1 is the value other tables start their measured
    // elements with.
    if (table == RecordTable::Additive && IsMeasuredField(field.field) && (value < -1.0 || value > 100.0)) {
        input.error = "Please enter a number between -1 and 100.";
        return input;
    }
    input.value = value;
    return input;
}

// Needs no table or index because every field of BlastStdFields is a Single and none has limits of
// its own beyond the range of a float.
FieldInput ReadStdField(std::string_view text) {
    FieldInput input;
    const auto number = ParseNumber(text);
    if (!number || std::fabs(*number) > FLT_MAX)
        input.error = "Please enter a number.";
    else
        input.value = static_cast<double>(static_cast<float>(*number));
    return input;
}

// Returns the edit fields in their order, followed by the derived elements, which are computed
// here and never taken from the user. An element should not be both derived and in an edit list,
// or its column would appear twice.
std::vector<StoredField> FieldsToStore(RecordTable table, const EditRecord& record) {
    const auto& fields = EditFields(table);
    std::vector<StoredField> stored;
    // Unmeasured elements (Titration of a coal) do not enter a derived formula, so -1 is a safe filler.
    std::array<double, kElementCount> analysis;
    analysis.fill(-1.0);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        stored.push_back({std::string(fields[i].field), record.values.at(i)});
        // Elements are found by column name because a field's place in the list is not its element
        // number. A column that matches no element leaves the analysis alone.
        for (int e = 0; e < kElementCount; ++e)
            if (ElementFieldName(e) == fields[i].field)
                analysis[e] = std::get<double>(record.values[i]);
    }
    // Has to follow the loop, since the formulas read the analysis filled there and put their
    // results in the same array.
    ComputeDerivedElements(analysis, 0.0);
    for (int e = 0; e < kElementCount; ++e)
        if (IsDerivedElement(e))
            stored.push_back(
                {std::string(ElementFieldName(e)), static_cast<double>(static_cast<float>(analysis[e]))});
    return stored;
}

// Leaves out the name; WriteStd adds it, as the last bound value of an update or as the first
// field of an insert.
std::vector<StoredField> StdFieldsToStore(const EditRecord& record) {
    std::vector<StoredField> stored;
    const auto& fields = BlastStdFields();
    for (std::size_t i = 0; i < fields.size(); ++i)
        stored.push_back({std::string(fields[i].field), record.std[i]});
    return stored;
}

} // namespace kalvera

// ---- Reading and writing records ----

namespace kalvera {

namespace {

// A number for a Single column is bound as a float, not as the double that carried it. The flag
// has no effect on a text.
Variant ToVariant(const EditValue& value, bool single) {
    if (const auto* text = std::get_if<std::string>(&value))
        return Variant(*text);
    const double number = std::get<double>(value);
    return single ? Variant(static_cast<float>(number)) : Variant(number);
}

// Binds every stored field by name, in the types of the table's definition.
std::vector<Variant> Values(const TableDef& def, const std::vector<StoredField>& fields) {
    // The values keep the order of the fields, so they fit only a statement built from the same
    // list.
    std::vector<Variant> values;
    for (const auto& field : fields) {
        const int index = def.FindField(field.name);
        // A field the table lacks stops the write here, before the statement that would name it is
        // run.
        if (index < 0)
            throw DatabaseError("Table " + def.name + " has no field " + field.name + ".");
        values.push_back(
            ToVariant(field.value, def.fields[static_cast<std::size_t>(index)].type == FieldType::Single));
    }
    return values;
}

// Two fields give two quoted names and "VALUES (?, ?)". The list must not be empty; columns it
// does not name take the table's defaults.
std::string InsertSql(const TableDef& def, const std::vector<StoredField>& fields) {
    std::string names, marks;
    for (const auto& field : fields) {
        names += (names.empty() ? "" : ", ") + QuoteName(field.name);
        marks += marks.empty() ? "?" : ", ?";
    }
    return "INSERT INTO " + QuoteName(def.name) + " (" + names + ") VALUES (" + marks + ")";
}

// The condition is added as it stands. Its own "?" comes after those of the SET part, so the
// caller must append its value last.
std::string UpdateSql(const TableDef& def, const std::vector<StoredField>& fields, std::string_view where) {
    std::string sets;
    for (const auto& field : fields)
        sets += (sets.empty() ? "" : ", ") + QuoteName(field.name) + " = ?";
    return "UPDATE " + QuoteName(def.name) + " SET " + sets + " " + std::string(where);
}

std::vector<StoredField> WithName(const std::string& name, std::vector<StoredField> fields) {
    fields.insert(fields.begin(), {"Name", name});
    return fields;
}

// Tries the update first and inserts only when no row had the name, so a Blast without a stdBlast
// row gets one. Callers run it inside their transaction and after the Blast row is written, and it
// looks for the name the record now holds.
void WriteStd(Database& db, const std::string& name, const EditRecord& record) {
    const TableDef& def = db.GetTableDef("stdBlast");
    const auto fields = StdFieldsToStore(record);
    auto values = Values(def, fields);
    values.emplace_back(name);
    if (db.Execute(UpdateSql(def, fields, "WHERE [Name] = ?"), values) == 0) {
        const auto named = WithName(name, fields);
        db.Execute(InsertSql(def, named), Values(def, named));
    }
}

} // namespace

// Returns nothing when no row has the rowid. Derived elements are not read, because FieldsToStore
// computes them again at each write.
std::optional<EditRecord> LoadRecord(Database& db, RecordTable table, std::int64_t rowid) {
    const TableDef& def = db.GetTableDef(TableName(table));
    const auto& fields = EditFields(table);
    std::string sql = "SELECT ";
    for (std::size_t i = 0; i < fields.size(); ++i)
        sql += (i ? ", " : "") + QuoteName(fields[i].field);
    sql += " FROM " + QuoteName(def.name) + " WHERE rowid = ?";
    Statement statement(db, sql);
    statement.Bind(1, rowid);
    if (!statement.Step())
        return std::nullopt;
    // Gives values its full size for the assignments below and sets std to -1, which remains when
    // a Blast has no stdBlast row.
    EditRecord record = InitialRecord(table);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const int column = static_cast<int>(i);
        if (fields[i].type == EditFieldType::Text)
            record.values[i] = statement.ColumnText(column);
        else if (fields[i].type == EditFieldType::Single)
            record.values[i] = static_cast<double>(static_cast<float>(statement.ColumnDouble(column)));
        else
            record.values[i] = statement.ColumnDouble(column);
    }
    if (table == RecordTable::Blast) {
        const auto& stdFields = BlastStdFields();
        std::string stdSql = "SELECT ";
        for (std::size_t i = 0; i < stdFields.size(); ++i)
            stdSql += (i ? ", " : "") + QuoteName(stdFields[i].field);
        stdSql += " FROM [stdBlast] WHERE [Name] = ?";
        Statement stdStatement(db, stdSql);
        // The key is the name just read from the Blast row, so this query must come after the loop
        // above.
        stdStatement.Bind(1, Variant(std::get<std::string>(record.values[0])));
        if (stdStatement.Step())
            for (std::size_t i = 0; i < stdFields.size(); ++i)
                record.std[i] = static_cast<float>(stdStatement.ColumnDouble(static_cast<int>(i)));
    }
    return record;
}

// Only Blast names are checked; records of the other tables pass. For a record being modified, its
// own rowid is left out so that keeping its name is no clash. A new record has no rowid and -1
// takes its place, which relies on no row having that number.
std::optional<RecordRefusal> CheckRecordAgainstTable(Database& db, RecordTable table,
                                                     const EditRecord& record,
                                                     std::optional<std::int64_t> rowid) {
    if (table != RecordTable::Blast)
        return std::nullopt;
    const std::string& name = std::get<std::string>(record.values.at(0));
    const Variant other = db.QueryValue("SELECT rowid FROM [Blast] WHERE [Name] = ? AND rowid <> ? LIMIT 1",
                                        {Variant(name), Variant(static_cast<long long>(rowid.value_or(-1)))});
    if (other.IsNull())
        return std::nullopt;
    return RecordRefusal{0, {msg::BlastNameTaken, {name}}};
}

// The Blast row and its stdBlast row are written in one transaction, so a failure of the second
// does not leave the first alone. The name is not checked here; CheckRecordAgainstTable is a
// separate call for the caller to make first.
std::int64_t AddRecord(Database& db, RecordTable table, const EditRecord& record) {
    const TableDef& def = db.GetTableDef(TableName(table));
    const auto fields = FieldsToStore(table, record);
    Transaction transaction(db);
    db.Execute(InsertSql(def, fields), Values(def, fields));
    // Read before WriteStd, whose insert into stdBlast would otherwise be the last one and give
    // the wrong number.
    const std::int64_t rowid = db.LastInsertRowid();
    if (table == RecordTable::Blast)
        WriteStd(db, std::get<std::string>(record.values.at(0)), record);
    transaction.Commit();
    return rowid;
}

void ModifyRecord(Database& db, RecordTable table, std::int64_t rowid, const EditRecord& record) {
    const TableDef& def = db.GetTableDef(TableName(table));
    const auto fields = FieldsToStore(table, record);
    auto values = Values(def, fields);
    // The rowid answers the "?" of the WHERE part, so it goes after the values of all the fields.
    values.emplace_back(static_cast<long long>(rowid));
    Transaction transaction(db);
    // No changed row means the record was deleted since it was loaded. Throwing here leaves before
    // Commit and before any stdBlast row is written for it.
    if (db.Execute(UpdateSql(def, fields, "WHERE rowid = ?"), values) == 0)
        throw DatabaseError("The record is no longer in table " + def.name + ".");
    if (table == RecordTable::Blast)
        WriteStd(db, std::get<std::string>(record.values.at(0)), record);
    transaction.Commit();
}

} // namespace kalvera
