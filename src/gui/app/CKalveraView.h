#pragma once

#include <QRect>
#include <QWidget>

class QPainter;

namespace kalvera {

// The one view of the main window: the splash picture.
class CKalveraView : public QWidget {
    Q_OBJECT
public:
    explicit CKalveraView(QWidget* parent = nullptr);

    // Where the picture goes in an area of the given size: 10 % of the width (height) is left on each
    // side, truncated.
    static QRect SplashRect(const QSize& area);
    // Paints the splash picture into the area; the screen and the printer share it.
    static void DrawSplash(QPainter& painter, const QRect& area);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace kalvera
