#pragma once

#include "map/MapTransform.h"
#include "map/QuarryMap.h"

#include <QImage>
#include <QPointF>
#include <QWidget>

#include <map>
#include <optional>
#include <string>
#include <vector>

class QFontMetrics;
class QPainter;

namespace kalvera {

// The quarry map itself: the blasts at their East/North positions, North up, coloured by one element
// and sized by quantity, with axes in mine-grid units and a legend. Wheel zooms about the pointer, a drag
// pans, a click picks the blast under it (Ctrl toggles), a Shift-drag picks every blast in the band
// (Ctrl-Shift adds); in box mode a drag draws the coordinate box instead. The keys + and - zoom, the
// arrows pan and Home fits.
class QuarryMapView : public QWidget {
    Q_OBJECT
public:
    explicit QuarryMapView(QWidget* parent = nullptr);

    // New blasts keep the picked ones that are still there.
    void SetBlasts(std::vector<MapBlast> blasts);
    const std::vector<MapBlast>& Blasts() const { return blasts_; }
    // Shows only the named blasts (the list of "Optimize Blasts"); nothing restores all.
    void SetListNames(std::optional<std::vector<std::string>> names);
    void SetElevation(std::optional<double> elevation);
    std::optional<double> Elevation() const { return elevation_; }
    void SetElement(int element);
    int Element() const { return element_; }

    // Sets the picked blasts without telling anyone: the picks others make are shown, not echoed.
    void SetSelectedNames(const std::vector<std::string>& names);
    std::vector<std::string> SelectedNames() const;
    // How many blasts are picked, and how many of them are shown.
    size_t PickedCount() const;
    size_t PickedShownCount() const;
    const std::vector<size_t>& Shown() const { return shown_; }

    // The tonnes an optimization takes, drawn beside their blasts.
    void SetTaken(std::map<std::string, double> tonnes);
    const std::map<std::string, double>& Taken() const { return taken_; }
    // The coordinate box, drawn as a dashed frame.
    void SetBox(std::optional<MapRect> box);
    void SetBoxMode(bool on) { boxMode_ = on; }

    // Zooms to show every shown blast.
    void Fit();
    double Scale() const { return scale_; }

    // The map as shown, at the given size (the widget's own size when empty), with the title above it.
    QImage RenderImage(QSize size = {}, const QString& title = {}) const;
    // Draws the map into the rectangle of any paint device (screen, image, PDF, printer).
    void Render(QPainter& painter, const QRect& target, const QString& title = {}) const;

    QPointF ToScreen(double east, double north) const;
    QPointF ToMine(QPointF screen) const;

signals:
    // The user picked on the map; the names now picked.
    void picked(const std::vector<std::string>& names);
    void boxDrawn(const kalvera::MapRect& box);
    // What is shown or picked changed, by the user or by a caller.
    void contentChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    MapTransform TransformFor(const QRect& target, bool titled) const;
    // The drawing steps of Render that show the view's own state, in the order Render runs them.
    void DrawMarks(QPainter& painter, const MapTransform& map) const;
    void DrawTaken(QPainter& painter, const MapTransform& map, const QFontMetrics& metrics) const;
    void DrawBox(QPainter& painter, const MapTransform& map) const;
    void DrawLegend(QPainter& painter, const QRectF& plot, const QFontMetrics& metrics) const;
    QRect PlotRect() const;
    void Refilter();
    double MarkRadiusOf(const MapBlast& blast) const;
    std::optional<size_t> BlastAt(QPointF screen) const;
    void EmitPicked();
    // Zooms by 1.25 per step, keeping the mine-grid point under the screen point where it is.
    void ZoomAbout(QPointF screen, double steps);

    std::vector<MapBlast> blasts_;
    std::vector<char> selected_;
    std::optional<std::vector<std::string>> listNames_;
    std::optional<double> elevation_;
    int element_ = CaO;
    std::vector<size_t> shown_;
    ColourScale colourScale_;
    double largest_ = 0.0;
    std::map<std::string, double> taken_;
    std::optional<MapRect> box_;
    bool boxMode_ = false;

    // The view: the mine-grid point at the middle of the plot and pixels per mine-grid unit.
    QPointF centre_;
    double scale_ = 1.0;
    bool fitted_ = false;

    enum class Drag { None, Pending, Pan, Band, Box };
    Drag drag_ = Drag::None;
    QPoint pressAt_, lastAt_;
    Qt::KeyboardModifiers pressModifiers_;
};

} // namespace kalvera
