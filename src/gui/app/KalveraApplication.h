#pragma once

#include <QApplication>

#include <functional>
#include <string>

namespace kalvera {

// The Qt application object of the desktop program. An engine error that no handler caught, whether
// it came from a menu command or from a button of a dialog that a command opened, ends up here: it is
// shown with the engine's text and the program goes on with the next event.
class KalveraApplication : public QApplication {
    Q_OBJECT
public:
    using ErrorReporter = std::function<void(const std::string& engineText)>;

    KalveraApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Who shows the error; without one it goes to the debug output.
    static void SetErrorReporter(ErrorReporter reporter);
};

} // namespace kalvera
