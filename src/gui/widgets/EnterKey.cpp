/*
 * Changes what Enter does in the dialogs through one event filter on the application. The filter
 * waits until an unused key press reaches the dialog itself, then clicks a button or turns the key
 * into Tab, and keeps the press from QDialog, which would click the default button. A field's own
 * button is recorded as a child object of that field, which the filter looks up from the focused
 * widget at each press.
 */
#include "widgets/EnterKey.h"

#include <QAbstractButton>
#include <QAbstractPrintDialog>
#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QErrorMessage>
#include <QFileDialog>
#include <QFontDialog>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPointer>
#include <QPrintPreviewDialog>
#include <QProgressDialog>
#include <QPushButton>
#include <QToolButton>

namespace kalvera {

namespace {

// The button Enter presses in a field; a child of the field, so that it goes with it.
class EnterAction : public QObject {
    Q_OBJECT
public:
    EnterAction(QWidget* field, QAbstractButton* action) : QObject(field), action_(action) {}
    QAbstractButton* Action() const { return action_; }

private:
    // Turns null when the button is destroyed before the field; Enter then moves on as if no
    // button had been set.
    QPointer<QAbstractButton> action_;
};

// Climbs from the focused widget and stops short of the dialog, so a link set on a composite
// widget also serves the editor inside it, and the nearest link wins. Without focus the result is
// null.
QAbstractButton* EnterActionOf(QWidget* focus, const QWidget* dialog) {
    for (QWidget* w = focus; w && w != dialog; w = w->parentWidget()) {
        if (auto* link = w->findChild<EnterAction*>(QString(), Qt::FindDirectChildrenOnly))
            return link->Action();
    }
    return nullptr;
}

QPushButton* DefaultButton(const QDialog* dialog) {
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        // findChildren also descends into dialogs nested under this one; the window test leaves
        // their buttons out.
        if (button->isDefault() && button->isVisible() && button->window() == dialog)
            return button;
    }
    return nullptr;
}

class EnterKeyRule : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

protected:
    // Acts once the key has come up to the dialog unused: the field had its turn (a number field takes
    // its value, a list row opens its record) and a button with focus has pressed itself.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            return false;
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (!dialog || !dialog->isWindow() || IsQtStandardDialog(dialog))
            return false;
        QWidget* focus = dialog->focusWidget();
        if (key->modifiers() & Qt::ControlModifier) {
            if (QPushButton* button = DefaultButton(dialog); button && button->isEnabled())
                button->click();
            // Consumed even when there is no enabled default button, so Ctrl+Enter never falls
            // through to moving the focus.
            return true;
        }
        // With a button focused, the press goes on to QDialog's own handling.
        if (qobject_cast<QPushButton*>(focus) || qobject_cast<QToolButton*>(focus))
            return false;
        if (QAbstractButton* action = EnterActionOf(focus, dialog)) {
            // A disabled or hidden button is not clicked, yet the key is still used up, so the
            // focus stays in the field.
            if (action->isEnabled() && action->isVisible())
                action->click();
            return true;
        }
        // Sent to the dialog rather than the field, so an editor that takes Tab as text cannot
        // keep it. It passes through this filter again, which lets it by as it is not Enter.
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QCoreApplication::sendEvent(dialog, &tab);
        return true;
    }
};

} // namespace

bool IsQtStandardDialog(const QWidget* window) {
    return qobject_cast<const QMessageBox*>(window) || qobject_cast<const QFileDialog*>(window) ||
           qobject_cast<const QInputDialog*>(window) || qobject_cast<const QProgressDialog*>(window) ||
           qobject_cast<const QAbstractPrintDialog*>(window) ||
           qobject_cast<const QPageSetupDialog*>(window) ||
           qobject_cast<const QPrintPreviewDialog*>(window) || qobject_cast<const QColorDialog*>(window) ||
           qobject_cast<const QFontDialog*>(window) || qobject_cast<const QErrorMessage*>(window);
}

// The rule is a child of the application, which is how a later call finds it; before the
// application object exists nothing is installed.
void InstallEnterKeyRule() {
    if (!qApp || qApp->findChild<EnterKeyRule*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    qApp->installEventFilter(new EnterKeyRule(qApp));
}

void SetEnterAction(QWidget* field, QAbstractButton* action) {
    // Deleting the old link first keeps one per field, so the lookup cannot find a stale button;
    // deleting null does nothing.
    delete field->findChild<EnterAction*>(QString(), Qt::FindDirectChildrenOnly);
    new EnterAction(field, action);
}

} // namespace kalvera

#include "EnterKey.moc"
