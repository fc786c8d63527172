#pragma once

#include <optional>
#include <string>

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

} // namespace kalvera
