#pragma once

#include <QLineEdit>
#include <QString>

#include <optional>

namespace kalvera {

class QtUserInterface;

// Single-precision number fields of the dialogs: shown with six significant digits, read with the
// user's number format (the C form is always accepted too).
QString FormatFloat(float value);
std::optional<float> ParseFloat(const QString& text);
// Double fields (tonnes, bounds, coordinates): the user's number format, then the C form.
std::optional<double> ParseDouble(const QString& text);

// Tonnes, bounds and coordinates as a field shows them: the shortest text that reads back as the same
// number, plain decimals without group separators, an exponent only for very large or small values.
QString FormatDouble(double value);

// Refuses a field's text: the message, then the field focused with its text selected for retyping.
void RefuseField(QtUserInterface& messages, QLineEdit* field, const QString& text);
inline const QString kEnterNumber = QStringLiteral("Please enter a number.");
// The number a double field holds, or nullopt after refusing it.
std::optional<double> ReadDoubleField(QtUserInterface& messages, QLineEdit* field);

} // namespace kalvera
