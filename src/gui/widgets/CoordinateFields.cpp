/*
 * Copies a coordinate box to and from six line edits by walking the edits and the box's members
 * with one shared index.
 */
#include "widgets/CoordinateFields.h"

#include "widgets/NumberField.h"

#include <QCheckBox>
#include <QLineEdit>

namespace kalvera {

namespace {

// The order must match the edits given to the constructor: index 3 is northMax, so fields_[3] has
// to be the North maximum.
std::array<double CoordinateBox::*, 6> Members() {
    return {&CoordinateBox::eastMin,  &CoordinateBox::eastMax, &CoordinateBox::northMin,
            &CoordinateBox::northMax, &CoordinateBox::elevMin, &CoordinateBox::elevMax};
}

} // namespace

void CoordinateFields::Show(const CoordinateBox& box) {
    const auto members = Members();
    for (size_t i = 0; i < fields_.size(); ++i)
        fields_[i]->setText(FormatDouble(box.*members[i]));
}

void CoordinateFields::ShowFilter(bool on) {
    filter_->setChecked(on);
    UpdateEnabled();
}

void CoordinateFields::UpdateEnabled() {
    for (QLineEdit* field : fields_)
        field->setEnabled(filter_->isChecked());
}

bool CoordinateFields::FilterOn() const {
    return filter_->isChecked();
}

// The edits are read whether or not the filter is on, so a bad number in a disabled one still ends
// in nullopt.
std::optional<CoordinateBox> CoordinateFields::Read(QtUserInterface& messages) const {
    CoordinateBox box;
    const auto members = Members();
    for (size_t i = 0; i < fields_.size(); ++i) {
        const std::optional<double> number = ReadDoubleField(messages, fields_[i]);
        if (!number)
            return std::nullopt;
        box.*members[i] = *number;
    }
    return box;
}

} // namespace kalvera
