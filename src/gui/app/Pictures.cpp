/*
 * Draws the program's pictures in code: the application, document and toolbar icons and the splash
 * picture. The icon painters take a side length s and place everything as fractions of it, so
 * IconFromPainter can run the same painter once for each pixel size. The splash is painted at one
 * fixed size and kept. Icons are built from pixmaps, so the application object must exist before
 * they are asked for.
 */
#include "app/Pictures.h"

#include "app/CommandTable.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>
#include <functional>

namespace kalvera {

namespace {

const QColor kKiln(0x8a, 0x4b, 0x2a);
const QColor kStone(0x9a, 0x9a, 0x90);
const QColor kSky(0xe8, 0xf0, 0xf6);
const QColor kInk(0x20, 0x30, 0x40);

// The mark of the program: a stockpile cone over a kiln tube, drawn into a square of side s.
void PaintMark(QPainter& p, qreal s) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kSky);
    p.drawRoundedRect(QRectF(0, 0, s, s), s * 0.15, s * 0.15);
    QPainterPath cone;
    // The base runs from 0.10 to 0.80 of the width with the peak at 0.45, midway, so the cone is
    // symmetrical.
    cone.moveTo(s * 0.10, s * 0.62);
    cone.lineTo(s * 0.45, s * 0.18);
    cone.lineTo(s * 0.80, s * 0.62);
    cone.closeSubpath();
    p.setBrush(kStone);
    p.drawPath(cone);
    p.setBrush(kKiln);
    // The corner radius of 0.09 is half the tube's height of 0.18, which makes both ends half
    // circles.
    p.drawRoundedRect(QRectF(s * 0.06, s * 0.66, s * 0.88, s * 0.18), s * 0.09, s * 0.09);
    p.setBrush(QColor(0xf0, 0x90, 0x30));
    // Centred on the tube's axis: 0.68 plus half of 0.14 gives 0.75, the same as 0.66 plus half of
    // 0.18.
    p.drawEllipse(QRectF(s * 0.78, s * 0.68, s * 0.14, s * 0.14));
}

QIcon IconFromPainter(const std::function<void(QPainter&, qreal)>& paint) {
    QIcon icon;
    // Each size is painted afresh instead of scaled from one picture, which keeps the edges sharp
    // in small icons.
    for (int size : {16, 24, 32, 48, 64, 128}) {
        QPixmap pm(size, size);
        // A new pixmap has undefined contents, so it must be cleared before a painter that leaves
        // parts uncovered.
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        paint(p, size);
        icon.addPixmap(pm);
    }
    return icon;
}

void PaintPage(QPainter& p, qreal s) {
    p.setRenderHint(QPainter::Antialiasing);
    // The outline grows with the icon, 1 pixel at size 16 and 4 at size 64, and never gets thinner
    // than 1 pixel.
    p.setPen(QPen(kInk, std::max<qreal>(1.0, s / 16)));
    p.setBrush(Qt::white);
    QPainterPath page;
    page.moveTo(s * 0.2, s * 0.08);
    page.lineTo(s * 0.62, s * 0.08);
    // This slanted edge, from (0.62, 0.08) to (0.82, 0.28), cuts off the page's top right corner.
    page.lineTo(s * 0.82, s * 0.28);
    page.lineTo(s * 0.82, s * 0.92);
    page.lineTo(s * 0.2, s * 0.92);
    page.closeSubpath();
    p.drawPath(page);
}

void PaintToolbarImage(QPainter& p, int id, qreal s) {
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = std::max<qreal>(1.0, s / 14);
    QPen pen(kInk, w);
    switch (id) {
    case cmd::FileNew:
        // PaintPage sets its own pen and brush, so the pen made above is not needed here.
        PaintPage(p, s);
        break;
    case cmd::FileOpen:
        p.setPen(pen);
        p.setBrush(QColor(0xf2, 0xc8, 0x5b));
        p.drawRect(QRectF(s * 0.08, s * 0.3, s * 0.84, s * 0.55));
        // The tab ends at 0.32, just below the body's top edge at 0.3, so the two join without a
        // gap.
        p.drawRect(QRectF(s * 0.08, s * 0.2, s * 0.35, s * 0.12));
        break;
    case cmd::FileSave:
        p.setPen(pen);
        p.setBrush(QColor(0x3c, 0x6e, 0xb4));
        p.drawRect(QRectF(s * 0.12, s * 0.1, s * 0.76, s * 0.8));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(s * 0.28, s * 0.1, s * 0.44, s * 0.3));
        break;
    case cmd::EditCut:
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawLine(QPointF(s * 0.3, s * 0.1), QPointF(s * 0.62, s * 0.62));
        p.drawLine(QPointF(s * 0.7, s * 0.1), QPointF(s * 0.38, s * 0.62));
        p.drawEllipse(QRectF(s * 0.14, s * 0.6, s * 0.26, s * 0.26));
        p.drawEllipse(QRectF(s * 0.6, s * 0.6, s * 0.26, s * 0.26));
        break;
    case cmd::EditCopy:
        p.setPen(pen);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(s * 0.1, s * 0.1, s * 0.5, s * 0.6));
        // Drawn second so that its white fill hides the corner of the first sheet where they
        // overlap.
        p.drawRect(QRectF(s * 0.4, s * 0.3, s * 0.5, s * 0.6));
        break;
    case cmd::EditPaste:
        p.setPen(pen);
        p.setBrush(QColor(0xc8, 0x9a, 0x5a));
        p.drawRect(QRectF(s * 0.15, s * 0.15, s * 0.6, s * 0.75));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(s * 0.42, s * 0.4, s * 0.45, s * 0.5));
        break;
    case cmd::FilePrint:
        p.setPen(pen);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(s * 0.28, s * 0.08, s * 0.44, s * 0.3));
        p.setBrush(QColor(0x80, 0x80, 0x80));
        p.drawRect(QRectF(s * 0.08, s * 0.38, s * 0.84, s * 0.34));
        p.setBrush(Qt::white);
        // Starts at 0.62, above the body's lower edge at 0.72, so the sheet seems to come out of
        // the printer.
        p.drawRect(QRectF(s * 0.28, s * 0.62, s * 0.44, s * 0.3));
        break;
    case cmd::AppAbout:
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x3c, 0x6e, 0xb4));
        p.drawEllipse(QRectF(s * 0.06, s * 0.06, s * 0.88, s * 0.88));
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(s * 0.43, s * 0.2, s * 0.14, s * 0.14));
        p.drawRect(QRectF(s * 0.43, s * 0.42, s * 0.14, s * 0.38));
        break;
    case cmd::ContextHelp: {
        p.setPen(QPen(kInk, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::white);
        QPainterPath arrow;
        arrow.moveTo(s * 0.08, s * 0.08);
        arrow.lineTo(s * 0.08, s * 0.8);
        arrow.lineTo(s * 0.26, s * 0.62);
        arrow.lineTo(s * 0.4, s * 0.9);
        arrow.lineTo(s * 0.5, s * 0.85);
        arrow.lineTo(s * 0.38, s * 0.58);
        arrow.lineTo(s * 0.6, s * 0.58);
        arrow.closeSubpath();
        p.drawPath(arrow);
        QFont f = p.font();
        // The pixel size is a whole number, so the fraction is cut off: size 16 gives 8.8 and so
        // 8.
        f.setPixelSize(static_cast<int>(s * 0.55));
        f.setBold(true);
        p.setFont(f);
        p.setPen(QColor(0x3c, 0x6e, 0xb4));
        p.drawText(QRectF(s * 0.5, 0, s * 0.5, s * 0.6), Qt::AlignCenter, QStringLiteral("?"));
        break;
    }
    default:
        break;
    }
}

} // namespace

QImage SplashPicture() {
    // Painted once; every paint of the view stretches the same picture.
    static const QImage picture = [] {
        const int w = 800;
        const int h = 500;
        // This format has no transparency and the image starts undefined; the gradient below fills
        // all of it.
        QImage img(w, h, QImage::Format_RGB32);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient sky(0, 0, 0, h);
        sky.setColorAt(0, QColor(0xcf, 0xe2, 0xf0));
        sky.setColorAt(1, QColor(0xf7, 0xf4, 0xec));
        p.fillRect(img.rect(), sky);

        // Quarry benches on the left, a stockpile in the middle, the kiln in front.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xb8, 0xae, 0x9c));
        QPainterPath benches;
        benches.moveTo(0, 330);
        benches.lineTo(0, 190);
        benches.lineTo(90, 190);
        benches.lineTo(90, 230);
        benches.lineTo(170, 230);
        benches.lineTo(170, 270);
        benches.lineTo(250, 270);
        benches.lineTo(250, 330);
        benches.closeSubpath();
        p.drawPath(benches);
        p.setBrush(kStone);
        QPainterPath pile;
        // The pile's left foot at 230 reaches over the benches, which end at 250, so it has to be
        // drawn after them.
        pile.moveTo(230, 340);
        pile.lineTo(380, 170);
        pile.lineTo(530, 340);
        pile.closeSubpath();
        p.drawPath(pile);
        p.setBrush(QColor(0x6e, 0x6e, 0x68));
        p.drawRect(QRect(560, 120, 40, 220)); // preheater tower
        p.setBrush(kKiln);
        p.save();
        p.translate(430, 360);
        // A negative angle turns counter-clockwise, so the far end of the 340 pixel tube rises
        // about 24 pixels. The save and restore around it keep the ground and the texts level.
        p.rotate(-4);
        p.drawRoundedRect(QRectF(0, -22, 340, 44), 22, 22);
        p.restore();
        p.setBrush(QColor(0x5a, 0x5a, 0x55));
        // The ground covers the lowest 120 of the 500 rows and gives the white subtitle its dark
        // background.
        p.drawRect(QRect(0, 380, w, h - 380));

        QFont title(QStringLiteral("DejaVu Sans"));
        title.setPixelSize(72);
        title.setBold(true);
        p.setFont(title);
        p.setPen(kInk);
        p.drawText(QRect(0, 20, w, 110), Qt::AlignCenter, QStringLiteral("Kalvera"));
        QFont sub = title;
        sub.setPixelSize(24);
        sub.setBold(false);
        p.setFont(sub);
        p.setPen(Qt::white);
        p.drawText(QRect(0, 400, w, 80), Qt::AlignCenter,
                   QStringLiteral("Raw-mix planning for cement plants"));
        // Painting has to end before the image is handed out, since the painter would still be
        // active on it.
        p.end();
        return img;
    }();
    return picture;
}

QIcon ApplicationIcon() {
    return IconFromPainter(PaintMark);
}

QIcon DocumentIcon() {
    return IconFromPainter([](QPainter& p, qreal s) {
        PaintPage(p, s);
        // The mark then covers 0.30 to 0.72 across and 0.40 to 0.82 down, inside the page's
        // outline. At size 100 that is a 42 pixel square starting at (30, 40).
        p.translate(s * 0.3, s * 0.4);
        PaintMark(p, s * 0.42);
    });
}

QIcon ToolbarIcon(int commandId) {
    // Keep these cases in step with PaintToolbarImage: an id listed only here would get a fully
    // transparent icon, and one listed only there would never be painted. Other commands get a
    // null icon.
    switch (commandId) {
    case cmd::FileNew:
    case cmd::FileOpen:
    case cmd::FileSave:
    case cmd::EditCut:
    case cmd::EditCopy:
    case cmd::EditPaste:
    case cmd::FilePrint:
    case cmd::AppAbout:
    case cmd::ContextHelp:
        return IconFromPainter([commandId](QPainter& p, qreal s) { PaintToolbarImage(p, commandId, s); });
    default:
        return {};
    }
}

} // namespace kalvera
