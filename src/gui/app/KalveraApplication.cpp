#include "app/KalveraApplication.h"

#include <QtDebug>

#include <exception>

namespace kalvera {

namespace {
KalveraApplication::ErrorReporter& Reporter() {
    static KalveraApplication::ErrorReporter reporter;
    return reporter;
}
} // namespace

KalveraApplication::KalveraApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("Kalvera"));
    setDesktopFileName(QStringLiteral("kalvera"));
}

void KalveraApplication::SetErrorReporter(ErrorReporter reporter) {
    Reporter() = std::move(reporter);
}

bool KalveraApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        // What the handler wrote before the failure stays written; the user sees why it stopped.
        if (Reporter())
            Reporter()(e.what());
        else
            qWarning("%s", e.what());
    }
    return false;
}

} // namespace kalvera
