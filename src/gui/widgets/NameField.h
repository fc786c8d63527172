#pragma once

#include <QString>

#include <optional>

class QLineEdit;

namespace kalvera {

// Holds a name or source box to the tables' 50 characters while the user types. Characters are counted
// as the tables count them (an accented letter or an emoji is one); a text set by the program is not cut.
// Input refused for its length is told by a tooltip at the field.
void LimitNameLength(QLineEdit* edit);
// That tooltip's text.
QString NameLengthHint();

// The message refusing a name or source as typed (empty, too long, control characters); nullopt when the
// text is fine. label names the field in the message.
std::optional<QString> NameRefusal(const QString& label, const QString& text);

} // namespace kalvera
