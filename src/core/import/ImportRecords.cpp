#include "import/ImportRecords.h"

#include "base/InputRules.h"
#include "chemistry/DerivedElements.h"
#include "chemistry/Elements.h"
#include "database/Database.h"
#include "database/RecordAppend.h"
#include "database/Statement.h"
#include "database/Transaction.h"
#include "database/VariantToText.h"
#include "import/RowSource.h"
#include "messages/InputRefusal.h"
#include "messages/MessageTable.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <iterator>
#include <map>
#include <optional>
#include <utility>

namespace kalvera {

std::string_view ImportTable(ImportTarget target) {
    return target == ImportTarget::Blasts ? "Blast" : "Stockpile";
}

namespace {

constexpr int kDerived[] = {MS, MA, LSF, C3S, C2S, C3A, NaEq, C4AF};

// Appends records to one table through bound statements, one kept prepared per set of fields. Values
// are converted to their field's type before binding, so the layer need not round them afterwards.
class Appender {
public:
    Appender(Database& db, std::string_view table) : db_(db), table_(table), def_(db.GetTableDef(table)) {}

    const TableDef& Def() const { return def_; }

    void Write(const std::vector<int>& fields, const std::vector<Variant>& values) {
        std::string& sql = sql_[fields];
        if (sql.empty()) {
            std::string names, marks;
            for (int f : fields) {
                names += (names.empty() ? "" : ", ") + QuoteName(def_.fields[static_cast<size_t>(f)].name);
                marks += marks.empty() ? "?" : ", ?";
            }
            sql = fields.empty()
                      ? "INSERT INTO " + QuoteName(table_) + " DEFAULT VALUES"
                      : "INSERT INTO " + QuoteName(table_) + " (" + names + ") VALUES (" + marks + ")";
        }
        Statement& statement = db_.Cached(sql);
        for (size_t i = 0; i < values.size(); ++i)
            statement.BindKept(static_cast<int>(i) + 1, values[i]);
        StepRounded(db_, statement);
    }

private:
    Database& db_;
    std::string table_;
    const TableDef& def_;
    std::map<std::vector<int>, std::string> sql_;
};

// One record being built from a row: the fields set so far, in the order first set.
struct PendingRecord {
    std::vector<int> fields;
    std::vector<Variant> values;

    void Set(int field, Variant value) {
        const auto at = std::find(fields.begin(), fields.end(), field);
        if (at != fields.end()) {
            values[static_cast<size_t>(at - fields.begin())] = std::move(value);
            return;
        }
        fields.push_back(field);
        values.push_back(std::move(value));
    }
    void Clear() {
        fields.clear();
        values.clear();
    }
};

std::string TrimmedRight(std::string text) {
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

class RowImporter {
public:
    RowImporter(Database& db, ImportTarget target, ImportRules rules)
        : db_(db), target_(target), rules_(rules), records_(db, ImportTable(target)) {
        if (target == ImportTarget::Blasts)
            twins_.emplace(db, "stdBlast");
        twinName_ = twins_ ? twins_->Def().FindField("Name") : -1;
        for (int e = 0; e < kElementCount; ++e)
            elementField_[static_cast<size_t>(e)] = records_.Def().FindField(ElementFieldName(e));
        nameField_ = records_.Def().FindField("Name");
        if (db.IsServer())
            defaults_ = LiteralDefaults(records_.Def());
    }

    // Maps the source's columns to fields once: -1 for a column that names no field.
    void MapColumns(const std::vector<std::string>& columns) {
        columnField_.clear();
        columnElement_.clear();
        for (const std::string& column : columns) {
            const int field = records_.Def().FindField(column);
            columnField_.push_back(field);
            int element = -1;
            for (int e = 0; e < kElementCount && field >= 0; ++e)
                if (elementField_[static_cast<size_t>(e)] == field)
                    element = e;
            columnElement_.push_back(element);
        }
        unnamedWithValues_.assign(columns.size(), 0);
    }

    // Writes the row's record; false when the row stored nothing and was not written. A value no door
    // lets in ends the import with an ImportError that names the row and the field.
    bool Import(const std::vector<Variant>& row, const std::vector<std::string>& columns,
                const RowSource& source) {
        const bool lenient = rules_ == ImportRules::Workbook;
        if (lenient && target_ == ImportTarget::Stockpiles && !row.empty() &&
            TrimmedRight(VariantToText(row[0])).empty())
            return false;
        record_.Clear();
        Composition composition;
        composition.fill(kMissing);
        for (size_t i = 0; i < row.size() && i < columnField_.size(); ++i) {
            const int field = columnField_[i];
            if (field < 0) {
                if (lenient) {
                    if (!row[i].IsNull())
                        unnamedWithValues_[i] = 1;
                    continue;
                }
                throw DatabaseError("Item not found in this collection: no field " + columns[i] + " in " +
                                    std::string(ImportTable(target_)) + ".");
            }
            // An empty cell is how a laboratory sheet says "not measured": the field keeps its default.
            if (row[i].IsNull())
                continue;
            const FieldInfo& info = records_.Def().fields[static_cast<size_t>(field)];
            Variant value;
            if (info.type == FieldType::Text) {
                value = row[i].ConvertedTo(FieldType::Text);
                if (const TextFault fault = CheckText(value.Text()); fault != TextFault::None)
                    throw ImportError(source.Where() + ": " + RefusalText(info.name, fault));
            } else {
                const std::optional<double> number = NumberOf(row[i]);
                if (!number) {
                    // A workbook cell that is no number is skipped as the driver did, and counted.
                    if (lenient) {
                        ++cellsLeftAtDefaults_;
                        continue;
                    }
                    throw ImportError(source.Where() + ": " + FormatMessage(msg::NotANumber, {info.name}));
                }
                const NumberField kind{info.type == FieldType::Single, IsTonnageField(info.name)};
                if (const NumberFault fault = CheckNumber(*number, kind); fault != NumberFault::None)
                    throw ImportError(source.Where() + ": " + RefusalText(info.name, fault));
                value = Variant(*number).ConvertedTo(info.type);
            }
            if (const int element = columnElement_[i]; element >= 0)
                composition[static_cast<size_t>(element)] = value.ToFloat();
            record_.Set(field, std::move(value));
        }
        if (record_.fields.empty() && lenient)
            return false;
        ComputeDerivedElements(composition, 0.0);
        for (int e : kDerived) {
            if (const int field = elementField_[static_cast<size_t>(e)]; field >= 0)
                record_.Set(field, Variant(composition[static_cast<size_t>(e)]));
        }
        Store(source);
        return true;
    }

    // Writes the records still held for a batch. A record the table refuses is told as when it is written
    // alone: the records before it are stored, those after it not.
    void Flush() {
        if (pending_.count == 0)
            return;
        Batch batch = std::exchange(pending_, Batch{});
        const size_t width = batch.fields.size();
        try {
            Transaction together(db_);
            RecordAppend records(db_, ImportTable(target_), batch.fields);
            std::vector<Variant> values(width);
            for (size_t r = 0; r < batch.count; ++r) {
                std::copy_n(batch.values.begin() + static_cast<std::ptrdiff_t>(r * width), width,
                            values.begin());
                records.Add(values);
            }
            records.Write();
            if (twins_) {
                RecordAppend twins(db_, "stdBlast", {twinName_});
                const size_t name = static_cast<size_t>(
                    std::find(batch.fields.begin(), batch.fields.end(), nameField_) - batch.fields.begin());
                for (size_t r = 0; r < batch.count; ++r)
                    twins.Add({batch.values[r * width + name]});
                twins.Write();
            }
            together.Commit();
            return;
        } catch (const DatabaseError&) {
            // Nothing of the batch was written: its records go again one by one, to find the one refused.
        }
        PendingRecord record;
        record.fields = std::move(batch.fields);
        for (size_t r = 0; r < batch.count; ++r) {
            const auto first = batch.values.begin() + static_cast<std::ptrdiff_t>(r * width);
            record.values.assign(std::make_move_iterator(first),
                                 std::make_move_iterator(first + static_cast<std::ptrdiff_t>(width)));
            WriteOne(record, [&batch, r] { return batch.where[r]; });
        }
    }

    int CellsLeftAtDefaults() const { return cellsLeftAtDefaults_; }
    std::vector<std::pair<int, std::string>> UnnamedColumns(const std::vector<std::string>& columns) const {
        std::vector<std::pair<int, std::string>> unnamed;
        for (size_t i = 0; i < unnamedWithValues_.size() && i < columns.size(); ++i)
            if (unnamedWithValues_[i])
                unnamed.emplace_back(static_cast<int>(i) + 1, columns[i]);
        return unnamed;
    }

private:
    // Records that set the same fields, held to be written together; where each came from in the source.
    struct Batch {
        std::vector<int> fields;
        std::vector<Variant> values; // the records one after the other
        std::vector<std::string> where;
        size_t count = 0;
    };
    // Records per batch: a server takes them in one exchange, where each alone costs one of its own.
    static constexpr size_t kBatchRecords = 5000;

    // The value each field of the table takes when a record leaves it unset; empty when the default of
    // one of them is no plain value (the server then works it out for each record).
    static std::vector<Variant> LiteralDefaults(const TableDef& def) {
        std::vector<Variant> defaults;
        for (const FieldInfo& field : def.fields) {
            const std::string& text = field.defaultValue;
            const bool quoted = text.size() >= 2 && text.front() == '\'' && text.back() == '\'' &&
                                text.find('\'', 1) == text.size() - 1;
            if (text.empty() || (!quoted && field.type == FieldType::Text))
                return {};
            try {
                defaults.push_back(
                    Variant(quoted ? text.substr(1, text.size() - 2) : text).ConvertedTo(field.type));
            } catch (const DatabaseError&) {
                return {};
            }
        }
        return defaults;
    }

    // Writes the record built from the last row, or on a server holds it for the batch. A blast whose
    // name the row does not give takes the table's default, read back for its twin, and goes alone.
    void Store(const RowSource& source) {
        const bool named =
            std::find(record_.fields.begin(), record_.fields.end(), nameField_) != record_.fields.end();
        if (!db_.IsServer() || record_.fields.empty() || (twins_ && !named)) {
            Flush();
            WriteOne(record_, [&source] { return source.Where(); });
            return;
        }
        // Only a record that names itself: a refusal tells the name the row gave, never the default.
        if (!defaults_.empty() && named) {
            // Every field, those the row leaves unset at their defaults: rows with blanks in other
            // places go in one batch.
            std::vector<Variant> full = defaults_;
            for (size_t i = 0; i < record_.fields.size(); ++i)
                full[static_cast<size_t>(record_.fields[i])] = std::move(record_.values[i]);
            record_.values = std::move(full);
            record_.fields.resize(defaults_.size());
            for (size_t i = 0; i < defaults_.size(); ++i)
                record_.fields[i] = static_cast<int>(i);
        }
        if (pending_.count > 0 && pending_.fields != record_.fields)
            Flush();
        if (pending_.count == 0)
            pending_.fields = record_.fields;
        for (Variant& value : record_.values)
            pending_.values.push_back(std::move(value));
        pending_.where.push_back(source.Where());
        if (++pending_.count == kBatchRecords)
            Flush();
    }

    // where gives the record's place in the source, asked for only when the record is refused.
    template <class WhereText> void WriteOne(const PendingRecord& record, const WhereText& where) {
        try {
            records_.Write(record.fields, record.values);
        } catch (const DatabaseError& e) {
            if (std::optional<DatabaseError> told = Told(e, record, where(), false))
                throw *told;
            throw;
        }
        if (!twins_)
            return;
        // The blast and its deviations record stand or fall together. A savepoint per row would triple the
        // time of a large file, so a refused twin takes its blast back out instead.
        const long long blast = db_.LastInsertRowid();
        try {
            twins_->Write(std::vector<int>{twinName_}, {StoredName(record)});
        } catch (const DatabaseError& e) {
            std::optional<DatabaseError> told = Told(e, record, where(), true);
            db_.Execute("DELETE FROM [Blast] WHERE rowid = ?", {Variant(blast)});
            if (told)
                throw *told;
            throw;
        }
    }

    // A record the table refuses by one of its rules is told by its kind, its name and where it stands in
    // the source, not by the engine's bare text; other failures (a full disk, a lock) pass on as they are.
    std::optional<DatabaseError> Told(const DatabaseError& e, const PendingRecord& record, std::string where,
                                      bool twin) {
        constexpr int kConstraint = 19;
        if (e.Code() != kConstraint)
            return std::nullopt;
        std::string name;
        const auto at = std::find(record.fields.begin(), record.fields.end(), nameField_);
        if (at != record.fields.end())
            name =
                TrimmedRight(VariantToText(record.values[static_cast<size_t>(at - record.fields.begin())]));
        if (!where.empty())
            where[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(where[0])));
        const std::string table(ImportTable(target_));
        const std::string told = table + (name.empty() ? "" : " " + name) + " (" + where + ")";
        const bool taken =
            at != record.fields.end() &&
            !db_.QueryValue("SELECT 1 FROM [" + std::string(twin ? "stdBlast" : table) + "] WHERE [Name] = ?",
                            {record.values[static_cast<size_t>(at - record.fields.begin())]})
                 .IsNull();
        if (taken && twin)
            return DatabaseError(told + " already has standard deviations in the database.", e.Code());
        if (taken)
            return DatabaseError(told + " is already in the database.", e.Code());
        return DatabaseError(told + " was refused by the database: " + e.what(), e.Code());
    }

    // A number cell as it is, a text cell read as a number whatever the locale; nullopt for no number.
    static std::optional<double> NumberOf(const Variant& cell) {
        if (cell.GetKind() == Variant::Kind::Text)
            return ParseNumberText(cell.Text());
        return cell.ToDouble();
    }

    // The twin takes the name the blast was stored with, its table's default included, so that the two
    // stay related.
    Variant StoredName(const PendingRecord& record) {
        const auto at = std::find(record.fields.begin(), record.fields.end(), nameField_);
        if (at != record.fields.end())
            return record.values[static_cast<size_t>(at - record.fields.begin())];
        return db_.QueryValue("SELECT [Name] FROM [Blast] WHERE rowid = ?",
                              {Variant(static_cast<long long>(db_.LastInsertRowid()))});
    }

    Database& db_;
    ImportTarget target_;
    ImportRules rules_;
    Appender records_;
    std::optional<Appender> twins_;
    std::array<int, kElementCount> elementField_{};
    int nameField_ = -1;
    int twinName_ = -1;
    std::vector<int> columnField_;
    std::vector<int> columnElement_;
    PendingRecord record_;
    Batch pending_;
    std::vector<Variant> defaults_; // on a server, by field
    int cellsLeftAtDefaults_ = 0;
    std::vector<char> unnamedWithValues_;
};

} // namespace

ImportCount ImportRows(Database& db, ImportTarget target, RowSource& rows, ImportRules rules) {
    RowImporter importer(db, target, rules);
    const std::vector<std::string>& columns = rows.Columns();
    importer.MapColumns(columns);
    int count = 0;
    Transaction transaction(db);
    std::vector<Variant> row;
    try {
        while (rows.Next(row)) {
            if (importer.Import(row, columns, rows))
                ++count;
        }
        importer.Flush();
    } catch (...) {
        // The rows before the refused one stay stored, those still held for a batch too; a refusal among
        // them came first in the source and is the one told.
        try {
            importer.Flush();
        } catch (...) {
            transaction.Commit();
            throw;
        }
        transaction.Commit();
        throw;
    }
    transaction.Commit();
    return {count, importer.CellsLeftAtDefaults(), importer.UnnamedColumns(columns)};
}

std::string UnnamedColumnsHint(ImportTarget target, const ImportCount& count) {
    if (count.unnamedColumns.empty())
        return {};
    std::string list;
    for (const auto& [position, heading] : count.unnamedColumns) {
        if (!list.empty())
            list += ", ";
        list += (TrimmedRight(heading).empty() ? std::string("no heading") : "\"" + heading + "\"") +
                " (column " + std::to_string(position) + ")";
    }
    return "The values under these headings were not imported: they name no field of the " +
           std::string(ImportTable(target)) + " table: " + list +
           ". The first row of the range must hold the headings, each the name of a field.";
}

} // namespace kalvera
