/*
 * Answers the informational options with text for the caller to print, without needing a window.
 */
#include "app/CommandLine.h"

#include "KalveraVersion.h"

namespace kalvera {

QString CommandLineHelp() {
    return QStringLiteral(
        "usage: kalvera [PROJECT.kvr] [Qt options]\n"
        "\n"
        "Opens the project file PROJECT.kvr in the Kalvera window, or a new untitled project without one.\n"
        "\n"
        "options:\n"
        "  --help      print this help and exit\n"
        "  --version   print the version and exit\n"
        "\n"
        "The window also takes Qt's own options, such as -platform NAME and -style STYLE.\n");
}

// The first matching argument decides: "--version --help" gives the version only. Other arguments
// are passed over, so a project name before an option does not hide it, and without a match out is
// left untouched.
std::optional<int> AnswerInformationOptions(const QStringList& arguments, QString& out) {
    for (const QString& arg : arguments) {
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            out = CommandLineHelp();
            return 0;
        }
        if (arg == QLatin1String("--version")) {
            out = QStringLiteral("kalvera %1\n").arg(QLatin1String(kVersion));
            return 0;
        }
    }
    return std::nullopt;
}

} // namespace kalvera
