#pragma once

#include <QString>

#include <optional>

class QLineEdit;

namespace kalvera {

// Single-precision number fields of the dialogs: shown with six significant digits, read with the
// user's number format (the C form is always accepted too).
QString FormatFloat(float value);
std::optional<float> ParseFloat(const QString& text);

} // namespace kalvera
