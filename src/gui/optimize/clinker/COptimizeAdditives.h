#pragma once

#include "chemistry/ClinkerProcessParameters.h"
#include "optimize/ConstraintList.h"
#include "optimize/TonnageConstraintList.h"
#include "optimize/clinker/CClinkerOptParameters.h"

#include <QDialog>

#include <memory>
#include <string>
#include <vector>

class QListWidget;

namespace Ui {
class COptimizeAdditives;
}

namespace kalvera {

class CKalveraDoc;
class ConstraintListBinder;
class Database;
class ModeElementBinder;
class QtUserInterface;
class TonnageListBinder;

// "Optimize Clinker": crude and coal, or stockpiles, additives and coal, into a requested tonnage of
// clinker under constraints on its chemistry. It works on its own copy of the parameters; the caller
// takes them back only when the dialog ends with OK.
class COptimizeAdditives : public QDialog {
    Q_OBJECT
public:
    COptimizeAdditives(Database& db, QtUserInterface& ui, const CClinkerOptParameters& parameters,
                       const ClinkerProcessParameters& process, QWidget* parent = nullptr);
    ~COptimizeAdditives() override;

    const CClinkerOptParameters& Parameters() const { return parameters_; }
    // Where "Optimize" writes the first program before solving.
    void SetDebugFilePath(std::string path) { debugFilePath_ = std::move(path); }
    static std::string DefaultDebugFilePath();

    void accept() override;

private:
    void FillSourceLists();
    void ShowSelectionMode();
    int SelectionMode() const;
    static std::vector<std::string> SelectedEntries(const QListWidget* list);
    // The target, element, mode, tonnage and source-selection mode as the fields show them; false when a
    // number field was refused.
    bool StoreRequest();

    void OnViewSource();
    void OnOptimize();

    std::unique_ptr<Ui::COptimizeAdditives> ui_;
    Database& db_;
    QtUserInterface& messages_;
    CClinkerOptParameters parameters_;
    ClinkerProcessParameters process_;
    ConstraintList constraints_;
    TonnageConstraintList tonnage_;
    std::string debugFilePath_;
    ModeElementBinder* mode_ = nullptr;
    ConstraintListBinder* constraintBinder_ = nullptr;
    TonnageListBinder* tonnageBinder_ = nullptr;
};

// "Optimize" > "Clinker": the dialog on the document's database, a copy of its parameters and of the
// clinker process figures; the parameters go back to the document, marking it modified, only on OK.
void RunOptimizeClinkerCommand(CKalveraDoc& doc, QtUserInterface& ui, QWidget* parent);

} // namespace kalvera
