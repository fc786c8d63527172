#pragma once

#include "chemistry/Elements.h"

#include <array>
#include <string>
#include <string_view>

namespace kalvera {

class Database;

// A record of the tables that hold a name, a source, a quantity and the 22 element values in element
// order (Stockpile, Crude, Clinker and the stockpile backup).
struct CompositionRecord {
    std::string name;
    std::string source;
    double quantity = 0.0;
    std::array<double, kElementCount> values{}; // stored in single precision; -1 stays missing
};

// Appends the record to the table, every value bound. The one place where a result or a generated
// record with its composition is written.
void AppendCompositionRecord(Database& db, std::string_view table, const CompositionRecord& record);

} // namespace kalvera
