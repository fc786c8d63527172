#pragma once

#include "optimize/chart/BlendChart.h"

#include <QWidget>

class QPainter;

namespace kalvera {

// The blend against its limits: a row per constraint with the limits as a band and the blend's value as
// a mark, a limit the blend sits on marked as binding, and the optimized element with its target.
class BlendChartView : public QWidget {
    Q_OBJECT
public:
    explicit BlendChartView(QWidget* parent = nullptr);
    void SetChart(BlendChart chart);
    const BlendChart& Chart() const { return chart_; }
    // Draws the chart into the rectangle of any paint device, the title above it.
    void Render(QPainter& painter, const QRect& target, const QString& title = {}) const;
    // The height the rows need at the widget's width.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    BlendChart chart_;
};

} // namespace kalvera
