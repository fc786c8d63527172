#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kalvera {

class Database;
class UserInterface;

// A source is touched only when more than this was taken from it.
inline constexpr double kTakenTonnes = 0.0001;
// A source left with this much or less is removed; a source may also hold up to this much less than is
// taken from it, which the solver's rounding can give.
inline constexpr double kRemainderKept = 0.1;

// One source record that a saved result takes tonnes from: its Name, and its Source where the table tells
// records apart by both (Stockpile, Crude). Several records may share the key: the first in stored order
// is the one reduced, so that is the one checked.
struct SourceTaking {
    std::string name;
    std::optional<std::string> source;
    double tonnes = 0.0;
};

// A source that no longer holds what a result takes from it.
struct SourceShortfall {
    std::string table;
    std::string name;
    std::optional<std::string> source;
    double taken = 0.0;          // everything the result takes from that record
    std::optional<double> holds; // empty when the record is gone
};

// The first source of `table` (in the order given) that is gone or holds less than what is taken from
// it. Takings of the same record are added up; takings of kTakenTonnes or less are not looked at.
std::optional<SourceShortfall> FindSourceShortfall(Database& db, std::string_view table,
                                                   const std::vector<SourceTaking>& takings);

// The rule of every save that subtracts: it is called inside the save's write transaction, before
// anything is written, so that no other program can change the sources between the check and the
// subtraction. True when every source holds enough; otherwise the shortfall is shown (it names the
// source) and false is returned, and the caller writes nothing.
bool CheckSourcesHold(Database& db, UserInterface& ui, std::string_view table,
                      const std::vector<SourceTaking>& takings);

} // namespace kalvera
