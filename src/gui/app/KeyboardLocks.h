#pragma once

#include <QObject>

#include <functional>
#include <optional>

class QLabel;
class QStatusBar;

namespace kalvera {

// The three lock keys the status bar shows.
struct KeyboardLocks {
    bool caps = false;
    bool num = false;
    bool scroll = false;
};

// The keyboard's lock state where the window system tells it (X11); nullopt elsewhere (Wayland, the
// offscreen platform), where the panes stay dimmed rather than guess.
std::optional<KeyboardLocks> ReadKeyboardLocks();

using KeyboardLockReader = std::function<std::optional<KeyboardLocks>()>;

// The CAP, NUM and SCRL panes of a status bar: lit while their lock is on, read again whenever a lock
// key is pressed in the program and when the program becomes active (a lock may have changed elsewhere).
class LockKeyPanes : public QObject {
    Q_OBJECT
public:
    explicit LockKeyPanes(QStatusBar* bar, KeyboardLockReader reader = ReadKeyboardLocks);
    void SetReader(KeyboardLockReader reader);
    void Refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    KeyboardLockReader reader_;
    QLabel* caps_;
    QLabel* num_;
    QLabel* scroll_;
};

} // namespace kalvera
