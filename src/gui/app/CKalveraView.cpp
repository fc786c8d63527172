/*
 * Draws the splash picture scaled into a centred rectangle of whatever area it is given, with the
 * widget's own paint event as one caller.
 */
#include "app/CKalveraView.h"

#include "app/Pictures.h"

#include <QPainter>

namespace kalvera {

CKalveraView::CKalveraView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("kalveraView"));
    setAutoFillBackground(true);
}

QRect CKalveraView::SplashRect(const QSize& area) {
    // Integer arithmetic: trunc(0.2 * 0.5 * w) without the rounding surprises of 0.1 in floating point.
    const int left = area.width() / 10;
    // For an area of 805 x 600 the margins are 80 and 60, which leaves a picture of 645 x 480; the
    // truncated remainder goes to the picture.
    const int top = area.height() / 10;
    return QRect(left, top, area.width() - 2 * left, area.height() - 2 * top);
}

void CKalveraView::DrawSplash(QPainter& painter, const QRect& area) {
    const QRect target = SplashRect(area.size()).translated(area.topLeft());
    // An area without width or height gives nothing to draw.
    if (target.isEmpty())
        return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, SplashPicture());
}

void CKalveraView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    DrawSplash(painter, rect());
}

} // namespace kalvera
