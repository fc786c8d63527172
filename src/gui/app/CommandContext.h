#pragma once

#include <QPointer>
#include <QWidget>

namespace kalvera {

class CKalveraDoc;
class QtUserInterface;

// What every command handler works with: the one project document, the UI port and the window that
// parents the dialogs. Handlers own no data of their own.
struct CommandContext {
    CKalveraDoc& doc;
    QtUserInterface& ui;
    QPointer<QWidget> window;
};

} // namespace kalvera
