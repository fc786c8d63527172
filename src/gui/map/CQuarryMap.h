#pragma once

#include "map/QuarryMap.h"

#include <QDialog>

#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;

namespace kalvera {

class Database;
class QtUserInterface;
class QuarryMapView;

// The quarry map window: the map with its element and elevation choices, "Fit", the picture exports and
// printing. Opened from "Optimize Blasts" it shows that dialog's list and selection and can draw the
// coordinate box.
class CQuarryMap : public QDialog {
    Q_OBJECT
public:
    CQuarryMap(Database& db, QtUserInterface& ui, QWidget* parent = nullptr);
    ~CQuarryMap() override;

    QuarryMapView& Map() { return *map_; }
    // Rereads the blasts: a saved subtraction may have emptied some.
    void Refresh();
    // Offers "Draw Box", which lets a drag on the map set the coordinate box.
    void EnableBoxDrawing(bool on);

signals:
    void picked(const std::vector<std::string>& names);
    void boxDrawn(const kalvera::MapRect& box);

private:
    void FillElevations();
    void UpdateStatus();
    QString Title() const;

    Database& db_;
    QtUserInterface& messages_;
    QuarryMapView* map_ = nullptr;
    QComboBox* elementList_ = nullptr;
    QComboBox* elevationList_ = nullptr;
    QPushButton* boxButton_ = nullptr;
    QLabel* status_ = nullptr;
    std::vector<double> elevations_;
};

// "View" > "Quarry Map": the map of every blast of the project database.
void ShowQuarryMap(Database& db, QtUserInterface& ui, QWidget* parent);

} // namespace kalvera
