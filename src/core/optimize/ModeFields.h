#pragma once

namespace kalvera {

// Which of the "Optimize:" fields can be edited in a mode (by its position in the mode list): the target
// only in Target, neither the tonnage nor the element in Maximize Tonnage.
struct ModeFields {
    bool target = false;
    bool tonnage = true;
    bool element = true;
    bool operator==(const ModeFields&) const = default;
};
ModeFields EnabledFieldsFor(int modeListPosition);

} // namespace kalvera
