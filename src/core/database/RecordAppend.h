#pragma once

#include "database/Variant.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kalvera {

class Database;

// Records that set the same fields, appended to one table in one go, in the order added, with the
// table's defaults in the other fields. On a server they go in one COPY, at a fraction of the cost of
// an insert each; on a file through one prepared insert each. Either way a batch is written whole or not
// at all: a record the table refuses refuses the batch with the engine's text, and a transaction around
// it stays usable. The records' numbers are not read back (LastInsertRowid does not follow them).
class RecordAppend {
public:
    // The fields by their index in the table's definition.
    RecordAppend(Database& db, std::string_view table, std::vector<int> fields);

    // Adds a record: one value per field, in the order of the fields, converted to the field's type.
    void Add(const std::vector<Variant>& values);
    std::size_t Size() const { return count_; }
    // Writes the records added since the last write; throws DatabaseError, having written none.
    void Write();

private:
    // One insert each: on a file, and on a server for records that set no field.
    void WriteEach();
    // Empties the records held however a write ends: a refused batch is not written again.
    struct EmptiedAfter {
        RecordAppend& append;
        ~EmptiedAfter() {
            append.values_.clear();
            append.count_ = 0;
        }
    };
    Database& db_;
    std::vector<FieldType> types_;
    std::string copySql_; // on a server
    std::string insertSql_;
    std::vector<Variant> values_; // the records added, one after the other
    std::size_t count_ = 0;
};

} // namespace kalvera
