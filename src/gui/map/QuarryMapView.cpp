/*
 * Draws blasts as coloured marks on a scaled mine grid and turns mouse, wheel and key input into
 * picks, pans, zooms and a coordinate box. The setters store their input, and Refilter derives
 * from it the shown indices, the colour scale and the largest quantity that the drawing steps
 * read. Both drawing and hit testing get their geometry from TransformFor, which combines centre_
 * and scale_ with a fit of the shown extent, so a mark is found where it was painted. Picks live
 * in selected_, one entry per element of blasts_, and shown_ holds indices into the same vector,
 * so the three must change together. Picks made by the user go out through EmitPicked, while those
 * set by callers do not raise picked.
 */
#include "map/QuarryMapView.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>

namespace kalvera {

namespace {

// Pixels of the target kept free around the plot for tick labels, axis names and the legend; the
// title height is added only when there is a title. At the minimum widget size of 420 x 320 the
// plot is 420 - 70 - 120 = 230 wide and 320 - 14 - 40 = 266 high.
constexpr int kLeftMargin = 70, kBottomMargin = 40, kRightMargin = 120, kTopMargin = 14, kTitleHeight = 28;
// Radii in pixels handed to MarkRadius as its limits. DrawMarks widens its culling area and
// BlastAt its search by kMaxMark, so a mark larger than this could be dropped at the edge or
// missed by a click.
constexpr double kMinMark = 2.5, kMaxMark = 9.0;
constexpr int kColourSteps = 48;
// Limits of scale_, which is a factor on the fitted view and not pixels per unit: 1.0 shows the
// whole extent, 2.0 half of its width.
constexpr double kMinZoom = 0.05, kMaxZoom = 2000.0;

QColor ToQColor(const Rgb& c) {
    return QColor(c.r, c.g, c.b);
}

// Sprite kinds: the colour steps, hollow, the picked ring, then the colour steps faded.
constexpr int kHollowSprite = kColourSteps, kRingSprite = kColourSteps + 1, kFadedSprite = kColourSteps + 2;
// Marks not picked while others are, faded so that the picked ones stand out in their own colours.
constexpr int kFadedAlpha = 70;

QPen HollowPen() {
    return QPen(QColor(140, 140, 140), 1.5);
}

// Thin and close to the mark: a map full of picked blasts must still show its grades.
QPen RingPen() {
    return QPen(QColor(0, 0, 0, 170), 1.2);
}

// Samples the ramp in the middle of the step, so the 48 steps run from 0.5 / 48, about 0.01, to
// 47.5 / 48, about 0.99, and neither end of the ramp is hit exactly.
QColor StepColour(int step, bool faded) {
    QColor colour = ToQColor(RampColour((step + 0.5) / kColourSteps));
    if (faded)
        colour.setAlpha(kFadedAlpha);
    return colour;
}

// Tells pixel devices from those that record vectors, such as PDF, where pasted sprites would lose
// their sharpness when enlarged. A painter without a device counts as not raster and gets real
// ellipses.
bool IsRaster(const QPainter& painter) {
    const int type = painter.device() ? painter.device()->devType() : 0;
    return type == QInternal::Image || type == QInternal::Widget || type == QInternal::Pixmap;
}

QString Number(double value, int decimals) {
    return QString::number(value, 'f', decimals);
}

// Enough decimals to tell neighbouring ticks apart.
int TickDecimals(const std::vector<double>& ticks) {
    // With fewer than two ticks there is no step to measure, so whole numbers are used.
    if (ticks.size() < 2)
        return 0;
    const double step = ticks[1] - ticks[0];
    // The negative logarithm gives the place of the first significant digit of the step: 0.5 gives
    // 0.30, rounded up to 1 decimal, and 0.02 gives 1.70, rounded up to 2. Six decimals is the cap
    // for very small steps.
    return step >= 1.0 ? 0 : std::min(6, static_cast<int>(std::ceil(-std::log10(step))));
}

// Passes the label's length along, so the conversion does not depend on a terminating zero.
QString ElementText(int element) {
    return QString::fromUtf8(ElementLabel(element).data(), static_cast<int>(ElementLabel(element).size()));
}

// One mark of a kind (a colour step, hollow or the picked ring) at a size, drawn smooth once and kept.
const QImage& Sprite(int kind, int halfPixels) {
    // Shared by all views and kept for the life of the program. It stays small because there are
    // 98 kinds and only a few whole-pixel sizes. There is no lock, so drawing on raster devices
    // has to stay on one thread.
    static std::unordered_map<int, QImage> sprites;
    // `halfPixels` counts half pixels of radius, which equals the diameter in whole pixels. The
    // factor 1000 keeps the keys of two kinds apart as long as the diameter stays below 1000; the
    // largest ring is about 2 * 9 + 3 = 21.
    const int key = kind * 1000 + halfPixels;
    auto it = sprites.find(key);
    if (it != sprites.end())
        return it->second;
    const double r = halfPixels / 2.0;
    // The 4 extra pixels leave 2 on each side for the outer half of the pen and the smoothed edge.
    // A diameter of 18 gives a side of 22 with the ellipse from 2 to 20.
    const int side = static_cast<int>(std::ceil(2 * r)) + 4;
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QRectF mark(side / 2.0 - r, side / 2.0 - r, 2 * r, 2 * r);
    if (kind < kColourSteps || kind >= kFadedSprite) {
        p.setPen(Qt::NoPen);
        p.setBrush(kind < kColourSteps ? StepColour(kind, false) : StepColour(kind - kFadedSprite, true));
    } else {
        p.setPen(kind == kHollowSprite ? HollowPen() : RingPen());
        p.setBrush(Qt::NoBrush);
    }
    p.drawEllipse(mark);
    p.end();
    // The reference handed out stays valid when later sprites are added, since an unordered_map
    // does not move its elements on a rehash.
    return sprites.emplace(key, std::move(image)).first->second;
}

// Rounds both the diameter and the position to whole pixels. The size has to be rounded for the
// cache to find repeats, and a whole-pixel position lets the image be copied without resampling,
// which would blur it.
void DrawSprite(QPainter& painter, const QRectF& mark, int kind) {
    const QImage& sprite = Sprite(kind, static_cast<int>(std::lround(mark.width())));
    const QPointF centre = mark.center();
    painter.drawImage(QPoint(static_cast<int>(std::lround(centre.x() - sprite.width() / 2.0)),
                             static_cast<int>(std::lround(centre.y() - sprite.height() / 2.0))),
                      sprite);
}

} // namespace

QuarryMapView::QuarryMapView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("quarryMapView"));
    setMinimumSize(420, 320);
    setMouseTracking(false);
    setAutoFillBackground(false);
    // Qt then skips erasing the widget before a paint, which holds only as long as Render fills
    // the whole target itself, as its first fillRect does.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Lets a click or the Tab key give the view the focus, without which keyPressEvent would not
    // be called.
    setFocusPolicy(Qt::StrongFocus);
}

void QuarryMapView::SetBlasts(std::vector<MapBlast> blasts) {
    // Picks are stored by index, and the indices lose their meaning once blasts_ is replaced, so
    // they are carried across as names. Names no longer present are dropped.
    const std::vector<std::string> kept = SelectedNames();
    blasts_ = std::move(blasts);
    selected_.assign(blasts_.size(), 0);
    // Only the first set of blasts is fitted automatically; later ones leave the user's centre and
    // zoom alone. Fit has to follow Refilter because it measures the extent of shown_.
    const bool first = !fitted_;
    SetSelectedNames(kept);
    Refilter();
    if (first)
        Fit();
}

void QuarryMapView::SetListNames(std::optional<std::vector<std::string>> names) {
    listNames_ = std::move(names);
    Refilter();
}

void QuarryMapView::SetElevation(std::optional<double> elevation) {
    elevation_ = elevation;
    Refilter();
}

void QuarryMapView::SetElement(int element) {
    // Keeps the index within blast.values, which DrawMarks and the tooltip read without a check of
    // their own. The element does not affect which blasts are shown or how large they are, so only
    // the colour scale is computed again.
    element_ = std::clamp(element, 0, kElementCount - 1);
    colourScale_ = ScaleOf(blasts_, shown_, element_);
    update();
}

// Recomputes all that depends on the blasts and filters. shown_ comes first because the colour
// scale and the largest quantity are taken over the shown blasts only, so colours and sizes adapt
// to the filter. The picks are left alone: a blast hidden by a filter stays picked and reappears
// as such.
void QuarryMapView::Refilter() {
    // No list goes in as a null pointer, whereas a list that is set but empty goes in as an empty
    // list; the two are different requests.
    shown_ = ShownBlasts(blasts_, elevation_, listNames_ ? &*listNames_ : nullptr);
    colourScale_ = ScaleOf(blasts_, shown_, element_);
    largest_ = LargestQuantity(blasts_, shown_);
    update();
    emit contentChanged();
}

void QuarryMapView::SetSelectedNames(const std::vector<std::string>& names) {
    std::unordered_map<std::string, size_t> index;
    index.reserve(blasts_.size());
    for (size_t i = 0; i < blasts_.size(); ++i)
        index.emplace(blasts_[i].name, i);
    selected_.assign(blasts_.size(), 0);
    for (const std::string& name : names)
        if (auto it = index.find(name); it != index.end())
            selected_[it->second] = 1;
    update();
    emit contentChanged();
}

// Returns names in the order of blasts_, not in the order they were picked, and includes picked
// blasts that a filter hides.
std::vector<std::string> QuarryMapView::SelectedNames() const {
    std::vector<std::string> names;
    for (size_t i = 0; i < blasts_.size(); ++i)
        if (selected_[i])
            names.push_back(blasts_[i].name);
    return names;
}

size_t QuarryMapView::PickedCount() const {
    return static_cast<size_t>(std::count(selected_.begin(), selected_.end(), char{1}));
}

// Walks shown_ rather than selected_, so picks hidden by the elevation or the list are left out;
// the difference from PickedCount is the number of hidden picks.
size_t QuarryMapView::PickedShownCount() const {
    return static_cast<size_t>(
        std::count_if(shown_.begin(), shown_.end(), [this](size_t i) { return selected_[i] != 0; }));
}

void QuarryMapView::SetTaken(std::map<std::string, double> tonnes) {
    taken_ = std::move(tonnes);
    update();
    emit contentChanged();
}

void QuarryMapView::SetBox(std::optional<MapRect> box) {
    box_ = box;
    update();
}

// Moves the centre to the middle of the shown extent and resets the zoom factor; the pixel scale
// itself follows in TransformFor. With nothing to measure the centre is the grid's origin.
void QuarryMapView::Fit() {
    const std::optional<MapRect> extent = ExtentOf(blasts_, shown_);
    centre_ =
        extent ? QPointF((extent->eastMin + extent->eastMax) / 2, (extent->northMin + extent->northMax) / 2)
               : QPointF();
    scale_ = 1.0;
    fitted_ = true;
    update();
}

MapTransform QuarryMapView::TransformFor(const QRect& target, bool titled) const {
    QRect plot =
        target.adjusted(kLeftMargin, kTopMargin + (titled ? kTitleHeight : 0), -kRightMargin, -kBottomMargin);
    // In a very small target the margins can use up more than there is, giving a negative size. At
    // least 10 pixels each way keep the scale positive, which ToMine needs for its division.
    if (plot.width() < 10 || plot.height() < 10)
        plot.setSize(QSize(std::max(10, plot.width()), std::max(10, plot.height())));
    // The zoom is kept relative to a fit of the extent, so that a resized window or an export at another
    // size shows the same part of the quarry.
    const std::optional<MapRect> extent = ExtentOf(blasts_, shown_);
    double width = extent ? extent->eastMax - extent->eastMin : 0.0;
    double height = extent ? extent->northMax - extent->northMin : 0.0;
    // The floor of 20 units keeps a single blast, or blasts in one straight line, from giving a
    // zero extent and an endless scale. The 8 % on top leaves room at the edges for the outermost
    // marks.
    width = std::max(width, 20.0) * 1.08;
    height = std::max(height, 20.0) * 1.08;
    // The tighter direction decides, so both axes share one scale. An extent of 500 x 300 becomes
    // 540 x 324; in a plot of 1080 x 486 that gives min(2.0, 1.5) = 1.5 pixels per unit, and a
    // scale_ of 2 makes it 3.
    const double fit = std::min(plot.width() / width, plot.height() / height);
    return MapTransform(plot, centre_, fit * scale_);
}

QRect QuarryMapView::PlotRect() const {
    return TransformFor(rect(), false).PlotPixels();
}

QPointF QuarryMapView::ToScreen(double east, double north) const {
    return TransformFor(rect(), false).ToScreen(east, north);
}

QPointF QuarryMapView::ToMine(QPointF screen) const {
    return TransformFor(rect(), false).ToMine(screen);
}

double QuarryMapView::MarkRadiusOf(const MapBlast& blast) const {
    return MarkRadius(blast.quantity, largest_, kMinMark, kMaxMark);
}

namespace {

void DrawTitle(QPainter& painter, const QRect& target, const QString& title) {
    if (title.isEmpty())
        return;
    // The painter's own font comes back whole: on paper it is sized in pixels of the page's layout,
    // and a font rebuilt from its point size would be sized for the device's resolution instead.
    painter.save();
    QFont bold = painter.font();
    bold.setBold(true);
    painter.setFont(bold);
    painter.setPen(Qt::black);
    painter.drawText(QRect(target.left(), target.top() + 4, target.width(), kTitleHeight), Qt::AlignCenter,
                     title);
    painter.restore();
}

// Grid and axes in mine-grid units.
void DrawAxes(QPainter& painter, const QRect& target, const MapTransform& map, const QFontMetrics& metrics) {
    const QRectF plot = map.Plot();
    const MapRect visible = map.Visible();
    // Asks for about one tick per 90 pixels across and one per 60 upwards, because the East labels
    // are wide and the North labels only need their height. A plot 900 pixels wide asks for 10; a
    // tiny one still asks for 2.
    const std::vector<double> eastTicks =
        AxisTicks(visible.eastMin, visible.eastMax, std::max(2, map.PlotPixels().width() / 90));
    const std::vector<double> northTicks =
        AxisTicks(visible.northMin, visible.northMax, std::max(2, map.PlotPixels().height() / 60));
    // The grid goes first so that the frame, and later the marks, lie over it. With North up and
    // no rotation a grid line's x depends on East alone and its y on North alone, so the other
    // coordinate can be 0.
    painter.setPen(QPen(QColor(230, 230, 230), 1));
    for (double e : eastTicks)
        painter.drawLine(QPointF(map.ToScreen(e, 0).x(), plot.top()),
                         QPointF(map.ToScreen(e, 0).x(), plot.bottom()));
    for (double n : northTicks)
        painter.drawLine(QPointF(plot.left(), map.ToScreen(0, n).y()),
                         QPointF(plot.right(), map.ToScreen(0, n).y()));
    painter.setPen(QPen(Qt::black, 1));
    painter.drawRect(plot);
    const int eastDecimals = TickDecimals(eastTicks), northDecimals = TickDecimals(northTicks);
    for (double e : eastTicks) {
        const double x = map.ToScreen(e, 0).x();
        painter.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + 4));
        painter.drawText(QRectF(x - 50, plot.bottom() + 5, 100, metrics.height()),
                         Qt::AlignHCenter | Qt::AlignTop, Number(e, eastDecimals));
    }
    for (double n : northTicks) {
        const double y = map.ToScreen(0, n).y();
        painter.drawLine(QPointF(plot.left() - 4, y), QPointF(plot.left(), y));
        painter.drawText(QRectF(target.left(), y - metrics.height() / 2.0, kLeftMargin - 7, metrics.height()),
                         Qt::AlignRight | Qt::AlignVCenter, Number(n, northDecimals));
    }
    painter.drawText(
        QRectF(plot.left(), plot.bottom() + 5 + metrics.height(), plot.width(), metrics.height()),
        Qt::AlignHCenter, QStringLiteral("East"));
    painter.save();
    // Moves the origin to the middle of the left edge before turning, so the text box can be
    // centred on zero and the word reads from bottom to top.
    painter.translate(target.left() + metrics.height() / 2.0 + 1, plot.center().y());
    painter.rotate(-90);
    painter.drawText(QRectF(-60, -metrics.height() / 2.0, 120, metrics.height()), Qt::AlignCenter,
                     QStringLiteral("North"));
    painter.restore();
}

// North up, in the plot's top right corner.
void DrawNorthArrow(QPainter& painter, const QRectF& plot, const QFontMetrics& metrics) {
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QPointF tip(plot.right() - 18, plot.top() + 8);
    QPainterPath arrow;
    // The third point lies 5 pixels above the two lower corners, which cuts the notch into the
    // arrow's base.
    arrow.moveTo(tip);
    arrow.lineTo(tip + QPointF(7, 20));
    arrow.lineTo(tip + QPointF(0, 15));
    arrow.lineTo(tip + QPointF(-7, 20));
    arrow.closeSubpath();
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::black);
    painter.drawPath(arrow);
    painter.drawText(QRectF(tip.x() - 10, tip.y() + 21, 20, metrics.height()), Qt::AlignCenter,
                     QStringLiteral("N"));
}

} // namespace

// Runs the same steps for the screen, images and paper, with all geometry taken from the target
// and not from the widget. The outer save and restore hand the painter back as it came; the inner
// pair ends the clip, since the legend lies outside the plot.
void QuarryMapView::Render(QPainter& painter, const QRect& target, const QString& title) const {
    const MapTransform map = TransformFor(target, !title.isEmpty());
    painter.save();
    painter.fillRect(target, Qt::white);
    // Taken before the title changes the font: every step lays its text out in the painter's own font.
    const QFontMetrics metrics(painter.font());
    DrawTitle(painter, target, title);
    DrawAxes(painter, target, map, metrics);

    // The steps inside the plot share one clip and pass the painter's pen, brush and font on in order.
    painter.save();
    painter.setClipRect(map.Plot());
    DrawMarks(painter, map);
    DrawTaken(painter, map, metrics);
    DrawBox(painter, map);
    DrawNorthArrow(painter, map.Plot(), metrics);
    painter.restore();

    DrawLegend(painter, map.Plot(), metrics);
    painter.restore();
}

// The marks, one brush per colour step so that many marks draw quickly. While some shown blasts are
// picked and others not, those not picked are faded.
void QuarryMapView::DrawMarks(QPainter& painter, const MapTransform& map) const {
    painter.setRenderHint(QPainter::Antialiasing, true);
    size_t pickedShown = 0;
    for (size_t i : shown_)
        pickedShown += selected_[i] ? 1 : 0;
    // Fading needs a contrast: with no shown blast picked, or all of them, every mark keeps its
    // full colour. Picks hidden by a filter do not count, or the whole map would look faded for no
    // visible reason.
    const bool fadeUnpicked = pickedShown > 0 && pickedShown < shown_.size();
    std::array<std::vector<QRectF>, kColourSteps> filled, faded;
    std::vector<QRectF> hollow, rings;
    // A mark centred just outside the plot can still reach into it, so culling allows the largest
    // radius plus 2 pixels; the clip set by Render trims what sticks out.
    const QRectF visible = map.Plot().adjusted(-kMaxMark - 2, -kMaxMark - 2, kMaxMark + 2, kMaxMark + 2);
    for (size_t i : shown_) {
        const MapBlast& blast = blasts_[i];
        const QPointF at = map.ToScreen(blast.east, blast.north);
        if (!visible.contains(at))
            continue;
        const double r = MarkRadiusOf(blast);
        const QRectF mark(at.x() - r, at.y() - r, 2 * r, 2 * r);
        const std::optional<double> position =
            colourScale_.Position(blast.values[static_cast<size_t>(element_)]);
        if (position) {
            // A position of 0.5 gives step 24. The maximum itself, 1.0, would give 48, one past
            // the last step, and is held at 47.
            const auto step =
                static_cast<size_t>(std::min(kColourSteps - 1, static_cast<int>(*position * kColourSteps)));
            (fadeUnpicked && !selected_[i] ? faded : filled)[step].push_back(mark);
        } else {
            hollow.push_back(mark);
        }
        // The ring is a separate mark 1.5 pixels outside the blast's own, so it also goes around
        // hollow ones and does not cover the colour.
        if (selected_[i])
            rings.push_back(mark.adjusted(-1.5, -1.5, 1.5, 1.5));
    }
    if (IsRaster(painter)) {
        // On pixels each mark is a small picture drawn once per colour and size: far quicker than
        // filling every ellipse when there are many.
        painter.setRenderHint(QPainter::Antialiasing, false);
        for (int s = 0; s < kColourSteps; ++s)
            for (const QRectF& mark : faded[static_cast<size_t>(s)])
                DrawSprite(painter, mark, kFadedSprite + s);
        for (int s = 0; s < kColourSteps; ++s)
            for (const QRectF& mark : filled[static_cast<size_t>(s)])
                DrawSprite(painter, mark, s);
        for (const QRectF& mark : hollow)
            DrawSprite(painter, mark, kHollowSprite);
        for (const QRectF& ring : rings)
            DrawSprite(painter, ring, kRingSprite);
    } else {
        painter.setPen(Qt::NoPen);
        // Same stacking order as on pixels: faded, full colour, hollow, rings.
        for (const bool fade : {true, false})
            for (int s = 0; s < kColourSteps; ++s) {
                const std::vector<QRectF>& marks = (fade ? faded : filled)[static_cast<size_t>(s)];
                if (marks.empty())
                    continue;
                painter.setBrush(StepColour(s, fade));
                for (const QRectF& mark : marks)
                    painter.drawEllipse(mark);
            }
        painter.setBrush(Qt::NoBrush);
        painter.setPen(HollowPen());
        for (const QRectF& mark : hollow)
            painter.drawEllipse(mark);
        painter.setPen(RingPen());
        for (const QRectF& ring : rings)
            painter.drawEllipse(ring);
    }
}

// What the last optimization takes, beside its blasts.
void QuarryMapView::DrawTaken(QPainter& painter, const MapTransform& map, const QFontMetrics& metrics) const {
    if (taken_.empty())
        return;
    painter.setRenderHint(QPainter::Antialiasing, true);
    QFont bold = painter.font();
    bold.setBold(true);
    // The bold font stays on until Render restores the painter, so the N of the north arrow is
    // bold too whenever there is something taken.
    painter.setFont(bold);
    // Goes through the shown blasts and looks up each name, so an entry for a hidden or unknown
    // blast draws nothing.
    for (size_t i : shown_) {
        const auto it = taken_.find(blasts_[i].name);
        if (it == taken_.end())
            continue;
        const QPointF at = map.ToScreen(blasts_[i].east, blasts_[i].north);
        const double r = MarkRadiusOf(blasts_[i]);
        painter.setPen(QPen(QColor(120, 0, 120), 2.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(at.x() - r - 3, at.y() - r - 3, 2 * r + 6, 2 * r + 6));
        const QString text = QString::number(std::lround(it->second)) + QStringLiteral(" t");
        const QRectF label(at.x() + r + 4, at.y() - metrics.height() / 2.0,
                           metrics.horizontalAdvance(text) + 8, metrics.height());
        // A nearly opaque white ground keeps the figure readable over grid lines and neighbouring
        // marks.
        painter.fillRect(label, QColor(255, 255, 255, 210));
        painter.setPen(QColor(120, 0, 120));
        painter.drawText(label, Qt::AlignLeft | Qt::AlignVCenter, text);
    }
}

void QuarryMapView::DrawBox(QPainter& painter, const MapTransform& map) const {
    if (!box_)
        return;
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(QColor(180, 0, 0), 1.5, Qt::DashLine));
    painter.setBrush(Qt::NoBrush);
    // Screen y grows downwards, so the top left corner comes from the smallest East with the
    // largest North.
    painter.drawRect(
        QRectF(map.ToScreen(box_->eastMin, box_->northMax), map.ToScreen(box_->eastMax, box_->northMin)));
}

// The legend right of the plot: the element, its scale from minimum to maximum and the missing mark.
void QuarryMapView::DrawLegend(QPainter& painter, const QRectF& plot, const QFontMetrics& metrics) const {
    const QRectF legend(plot.right() + 14, plot.top(), kRightMargin - 20, plot.height());
    painter.setPen(Qt::black);
    painter.drawText(QRectF(legend.left(), legend.top(), legend.width(), metrics.height()), Qt::AlignLeft,
                     ElementText(element_));
    const double barTop = legend.top() + metrics.height() + 6;
    // Leaves three text lines and 40 pixels of the plot's height for the heading and the missing
    // mark, within 40 to 240 pixels. With a plot of 266 and text 16 high the bar is 266 - 48 - 40
    // = 178.
    const double barHeight = std::max(40.0, std::min(240.0, plot.height() - 3 * metrics.height() - 40));
    const QRectF bar(legend.left(), barTop, 16, barHeight);
    if (colourScale_.any) {
        // Runs from bottom to top so that the maximum is at the top, next to its label. Nine stops
        // let the linear blend between them follow a ramp that is not itself linear.
        QLinearGradient gradient(bar.bottomLeft(), bar.topLeft());
        for (int s = 0; s <= 8; ++s)
            gradient.setColorAt(s / 8.0, ToQColor(RampColour(s / 8.0)));
        painter.fillRect(bar, gradient);
        painter.setPen(Qt::black);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(bar);
        const double span = colourScale_.max - colourScale_.min;
        // A narrow scale needs finer labels: a span of 12 shows one decimal, a span of 3 shows
        // two.
        const int decimals = span >= 100 ? 0 : span >= 10 ? 1 : 2;
        const QRectF labels(bar.right() + 5, 0, legend.width() - 22, metrics.height());
        painter.drawText(labels.translated(0, bar.top() - metrics.height() / 2.0),
                         Qt::AlignLeft | Qt::AlignVCenter, Number(colourScale_.max, decimals));
        // With a single value throughout, the middle label would only repeat the other two.
        if (span > 0)
            painter.drawText(labels.translated(0, bar.center().y() - metrics.height() / 2.0),
                             Qt::AlignLeft | Qt::AlignVCenter,
                             Number((colourScale_.max + colourScale_.min) / 2, decimals));
        painter.drawText(labels.translated(0, bar.bottom() - metrics.height() / 2.0),
                         Qt::AlignLeft | Qt::AlignVCenter, Number(colourScale_.min, decimals));
    } else {
        painter.drawText(QRectF(legend.left(), barTop, legend.width(), metrics.height()), Qt::AlignLeft,
                         QStringLiteral("not measured"));
    }
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Placed from the bar's rectangle even when no bar was drawn, so the entry does not jump when
    // the element changes.
    const double missingY = bar.bottom() + metrics.height() + 6;
    painter.setPen(QPen(QColor(140, 140, 140), 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QPointF(legend.left() + 8, missingY), 5, 5);
    painter.setPen(Qt::black);
    painter.drawText(
        QRectF(legend.left() + 20, missingY - metrics.height() / 2.0, legend.width() - 20, metrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("missing"));
}

QImage QuarryMapView::RenderImage(QSize size, const QString& title) const {
    if (size.isEmpty())
        size = this->size();
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    Render(painter, QRect(QPoint(0, 0), size), title);
    return image;
}

void QuarryMapView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    Render(painter, rect());
    // The rubber band lies over the finished map and belongs to the widget only; exports go
    // through Render and do not show it. Normalizing allows a drag in any direction.
    if (drag_ == Drag::Band || drag_ == Drag::Box) {
        painter.setPen(QPen(drag_ == Drag::Box ? QColor(180, 0, 0) : QColor(0, 90, 200), 1, Qt::DashLine));
        painter.setBrush(QColor(0, 90, 200, drag_ == Drag::Box ? 0 : 30));
        painter.drawRect(QRect(pressAt_, lastAt_).normalized());
    }
}

void QuarryMapView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    update();
}

// Notes the grid point under the pointer, changes the zoom, then shifts the centre by however far
// that point moved. At 2 pixels per unit a pointer 100 pixels right of the middle is 50 units
// east; after one step, at 2.5, it would be 40, so the centre moves 10 east. At a zoom limit the
// scale stays and the shift is zero.
void QuarryMapView::ZoomAbout(QPointF screen, double steps) {
    const QPointF before = ToMine(screen);
    scale_ = std::clamp(scale_ * std::pow(1.25, steps), kMinZoom, kMaxZoom);
    centre_ += before - ToMine(screen);
    update();
}

void QuarryMapView::wheelEvent(QWheelEvent* event) {
    // Qt reports 120 for one notch of a common wheel; finer devices send less and so zoom by a
    // fraction of a step.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps == 0.0)
        return;
    ZoomAbout(event->position(), steps);
    event->accept();
}

void QuarryMapView::keyPressEvent(QKeyEvent* event) {
    const QPointF middle = QRectF(PlotRect()).center();
    // A tenth of the plot's shorter side in grid units, so an arrow key moves the picture equally
    // far at every zoom. A side of 230 pixels at 2 pixels per unit gives 11.5 units.
    const double step =
        0.1 * std::min(PlotRect().width(), PlotRect().height()) / TransformFor(rect(), false).Scale();
    switch (event->key()) {
    case Qt::Key_Plus:
    // On many keyboards plus shares its key with the equals sign, so zooming in works without
    // Shift.
    case Qt::Key_Equal:
        ZoomAbout(middle, 1);
        break;
    case Qt::Key_Minus:
        ZoomAbout(middle, -1);
        break;
    case Qt::Key_Left:
        centre_.rx() -= step;
        break;
    case Qt::Key_Right:
        centre_.rx() += step;
        break;
    case Qt::Key_Up:
        centre_.ry() += step;
        break;
    case Qt::Key_Down:
        centre_.ry() -= step;
        break;
    case Qt::Key_Home:
        Fit();
        break;
    default:
        // Other keys go to the base class, which lets a parent widget handle them.
        QWidget::keyPressEvent(event);
        return;
    }
    update();
}

void QuarryMapView::mousePressEvent(QMouseEvent* event) {
    pressAt_ = lastAt_ = event->position().toPoint();
    // The modifiers held at the press decide the gesture and whether it adds, so letting go of
    // Ctrl or Shift during the drag changes nothing.
    pressModifiers_ = event->modifiers();
    if (event->button() == Qt::LeftButton)
        drag_ = boxMode_ ? Drag::Box : (pressModifiers_ & Qt::ShiftModifier) ? Drag::Band : Drag::Pending;
    else if (event->button() == Qt::MiddleButton)
        drag_ = Drag::Pan;
    else
        drag_ = Drag::None;
}

void QuarryMapView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    // Movement of up to 3 pixels still counts as a click, so a slightly unsteady hand picks rather
    // than pans.
    if (drag_ == Drag::Pending && (at - pressAt_).manhattanLength() > 3)
        drag_ = Drag::Pan;
    if (drag_ == Drag::Pan) {
        const double scale = TransformFor(rect(), false).Scale();
        // The centre moves against the drag so that the ground follows the pointer; the y part has
        // its sign turned because North grows upwards. At 3 pixels per unit, a drag of 30 right
        // and 30 down moves the centre 10 west and 10 north.
        centre_ -= QPointF((at.x() - lastAt_.x()) / scale, -(at.y() - lastAt_.y()) / scale);
    }
    lastAt_ = at;
    if (drag_ != Drag::None)
        update();
}

void QuarryMapView::mouseReleaseEvent(QMouseEvent* event) {
    const Drag drag = drag_;
    // Cleared before the signals go out, so a repaint caused by a listener no longer shows the
    // band.
    drag_ = Drag::None;
    lastAt_ = event->position().toPoint();
    const QPointF a = ToMine(pressAt_), b = ToMine(lastAt_);
    const bool toggle = pressModifiers_ & Qt::ControlModifier;
    if (drag == Drag::Pending) {
        const std::optional<size_t> hit = BlastAt(event->position());
        // Without Ctrl the old picks go first, including hidden ones, so a plain click on empty
        // ground clears everything. With Ctrl a click on empty ground changes nothing.
        if (!toggle)
            std::fill(selected_.begin(), selected_.end(), 0);
        if (hit)
            selected_[*hit] = toggle ? !selected_[*hit] : 1;
        EmitPicked();
    } else if (drag == Drag::Band) {
        if (!toggle)
            std::fill(selected_.begin(), selected_.end(), 0);
        // Only shown blasts can be caught. With Ctrl the band adds to the picks and, unlike a
        // click, does not toggle.
        for (size_t i : PickInRect(blasts_, shown_, RectOf(a.x(), a.y(), b.x(), b.y())))
            selected_[i] = 1;
        EmitPicked();
    } else if (drag == Drag::Box) {
        const MapRect box = RectOf(a.x(), a.y(), b.x(), b.y());
        SetBox(box);
        emit boxDrawn(box);
    }
    update();
}

std::optional<size_t> QuarryMapView::BlastAt(QPointF screen) const {
    const MapTransform map = TransformFor(rect(), false);
    const QPointF at = map.ToMine(screen);
    const std::optional<size_t> nearest =
        PickNearest(blasts_, shown_, at.x(), at.y(), (kMaxMark + 3) / map.Scale());
    if (!nearest)
        return std::nullopt;
    // A small mark is hit only near its own edge.
    const QPointF centre = ToScreen(blasts_[*nearest].east, blasts_[*nearest].north);
    if (std::hypot(centre.x() - screen.x(), centre.y() - screen.y()) > MarkRadiusOf(blasts_[*nearest]) + 3)
        return std::nullopt;
    return nearest;
}

// For picks made by the user only. Callers go through SetSelectedNames, which does not emit
// picked, so a listener that answers picked by setting the names again starts no loop.
void QuarryMapView::EmitPicked() {
    update();
    emit contentChanged();
    emit picked(SelectedNames());
}

bool QuarryMapView::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (const std::optional<size_t> hit = BlastAt(help->pos())) {
            const MapBlast& blast = blasts_[*hit];
            const float value = blast.values[static_cast<size_t>(element_)];
            QString text = QString::fromStdString(blast.name) + QStringLiteral("\nQuantity: ") +
                           Number(blast.quantity, 0) + QStringLiteral(" t\n") + ElementText(element_) +
                           QStringLiteral(": ") +
                           (IsMissing(value) ? QStringLiteral("missing") : Number(value, 2));
            if (const auto it = taken_.find(blast.name); it != taken_.end())
                text += QStringLiteral("\nTaken: ") + Number(it->second, 0) + QStringLiteral(" t");
            QToolTip::showText(help->globalPos(), text, this);
        } else {
            QToolTip::hideText();
            // Ignoring the event tells Qt that there is no tooltip here; returning true still ends
            // its handling in this widget.
            event->ignore();
        }
        return true;
    }
    return QWidget::event(event);
}

} // namespace kalvera
