#pragma once

#include "optimize/ConstraintList.h"
#include "optimize/coal/CCoalOptParameters.h"

#include <QDialog>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Ui {
class COptimizeCoal;
}

namespace kalvera {

class CKalveraDoc;
class ConstraintListBinder;
class Database;
class ModeElementBinder;
class QtUserInterface;

// "Optimize Coal": picks coals, sets constraints on the mix's heat value, ash, humidity, volatiles,
// sulfur and ash chemistry, and runs the coal optimization. It works on its own copy of the parameters;
// the caller takes them back only on OK.
class COptimizeCoal : public QDialog {
    Q_OBJECT
public:
    COptimizeCoal(Database& db, QtUserInterface& ui, const CCoalOptParameters& parameters,
                  QWidget* parent = nullptr);
    ~COptimizeCoal() override;

    const CCoalOptParameters& Parameters() const { return parameters_; }

    void accept() override;

private:
    void FillCoalList();
    std::vector<std::string> SelectedCoals() const;
    void UpdateRunningTotal();
    void OnElementChosen(std::optional<int> element);
    void OnViewSource();
    void OnOptimize();
    // The mode, element, target and tonnage fields into the parameters; false when a number is refused.
    bool StoreRequestFields();

    std::unique_ptr<Ui::COptimizeCoal> ui_;
    Database& db_;
    QtUserInterface& messages_;
    CCoalOptParameters parameters_;
    ConstraintList constraints_;
    ModeElementBinder* mode_ = nullptr;
    ConstraintListBinder* constraintBinder_ = nullptr;
};

// "Optimize" > "Coal": the dialog on the document's database and a copy of its parameters, which go back
// to the document, marking it modified, only on OK.
void RunOptimizeCoalCommand(CKalveraDoc& doc, QtUserInterface& ui, QWidget* parent);

} // namespace kalvera
