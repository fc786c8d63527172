/*
 * Draws the blend chart with QPainter, for the widget itself through paintEvent or for another
 * painter through Render. Drawing runs from top to bottom: DrawTitle and DrawSection take the y
 * they start at and return the y where the next part goes, and the key follows the last section.
 * One RowBar, worked out once per Render, lines up the bars of all rows, while a RowScale built
 * per row maps that row's numbers onto it. SetChart replaces the data that both painting and
 * sizeHint read.
 */
#include "optimize/BlendChartView.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace kalvera {

namespace {

// ContentHeight and the drawing helpers share the two row heights, so a change here keeps the
// predicted and the drawn height in step. kLabelWidth and kTextWidth are what Render takes off the
// target's width to find the bar.
constexpr int kRowHeight = 30, kHeadingHeight = 26, kTitleHeight = 30, kLabelWidth = 110, kTextWidth = 250;

QString Number(double value) {
    return QString::number(value, 'f', 2);
}

// A value of 2.5 with target 2.6 and limits 2 and 3 reads "2.50   target 2.60   limits 2.00 -
// 3.00"; a row without a value starts with "missing" and still lists the rest.
QString RowText(const ChartRow& row) {
    QString text = row.value ? Number(*row.value) : QStringLiteral("missing");
    if (row.target)
        text += QStringLiteral("   target ") + Number(*row.target);
    // A range needs both ends. A row with a single limit shows none here and gets no band, though
    // RowScale still makes room for that limit.
    if (row.min && row.max)
        text += QStringLiteral("   limits ") + Number(*row.min) + QStringLiteral(" - ") + Number(*row.max);
    if (row.bindingMin || row.bindingMax)
        text += QStringLiteral("   binding");
    return text;
}

// Has to add up the same steps as DrawSection. An empty section counts as one row because its "No
// constraints" line takes one: a section of three rows and an empty one give 26 + 90 + 26 + 30 =
// 172.
int ContentHeight(const BlendChart& chart) {
    int height = 0;
    for (const ChartSection& section : chart.sections)
        height += kHeadingHeight + std::max<int>(1, static_cast<int>(section.rows.size())) * kRowHeight;
    return height;
}

// Where the rows' bars lie across the chart.
struct RowBar {
    double left;
    double width;
};

// A row's own scale from values to the bar: the elements' ranges differ by orders of magnitude, so each
// row spans its own value, limits and target with some room on both sides.
class RowScale {
public:
    RowScale(const ChartRow& row, const RowBar& bar) : bar_(bar) {
        std::vector<double> points;
        for (const std::optional<double>& v : {row.value, row.min, row.max, row.target})
            if (v)
                points.push_back(*v);
        // With nothing to show there is no smallest element to dereference, so the row falls back
        // to a span of 0 to 1.
        low_ = points.empty() ? 0.0 : *std::min_element(points.begin(), points.end());
        high_ = points.empty() ? 1.0 : *std::max_element(points.begin(), points.end());
        // Limits 4 and 6 with value 5 give a pad of 0.3, so the scale runs from 3.7 to 6.3 and the
        // value lands mid-bar. The other two terms matter when all points coincide: a lone 50 gets
        // a pad of 1, a lone 0 gets 0.001.
        const double pad = std::max((high_ - low_) * 0.15, std::max(1e-3, std::abs(high_) * 0.02));
        low_ -= pad;
        high_ += pad;
    }
    // The pad is always above zero, so for finite values high_ stays above low_ and this doesn't
    // divide by zero.
    double X(double v) const { return bar_.left + (v - low_) / (high_ - low_) * bar_.width; }

private:
    RowBar bar_;
    double low_ = 0.0, high_ = 1.0;
};

// The title above the rows; returns where the rows start.
int DrawTitle(QPainter& painter, const QRect& target, const QString& title, int y) {
    // Without a title no room is set aside and the rows move up; paintEvent relies on this, as it
    // passes none.
    if (title.isEmpty())
        return y;
    QFont bold = painter.font();
    bold.setBold(true);
    painter.save();
    painter.setFont(bold);
    painter.drawText(QRect(target.left(), y, target.width(), kTitleHeight), Qt::AlignCenter, title);
    painter.restore();
    return y + kTitleHeight;
}

// The limits as a band, the target as a dashed line and the blend's value as a diamond on the row's bar.
void DrawRowMarks(QPainter& painter, const ChartRow& row, const RowBar& bar, double mid) {
    const RowScale scale(row, bar);
    painter.setPen(QPen(QColor(200, 200, 200), 1));
    painter.drawLine(QPointF(bar.left, mid), QPointF(bar.left + bar.width, mid));
    if (row.min && row.max) {
        // Equal or nearly equal limits would give a band too thin to see, hence the least width of
        // 1.5.
        const QRectF band(scale.X(*row.min), mid - 7, std::max(1.5, scale.X(*row.max) - scale.X(*row.min)),
                          14);
        painter.fillRect(band, QColor(190, 225, 190));
        painter.setPen(QPen(QColor(60, 120, 60), 1.5));
        painter.drawLine(QPointF(band.left(), mid - 9), QPointF(band.left(), mid + 9));
        painter.drawLine(QPointF(band.right(), mid - 9), QPointF(band.right(), mid + 9));
    }
    if (row.target) {
        painter.setPen(QPen(QColor(120, 0, 120), 2, Qt::DashLine));
        painter.drawLine(QPointF(scale.X(*row.target), mid - 10), QPointF(scale.X(*row.target), mid + 10));
    }
    if (row.value) {
        const bool binding = row.bindingMin || row.bindingMax;
        // Binding wins over outside, so a value a rounding error beyond the limit it sits on shows
        // orange and not red. Red also needs both limits to be present.
        const bool outside =
            row.min && row.max && !binding && (*row.value < *row.min || *row.value > *row.max);
        const QColor colour = binding         ? QColor(230, 120, 0)
                              : outside       ? QColor(200, 0, 0)
                              : row.optimized ? QColor(120, 0, 120)
                                              : QColor(20, 60, 170);
        QPainterPath diamond;
        const QPointF at(scale.X(*row.value), mid);
        diamond.moveTo(at + QPointF(0, -7));
        diamond.lineTo(at + QPointF(7, 0));
        diamond.lineTo(at + QPointF(0, 7));
        diamond.lineTo(at + QPointF(-7, 0));
        diamond.closeSubpath();
        painter.setPen(QPen(Qt::black, 1));
        painter.setBrush(colour);
        painter.drawPath(diamond);
        // The painter is shared by everything drawn after this, so the diamond's fill must not
        // carry over to later shapes.
        painter.setBrush(Qt::NoBrush);
    }
}

// One constraint: its label, its marks and its figures as text.
void DrawRow(QPainter& painter, const QRect& target, const RowBar& bar, const ChartRow& row, int y) {
    painter.setPen(Qt::black);
    painter.drawText(QRectF(target.left() + 16, y, kLabelWidth - 20, kRowHeight),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     QString::fromStdString(row.label) + (row.optimized ? QStringLiteral(" *") : QString()));
    DrawRowMarks(painter, row, bar, y + kRowHeight / 2.0);
    // DrawRowMarks leaves its last pen colour in the painter, so black is set again for the
    // figures.
    painter.setPen(Qt::black);
    painter.drawText(QRectF(bar.left + bar.width + 12, y, kTextWidth, kRowHeight),
                     Qt::AlignLeft | Qt::AlignVCenter, RowText(row));
}

// A blend's heading and rows; returns where the next section starts.
int DrawSection(QPainter& painter, const QRect& target, const RowBar& bar, const ChartSection& section,
                int y) {
    QFont bold = painter.font();
    bold.setBold(true);
    // The bold font lasts for the heading only; the rows below must get the painter's own font
    // back.
    painter.save();
    painter.setFont(bold);
    painter.setPen(Qt::black);
    painter.drawText(QRectF(target.left() + 8, y, target.width() - 16, kHeadingHeight),
                     Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(section.heading));
    painter.restore();
    y += kHeadingHeight;
    if (section.rows.empty()) {
        painter.setPen(Qt::darkGray);
        painter.drawText(QRectF(bar.left, y, bar.width, kRowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("No constraints"));
        return y + kRowHeight;
    }
    for (const ChartRow& row : section.rows) {
        DrawRow(painter, target, bar, row, y);
        y += kRowHeight;
    }
    return y;
}

// What the marks mean, under the rows.
void DrawKey(QPainter& painter, const QRect& target, int y, const QFontMetrics& metrics) {
    painter.setPen(Qt::darkGray);
    painter.drawText(QRectF(target.left() + 8, y + 4, target.width() - 16, metrics.height() + 4),
                     Qt::AlignLeft,
                     QStringLiteral("Band: limits.  Diamond: blend value (orange on a binding limit).  "
                                    "* optimized element, dashed: target."));
}

} // namespace

BlendChartView::BlendChartView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("blendChart"));
    setMinimumSize(560, 200);
}

void BlendChartView::SetChart(BlendChart chart) {
    chart_ = std::move(chart);
    // A new chart may have another number of rows and so another sizeHint, which a surrounding
    // layout learns of only through this call; update() alone would repaint at the old size.
    updateGeometry();
    update();
}

QSize BlendChartView::sizeHint() const {
    return {760, std::max(200, ContentHeight(chart_) + 20)};
}

void BlendChartView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    Render(painter, rect());
}

void BlendChartView::Render(QPainter& painter, const QRect& target, const QString& title) const {
    // The font, pen, brush and render hint changed on the way down belong to the caller's painter
    // and are put back at the end.
    painter.save();
    painter.fillRect(target, Qt::white);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QFontMetrics metrics(painter.font());
    int y = DrawTitle(painter, target, title, target.top() + 8);
    // A target 760 wide leaves 760 - 110 - 250 - 20 = 380 for the bar. Below a width of 460 the
    // bar stays at 80, and the figures to its right run past the target's edge.
    const RowBar bar{static_cast<double>(target.left() + kLabelWidth),
                     std::max(80.0, target.width() - kLabelWidth - kTextWidth - 20.0)};
    for (const ChartSection& section : chart_.sections)
        y = DrawSection(painter, target, bar, section, y);
    DrawKey(painter, target, y, metrics);
    painter.restore();
}

} // namespace kalvera
