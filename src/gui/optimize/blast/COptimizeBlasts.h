#pragma once

#include "optimize/ConstraintList.h"
#include "optimize/LinearProgram.h"
#include "optimize/blast/COptimizationParameters.h"

#include <QDialog>
#include <QIcon>
#include <QPointer>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class QLineEdit;

namespace Ui {
class COptimizeBlasts;
}

namespace kalvera {

class CKalveraDoc;
class ConstraintListBinder;
class CoordinateFields;
class CQuarryMap;
struct MapRect;
class ModeElementBinder;
class Database;
class QtUserInterface;

// "Optimize Blasts": picks blasts, optionally within a coordinate box, sets constraints and the objective
// and runs the blast optimization. It works on its own copy of the parameters; the caller takes them back
// only when the dialog ends with OK.
class COptimizeBlasts : public QDialog {
    Q_OBJECT
public:
    COptimizeBlasts(Database& db, QtUserInterface& ui, const COptimizationParameters& parameters,
                    QWidget* parent = nullptr);
    ~COptimizeBlasts() override;

    const COptimizationParameters& Parameters() const { return parameters_; }
    // Where "Optimize" writes the first program, on a thread of its own once the run has ended (a whole
    // quarry's is hundreds of megabytes); a file in the user's temporary folder unless set.
    void SetDebugFilePath(std::string path) { debugFilePath_ = std::move(path); }
    static std::string DefaultDebugFilePath();
    // Waits until the last run's debug file is written.
    void FinishDebugFile();

    void accept() override;

private:
    void FillSourceList();
    void UpdateRunningTotal();
    std::vector<std::string> SelectedNames() const;

    bool ReadBox();

    void OnRefresh();
    void OnExtents();
    void OnViewSource();
    void OnMap();
    void SelectListedNames(const std::vector<std::string>& names);
    void OnMapPicked(const std::vector<std::string>& names);
    void OnMapBoxDrawn(const MapRect& box);
    // The map, when open, follows the list, its selection and the box.
    void UpdateMap();
    void OnOptimize();
    void StartDebugFile(const LinearProgram& program);

    std::unique_ptr<Ui::COptimizeBlasts> ui_;
    Database& db_;
    QtUserInterface& messages_;
    COptimizationParameters parameters_;
    ConstraintList constraints_;
    std::string debugFilePath_;
    std::thread debugWriter_;
    std::unique_ptr<CoordinateFields> box_;
    ModeElementBinder* mode_ = nullptr;
    ConstraintListBinder* constraintBinder_ = nullptr;
    QPointer<CQuarryMap> map_;
    // The names the list shows, row by row, so that reading the selection converts no text.
    std::vector<std::string> listed_;
    // The tonnes the last run takes, by blast: drawn on the map, also on one opened after the run.
    std::map<std::string, double> lastTaken_;
};

// The 21 x 21 picture of the extents button: four arrows pointing outwards.
QIcon ExtentsIcon();

// "Optimize" > "Blasts": the dialog on the document's database and a copy of its parameters, which go
// back to the document, marking it modified, only on OK.
void RunOptimizeBlastsCommand(CKalveraDoc& doc, QtUserInterface& ui, QWidget* parent);

} // namespace kalvera
