#pragma once

#include "optimize/ConstraintList.h"
#include "optimize/TonnageConstraintList.h"
#include "optimize/stockpile/CSTKOptParameters.h"

#include <QDialog>

#include <memory>
#include <string>
#include <vector>

class QListWidget;

namespace Ui {
class COptimizeStockpiles;
}

namespace kalvera {

class CKalveraDoc;
class ConstraintListBinder;
class Database;
class ModeElementBinder;
class QtUserInterface;
class TonnageListBinder;

// "Optimize Stockpiles": picks stockpiles and additives, sets constraints on the product and on what is
// left in the stockpiles, per-stockpile tonnage bounds and the objective, and runs the stockpile
// optimization. It works on its own copy of the parameters; the caller takes them back only on OK.
class COptimizeStockpiles : public QDialog {
    Q_OBJECT
public:
    COptimizeStockpiles(Database& db, QtUserInterface& ui, const CSTKOptParameters& parameters,
                        QWidget* parent = nullptr);
    ~COptimizeStockpiles() override;

    const CSTKOptParameters& Parameters() const { return parameters_; }

    void accept() override;

private:
    void FillSourceLists();
    void UpdateRunningTotal();
    void OnElementChosen(std::optional<int> element);
    void OnViewSource();
    void OnOptimize();

    static std::vector<std::string> Selected(const QListWidget* list);

    std::unique_ptr<Ui::COptimizeStockpiles> ui_;
    Database& db_;
    QtUserInterface& messages_;
    CSTKOptParameters parameters_;
    ConstraintList constraints_;
    TonnageConstraintList tonnage_;
    ModeElementBinder* mode_ = nullptr;
    ConstraintListBinder* constraintBinder_ = nullptr;
    TonnageListBinder* tonnageBinder_ = nullptr;
};

// "Optimize" > "Stockpiles": the dialog on the document's database and a copy of its parameters, which
// go back to the document, marking it modified, only on OK.
void RunOptimizeStockpilesCommand(CKalveraDoc& doc, QtUserInterface& ui, QWidget* parent);

} // namespace kalvera
