#pragma once

#include <QApplication>
#include <QCursor>

namespace kalvera {

// The wait cursor for as long as the object lives, also when the work in between throws.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace kalvera
