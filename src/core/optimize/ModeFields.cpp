/*
 * Starts from the default fields and changes them by mode; a position outside the list yields no
 * mode, so the defaults stand.
 */
#include "optimize/ModeFields.h"

#include "optimize/OptimizationMode.h"

namespace kalvera {

ModeFields EnabledFieldsFor(int modeListPosition) {
    const std::optional<OptimizationMode> mode = ModeFromListPosition(modeListPosition);
    ModeFields fields;
    fields.target = mode == OptimizationMode::Target;
    if (mode == OptimizationMode::MaximizeTonnage) {
        fields.tonnage = false;
        fields.element = false;
    }
    return fields;
}

} // namespace kalvera
