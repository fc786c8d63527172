#pragma once

#include "optimize/CoordinateBox.h"

#include <array>
#include <optional>

class QCheckBox;
class QLineEdit;

namespace kalvera {

class QtUserInterface;

// The "Filter by coordinate" check box of a blast list and its six box fields (East, North and
// Elevation, minimum then maximum), which it enables.
class CoordinateFields {
public:
    CoordinateFields(QCheckBox* filter, std::array<QLineEdit*, 6> fields)
        : filter_(filter), fields_(fields) {}

    void Show(const CoordinateBox& box);
    void ShowFilter(bool on);
    void UpdateEnabled();
    bool FilterOn() const;
    // The box as typed; nullopt after refusing the first field that is not a number.
    std::optional<CoordinateBox> Read(QtUserInterface& messages) const;

    // Reads the box and the filter switch into a parameter object; false after a refusal.
    template <class Parameters> bool ReadInto(QtUserInterface& messages, Parameters& parameters) const {
        const std::optional<CoordinateBox> box = Read(messages);
        if (!box)
            return false;
        StoreBox(*box, parameters);
        parameters.filter = FilterOn() ? 1 : 0;
        return true;
    }

private:
    QCheckBox* filter_;
    std::array<QLineEdit*, 6> fields_;
};

} // namespace kalvera
