#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kalvera {

class UserInterface;

// How every results save that writes one named record begins: the name prompt (Cancel abandons the
// save), the name checked as the table would (a refusal is shown and ends the save), then the question
// whether to subtract the tonnes taken (29111).
struct SaveStart {
    std::optional<std::string> name; // nullopt: nothing is to be written
    bool refused = false;            // the name was refused with its message
    bool subtract = false;
};
SaveStart StartSave(UserInterface& ui, int promptId);

// What a results save that writes one named record of the tonnes taken tells its caller.
struct RecordSaveResult {
    bool saved = false;      // the record was written
    bool subtracted = false; // the user agreed to subtract the tonnes (29111)
    bool refused = false;    // a name the table cannot take, or a source no longer holds what is taken
                             // from it: told, nothing was written
    std::string name;
};
// StartSave into result, and the record's quantity, the sum of the tonnes taken; nullopt when nothing
// is to be written.
std::optional<double> StartRecordSave(UserInterface& ui, int promptId, const std::vector<double>& tonnes,
                                      RecordSaveResult& result);

} // namespace kalvera
