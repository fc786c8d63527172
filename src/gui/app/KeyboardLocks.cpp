/*
 * Shows the state of the lock keys as three labels in the status bar. Events seen by the
 * application-wide filter lead to Refresh, which asks the reader for the state and enables or
 * disables the labels.
 */
#include "app/KeyboardLocks.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QStatusBar>

namespace kalvera {

LockKeyPanes::LockKeyPanes(QStatusBar* bar, KeyboardLockReader reader)
    : QObject(bar), reader_(std::move(reader)) {
    auto pane = [bar](const char* key) {
        auto* label = new QLabel(QString::fromLatin1(key), bar);
        label->setObjectName(QStringLiteral("indicator") + QString::fromLatin1(key));
        bar->addPermanentWidget(label);
        return label;
    };
    caps_ = pane("CAP");
    num_ = pane("NUM");
    scroll_ = pane("SCRL");
    // On the application object the filter sees key events for every widget, so the focus does not
    // matter.
    if (qApp)
        qApp->installEventFilter(this);
    Refresh();
}

void LockKeyPanes::SetReader(KeyboardLockReader reader) {
    reader_ = std::move(reader);
    Refresh();
}

void LockKeyPanes::Refresh() {
    // With no reader, or one that cannot tell, this is empty and all three panes are dimmed.
    const std::optional<KeyboardLocks> locks = reader_ ? reader_() : std::nullopt;
    caps_->setEnabled(locks && locks->caps);
    num_->setEnabled(locks && locks->num);
    scroll_->setEnabled(locks && locks->scroll);
}

bool LockKeyPanes::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_CapsLock || key == Qt::Key_NumLock || key == Qt::Key_ScrollLock)
            Refresh();
        break;
    }
    case QEvent::ApplicationActivate:
        Refresh();
        break;
    default:
        break;
    }
    // The event is only watched, never consumed here.
    return QObject::eventFilter(watched, event);
}

} // namespace kalvera
