#pragma once

#include "widgets/QtUserInterface.h"

#include <QString>

#include <exception>

namespace kalvera {

// Runs a button or command handler; a failure is shown through `ui` (so a test's queued answers see it).
template <class Handler> bool Guarded(QtUserInterface& ui, Handler&& handler) {
    try {
        handler();
        return true;
    } catch (const std::exception& e) {
        ui.ShowError(QString::fromUtf8(e.what()));
        return false;
    }
}

// Runs a button or command handler that reads or writes the database: a failure ends it, what it wrote
// before stays written, and the engine's text is shown over `parent`; the dialog stays open. Returns
// false after a failure.
template <class Handler> bool Guarded(QWidget* parent, Handler&& handler) {
    QtUserInterface ui(parent);
    return Guarded(ui, std::forward<Handler>(handler));
}

} // namespace kalvera
