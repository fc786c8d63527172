#pragma once

#include <QStringList>

#include <optional>

namespace kalvera {

// The --help text of the desktop program.
QString CommandLineHelp();

// Answers --help and --version (written to out) before any window or display is needed. Returns the exit
// status when the program should end there, nothing when it goes on to open its window.
std::optional<int> AnswerInformationOptions(const QStringList& arguments, QString& out);

} // namespace kalvera
