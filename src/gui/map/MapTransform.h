#pragma once

#include "map/QuarryMap.h"

#include <QPointF>
#include <QRect>
#include <QRectF>

namespace kalvera {

// Where the plot of the quarry map lies on a paint device and how mine-grid points map into it: the
// centre point at the middle of the plot, North up, `scale` pixels per mine-grid unit.
class MapTransform {
public:
    MapTransform(QRect plot, QPointF centre, double scale)
        : plot_(plot), mid_(QRectF(plot).center()), centre_(centre), scale_(scale) {}

    // In whole pixels, as the tick spacing counts them.
    const QRect& PlotPixels() const { return plot_; }
    QRectF Plot() const { return QRectF(plot_); }
    QPointF Centre() const { return centre_; }
    double Scale() const { return scale_; }

    QPointF ToScreen(double east, double north) const {
        return {mid_.x() + (east - centre_.x()) * scale_, mid_.y() - (north - centre_.y()) * scale_};
    }
    QPointF ToMine(QPointF screen) const {
        return {centre_.x() + (screen.x() - mid_.x()) / scale_,
                centre_.y() - (screen.y() - mid_.y()) / scale_};
    }
    // The part of the mine grid the plot shows.
    MapRect Visible() const {
        const QRectF plot = Plot();
        return {centre_.x() - plot.width() / 2 / scale_, centre_.x() + plot.width() / 2 / scale_,
                centre_.y() - plot.height() / 2 / scale_, centre_.y() + plot.height() / 2 / scale_};
    }

private:
    QRect plot_;
    QPointF mid_;
    QPointF centre_;
    double scale_;
};

} // namespace kalvera
