#include "optimize/BlendChartView.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace kalvera {

namespace {

constexpr int kRowHeight = 30, kHeadingHeight = 26, kTitleHeight = 30, kLabelWidth = 110, kTextWidth = 250;

QString Number(double value) {
    return QString::number(value, 'f', 2);
}

QString RowText(const ChartRow& row) {
    QString text = row.value ? Number(*row.value) : QStringLiteral("missing");
    if (row.target)
        text += QStringLiteral("   target ") + Number(*row.target);
    if (row.min && row.max)
        text += QStringLiteral("   limits ") + Number(*row.min) + QStringLiteral(" - ") + Number(*row.max);
    if (row.bindingMin || row.bindingMax)
        text += QStringLiteral("   binding");
    return text;
}

int ContentHeight(const BlendChart& chart) {
    int height = 0;
    for (const ChartSection& section : chart.sections)
        height += kHeadingHeight + std::max<int>(1, static_cast<int>(section.rows.size())) * kRowHeight;
    return height;
}

} // namespace

BlendChartView::BlendChartView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("blendChart"));
    setMinimumSize(560, 200);
}

void BlendChartView::SetChart(BlendChart chart) {
    chart_ = std::move(chart);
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
    painter.save();
    painter.fillRect(target, Qt::white);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QFontMetrics metrics(painter.font());
    int y = target.top() + 8;
    if (!title.isEmpty()) {
        QFont bold = painter.font();
        bold.setBold(true);
        painter.save();
        painter.setFont(bold);
        painter.drawText(QRect(target.left(), y, target.width(), kTitleHeight), Qt::AlignCenter, title);
        painter.restore();
        y += kTitleHeight;
    }
    const double barLeft = target.left() + kLabelWidth;
    const double barWidth = std::max(80.0, target.width() - kLabelWidth - kTextWidth - 20.0);

    for (const ChartSection& section : chart_.sections) {
        QFont bold = painter.font();
        bold.setBold(true);
        painter.save();
        painter.setFont(bold);
        painter.setPen(Qt::black);
        painter.drawText(QRectF(target.left() + 8, y, target.width() - 16, kHeadingHeight),
                         Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(section.heading));
        painter.restore();
        y += kHeadingHeight;
        if (section.rows.empty()) {
            painter.setPen(Qt::darkGray);
            painter.drawText(QRectF(barLeft, y, barWidth, kRowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                             QStringLiteral("No constraints"));
            y += kRowHeight;
            continue;
        }
        for (const ChartRow& row : section.rows) {
            const double mid = y + kRowHeight / 2.0;
            painter.setPen(Qt::black);
            painter.drawText(
                QRectF(target.left() + 16, y, kLabelWidth - 20, kRowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                QString::fromStdString(row.label) + (row.optimized ? QStringLiteral(" *") : QString()));
            // Each row has its own scale: the elements' ranges differ by orders of magnitude.
            std::vector<double> points;
            for (const std::optional<double>& v : {row.value, row.min, row.max, row.target})
                if (v)
                    points.push_back(*v);
            double low = points.empty() ? 0.0 : *std::min_element(points.begin(), points.end());
            double high = points.empty() ? 1.0 : *std::max_element(points.begin(), points.end());
            const double pad = std::max((high - low) * 0.15, std::max(1e-3, std::abs(high) * 0.02));
            low -= pad;
            high += pad;
            auto x = [&](double v) { return barLeft + (v - low) / (high - low) * barWidth; };

            painter.setPen(QPen(QColor(200, 200, 200), 1));
            painter.drawLine(QPointF(barLeft, mid), QPointF(barLeft + barWidth, mid));
            if (row.min && row.max) {
                const QRectF band(x(*row.min), mid - 7, std::max(1.5, x(*row.max) - x(*row.min)), 14);
                painter.fillRect(band, QColor(190, 225, 190));
                painter.setPen(QPen(QColor(60, 120, 60), 1.5));
                painter.drawLine(QPointF(band.left(), mid - 9), QPointF(band.left(), mid + 9));
                painter.drawLine(QPointF(band.right(), mid - 9), QPointF(band.right(), mid + 9));
            }
            if (row.target) {
                painter.setPen(QPen(QColor(120, 0, 120), 2, Qt::DashLine));
                painter.drawLine(QPointF(x(*row.target), mid - 10), QPointF(x(*row.target), mid + 10));
            }
            if (row.value) {
                const bool binding = row.bindingMin || row.bindingMax;
                const bool outside =
                    row.min && row.max && !binding && (*row.value < *row.min || *row.value > *row.max);
                const QColor colour = binding         ? QColor(230, 120, 0)
                                      : outside       ? QColor(200, 0, 0)
                                      : row.optimized ? QColor(120, 0, 120)
                                                      : QColor(20, 60, 170);
                QPainterPath diamond;
                const QPointF at(x(*row.value), mid);
                diamond.moveTo(at + QPointF(0, -7));
                diamond.lineTo(at + QPointF(7, 0));
                diamond.lineTo(at + QPointF(0, 7));
                diamond.lineTo(at + QPointF(-7, 0));
                diamond.closeSubpath();
                painter.setPen(QPen(Qt::black, 1));
                painter.setBrush(colour);
                painter.drawPath(diamond);
                painter.setBrush(Qt::NoBrush);
            }
            painter.setPen(Qt::black);
            painter.drawText(QRectF(barLeft + barWidth + 12, y, kTextWidth, kRowHeight),
                             Qt::AlignLeft | Qt::AlignVCenter, RowText(row));
            y += kRowHeight;
        }
    }
    painter.setPen(Qt::darkGray);
    painter.drawText(QRectF(target.left() + 8, y + 4, target.width() - 16, metrics.height() + 4),
                     Qt::AlignLeft,
                     QStringLiteral("Band: limits.  Diamond: blend value (orange on a binding limit).  "
                                    "* optimized element, dashed: target."));
    painter.restore();
}

} // namespace kalvera
