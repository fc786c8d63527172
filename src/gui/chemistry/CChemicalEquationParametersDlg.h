#pragma once

#include "chemistry/ChemistryCoefficients.h"

#include <QDialog>

#include <memory>
#include <optional>

class QLineEdit;

namespace Ui {
class CChemicalEquationParametersDlg;
}

namespace kalvera {

class QtUserInterface;

// "Chemical Equation Parameters": edits a copy of the coefficient set; Values() is what OK accepted.
class CChemicalEquationParametersDlg : public QDialog {
    Q_OBJECT
public:
    CChemicalEquationParametersDlg(const ChemistryCoefficients& current, QtUserInterface& ui,
                                   QWidget* parent = nullptr);
    ~CChemicalEquationParametersDlg() override;

    const ChemistryCoefficients& Values() const { return values_; }

    void accept() override;

private:
    void Show(const ChemistryCoefficients& c);
    // The fields as typed; nothing (after telling the user) when one is not a number.
    std::optional<ChemistryCoefficients> Read();
    void OnResetValues();
    void OnDisplayEquations();

    std::unique_ptr<Ui::CChemicalEquationParametersDlg> ui_;
    QtUserInterface& messages_;
    ChemistryCoefficients values_;
};

} // namespace kalvera
