/*
 * Builds the map window in code and connects its controls to a QuarryMapView, which holds the
 * blasts and draws them. Refresh reads the blasts from the database into the view, rebuilds the
 * elevation choices from them and renews the status line. Screen, PNG, PDF and printer share the
 * view's drawing, the last three through Render with the current title. Picks and drawn boxes are
 * passed on as this dialog's own signals.
 */
#include "map/CQuarryMap.h"

#include "map/QuarryMapView.h"
#include "widgets/HandlerGuard.h"
#include "widgets/HelpDialog.h"
#include "widgets/PictureExport.h"
#include "widgets/QtUserInterface.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kalvera {

namespace {

constexpr QSize kPictureSize(1400, 1000);

} // namespace

CQuarryMap::CQuarryMap(Database& db, QtUserInterface& ui, QWidget* parent)
    : QDialog(parent), db_(db), messages_(ui) {
    setObjectName(QStringLiteral("quarryMap"));
    setWindowTitle(QStringLiteral("Quarry Map"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    setSizeGripEnabled(true);
    InstallDialogHelp(this, QStringLiteral("quarry-map.html"));

    map_ = new QuarryMapView(this);
    elementList_ = new QComboBox(this);
    elementList_->setObjectName(QStringLiteral("mapElementList"));
    for (int e = 0; e < kElementCount; ++e)
        elementList_->addItem(
            QString::fromUtf8(ElementLabel(e).data(), static_cast<int>(ElementLabel(e).size())));
    elementList_->setCurrentIndex(CaO);
    elevationList_ = new QComboBox(this);
    elevationList_->setObjectName(QStringLiteral("mapElevationList"));

    auto* colourLabel = new QLabel(QStringLiteral("&Colour by:"), this);
    colourLabel->setBuddy(elementList_);
    auto* elevationLabel = new QLabel(QStringLiteral("&Elevation:"), this);
    elevationLabel->setBuddy(elevationList_);
    auto button = [this](const char* name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        // Keeps Enter in the dialog from pressing one of these buttons.
        b->setAutoDefault(false);
        return b;
    };
    QPushButton* fit = button("fitButton", QStringLiteral("&Fit"));
    QPushButton* refresh = button("mapRefreshButton", QStringLiteral("&Refresh"));
    boxButton_ = button("drawBoxButton", QStringLiteral("Draw &Box"));
    boxButton_->setCheckable(true);
    // Stays hidden until EnableBoxDrawing is called, since a drawn box is of use only to an owner
    // that listens for boxDrawn.
    boxButton_->setVisible(false);
    QPushButton* png = button("exportPngButton", QStringLiteral("Export P&NG..."));
    QPushButton* pdf = button("exportPdfButton", QStringLiteral("Export P&DF..."));
    QPushButton* print = button("printButton", QStringLiteral("&Print..."));
    QPushButton* close = button("closeButton", QStringLiteral("Close"));
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("mapStatus"));

    auto* top = new QHBoxLayout;
    top->addWidget(colourLabel);
    top->addWidget(elementList_);
    top->addSpacing(12);
    top->addWidget(elevationLabel);
    top->addWidget(elevationList_);
    top->addSpacing(12);
    top->addWidget(fit);
    top->addWidget(refresh);
    top->addWidget(boxButton_);
    top->addStretch(1);
    top->addWidget(png);
    top->addWidget(pdf);
    top->addWidget(print);
    top->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(map_, 1);
    layout->addWidget(status_);
    resize(1000, 760);

    // Needs the map, the elevation list and the status label to exist already. It runs before the
    // signals are connected, so Refresh calls UpdateStatus itself and does not rely on
    // contentChanged.
    Guarded(this, [this] { Refresh(); });

    connect(elementList_, &QComboBox::currentIndexChanged, this,
            [this](int index) { map_->SetElement(index); });
    connect(elevationList_, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Row 0 is "All" and means no elevation filter; later rows are shifted by one, so row 3
        // stands for elevations_[2].
        map_->SetElevation(index > 0 ? std::optional<double>(elevations_[static_cast<size_t>(index - 1)])
                                     : std::nullopt);
    });
    connect(fit, &QPushButton::clicked, map_, &QuarryMapView::Fit);
    connect(refresh, &QPushButton::clicked, this, [this] { Guarded(this, [this] { Refresh(); }); });
    connect(boxButton_, &QPushButton::toggled, map_, &QuarryMapView::SetBoxMode);
    connect(png, &QPushButton::clicked, this, [this] {
        ExportPicturePng(messages_, Title(), kPictureSize,
                         [this](QPainter& p, const QRect& r) { map_->Render(p, r, Title()); });
    });
    connect(pdf, &QPushButton::clicked, this, [this] {
        ExportPicturePdf(messages_, Title(),
                         [this](QPainter& p, const QRect& r) { map_->Render(p, r, Title()); });
    });
    connect(print, &QPushButton::clicked, this, [this] {
        PrintPicture(this, [this](QPainter& p, const QRect& r) { map_->Render(p, r, Title()); });
    });
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    connect(map_, &QuarryMapView::picked, this, &CQuarryMap::picked);
    connect(map_, &QuarryMapView::contentChanged, this, &CQuarryMap::UpdateStatus);
    connect(map_, &QuarryMapView::boxDrawn, this, [this](const MapRect& box) {
        // Unchecking the button ends box mode through its toggled signal, so each press of the
        // button gives one box. It happens before the box is passed on.
        boxButton_->setChecked(false);
        emit boxDrawn(box);
    });
}

CQuarryMap::~CQuarryMap() = default;

void CQuarryMap::Refresh() {
    // The blasts must be set first, because FillElevations takes its values from the map and not
    // from the database.
    map_->SetBlasts(ReadMapBlasts(db_));
    FillElevations();
    UpdateStatus();
}

void CQuarryMap::EnableBoxDrawing(bool on) {
    boxButton_->setVisible(on);
    // A hidden button that stayed checked would leave the map in box mode with no way for the user
    // to end it.
    if (!on)
        boxButton_->setChecked(false);
}

void CQuarryMap::FillElevations() {
    // The chosen value is copied out before elevations_ is replaced, since the row number may mean
    // another elevation afterwards.
    const std::optional<double> chosen =
        elevationList_->currentIndex() > 0
            ? std::optional(elevations_[size_t(elevationList_->currentIndex() - 1)])
            : std::nullopt;
    elevations_ = DistinctElevations(map_->Blasts());
    // Rebuilding the list would otherwise signal index changes and set the map's elevation along
    // the way; it is set once at the end instead.
    const QSignalBlocker blocker(elevationList_);
    elevationList_->clear();
    elevationList_->addItem(QStringLiteral("All"));
    int keep = 0;
    for (size_t i = 0; i < elevations_.size(); ++i) {
        elevationList_->addItem(QString::number(elevations_[i], 'g', 10));
        // Compares the stored doubles, not their shortened text. With 312.5 chosen from {300,
        // 312.5, 325} and a new list {312.5, 325}, the match at i = 0 gives row 1. An elevation
        // that is gone leaves keep at 0, which is "All".
        if (chosen && *chosen == elevations_[i])
            keep = static_cast<int>(i) + 1;
    }
    elevationList_->setCurrentIndex(keep);
    // The blocked combo tells the map nothing, so the filter is passed on here, or removed when
    // the elevation no longer exists.
    map_->SetElevation(keep > 0 ? chosen : std::nullopt);
}

void CQuarryMap::UpdateStatus() {
    const size_t picked = map_->PickedCount(), pickedShown = map_->PickedShownCount();
    QString counts = QStringLiteral("%1 blasts shown, %2 picked").arg(map_->Shown().size()).arg(picked);
    // Picked blasts can be hidden by the current view: 5 picked with 3 of them shown adds "(2 not
    // shown)".
    if (pickedShown < picked)
        counts += QStringLiteral(" (%1 not shown)").arg(picked - pickedShown);
    if (!map_->Taken().empty())
        counts += QStringLiteral(", %1 taken by the last optimization").arg(map_->Taken().size());
    status_->setText(counts + QStringLiteral(". Drag to pan, wheel to zoom, Shift-drag to pick a band, "
                                             "Ctrl-click to add or remove one."));
}

// Built from the lists at each call, so an export or print names the element and elevation chosen
// at that moment. Row 0, "All", adds no elevation.
QString CQuarryMap::Title() const {
    QString title = QStringLiteral("Quarry Map - ") + elementList_->currentText();
    if (elevationList_->currentIndex() > 0)
        title += QStringLiteral(", elevation ") + elevationList_->currentText();
    return title;
}

void ShowQuarryMap(Database& db, QtUserInterface& ui, QWidget* parent) {
    // Modal: the database it reads may be closed or replaced by the main window's commands.
    CQuarryMap map(db, ui, parent);
    // Blocks until the window is closed, so the references the map holds to db and ui stay valid
    // for its whole life.
    map.exec();
}

} // namespace kalvera
