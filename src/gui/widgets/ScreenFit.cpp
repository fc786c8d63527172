#include "widgets/ScreenFit.h"

#include "widgets/EnterKey.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QScreen>
#include <QStyle>
#include <QWindow>

#include <algorithm>

namespace kalvera {

namespace {

bool IsProgramWindow(const QWidget* w) {
    if (!w->isWindow())
        return false;
    if (qobject_cast<const QMainWindow*>(w))
        return true;
    return qobject_cast<const QDialog*>(w) && !IsQtStandardDialog(w);
}

void WidenFields(QWidget* window) {
    for (QLineEdit* field : window->findChildren<QLineEdit*>()) {
        // A spin box's or a combo box's editor is sized by its owner.
        if (qobject_cast<QAbstractSpinBox*>(field->parentWidget()) ||
            qobject_cast<QComboBox*>(field->parentWidget()))
            continue;
        const int needed = SevenDigitWidth(*field);
        // A width fixed for another font gives way too.
        if (field->maximumWidth() < needed)
            field->setMaximumWidth(needed);
        if (field->minimumWidth() < needed)
            field->setMinimumWidth(needed);
    }
}

void FitOnScreen(QWidget* window) {
    const QScreen* screen = window->screen();
    if (!screen)
        return;
    const QRect free = screen->availableGeometry();
    // The window manager's frame is not known before the first showing: allow for a usual one.
    QMargins frame(4, 30, 4, 4);
    if (const QWindow* handle = window->windowHandle(); handle && !handle->frameMargins().isNull())
        frame = handle->frameMargins();
    const QSize room(free.width() - frame.left() - frame.right(),
                     free.height() - frame.top() - frame.bottom());
    const QSize least = window->minimumSizeHint().expandedTo(window->minimumSize());
    QSize size = window->size();
    if (size.width() > room.width() || size.height() > room.height()) {
        size = size.boundedTo(room).expandedTo(least);
        window->resize(size);
    }
    QPoint at = window->pos();
    at.setX(
        std::clamp(at.x(), free.left(),
                   std::max(free.left(), free.right() + 1 - frame.left() - frame.right() - size.width())));
    at.setY(
        std::clamp(at.y(), free.top(),
                   std::max(free.top(), free.bottom() + 1 - frame.top() - frame.bottom() - size.height())));
    if (at != window->pos())
        window->move(at);
}

class ScreenFitRule : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Polish && event->type() != QEvent::Show)
            return false;
        auto* window = qobject_cast<QWidget*>(watched);
        if (!window || !IsProgramWindow(window))
            return false;
        // Fields are widened before the layout first sizes the window; the size is checked once it has.
        if (event->type() == QEvent::Polish)
            WidenFields(window);
        else
            FitOnScreen(window);
        return false;
    }
};

} // namespace

int SevenDigitWidth(const QWidget& field) {
    const int frame = field.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &field);
    // The field's own inner margin (2 each side) and room for the cursor.
    return field.fontMetrics().horizontalAdvance(QStringLiteral("0000000")) + 2 * frame + 4 + 2;
}

void InstallScreenFitRule() {
    if (!qApp || qApp->findChild<ScreenFitRule*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    qApp->installEventFilter(new ScreenFitRule(qApp));
}

} // namespace kalvera

#include "ScreenFit.moc"
