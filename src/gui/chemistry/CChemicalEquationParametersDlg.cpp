#include "chemistry/CChemicalEquationParametersDlg.h"

#include "app/HelpDialog.h"

#include "app/NumberField.h"
#include "app/QtUserInterface.h"
#include "chemistry/ChemistrySettings.h"

#include "ui_CChemicalEquationParametersDlg.h"

#include <QLayout>
#include <QPushButton>

#include <utility>
#include <vector>

namespace kalvera {

namespace {

// Each number field with the coefficient it edits.
std::vector<std::pair<QLineEdit*, float ChemistryCoefficients::*>>
Fields(Ui::CChemicalEquationParametersDlg& ui) {
    return {{ui.c2sCaOEdit, &ChemistryCoefficients::c2sCaO},
            {ui.c2sSiO2Edit, &ChemistryCoefficients::c2sSiO2},
            {ui.c2sAl2O3Edit, &ChemistryCoefficients::c2sAl2O3},
            {ui.c2sFe2O3Edit, &ChemistryCoefficients::c2sFe2O3},
            {ui.c3aAl2O3Edit, &ChemistryCoefficients::c3aAl2O3},
            {ui.c3aFe2O3Edit, &ChemistryCoefficients::c3aFe2O3},
            {ui.c3sCaOEdit, &ChemistryCoefficients::c3sCaO},
            {ui.c3sSiO2Edit, &ChemistryCoefficients::c3sSiO2},
            {ui.c3sAl2O3Edit, &ChemistryCoefficients::c3sAl2O3},
            {ui.c3sFe2O3Edit, &ChemistryCoefficients::c3sFe2O3},
            {ui.lsfCaOEdit, &ChemistryCoefficients::lsfCaO},
            {ui.lsfSiO2Edit, &ChemistryCoefficients::lsfSiO2},
            {ui.lsfAl2O3Edit, &ChemistryCoefficients::lsfAl2O3},
            {ui.lsfFe2O3Edit, &ChemistryCoefficients::lsfFe2O3},
            {ui.c4afFe2O3Edit, &ChemistryCoefficients::c4afFe2O3},
            {ui.naEqK2OEdit, &ChemistryCoefficients::naEqK2O},
            {ui.naEqNa2OEdit, &ChemistryCoefficients::naEqNa2O}};
}

} // namespace

CChemicalEquationParametersDlg::CChemicalEquationParametersDlg(const ChemistryCoefficients& current,
                                                               QtUserInterface& ui, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::CChemicalEquationParametersDlg>()), messages_(ui),
      values_(current) {
    ui_->setupUi(this);
    // Fields only: the dialog keeps the size they need.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    InstallDialogHelp(this, QStringLiteral("settings.html#equations"));
    connect(ui_->buttonBox, &QDialogButtonBox::accepted, this, &CChemicalEquationParametersDlg::accept);
    connect(ui_->buttonBox, &QDialogButtonBox::rejected, this, &CChemicalEquationParametersDlg::reject);
    connect(ui_->resetValuesButton, &QPushButton::clicked, this,
            &CChemicalEquationParametersDlg::OnResetValues);
    connect(ui_->displayEquationsButton, &QPushButton::clicked, this,
            &CChemicalEquationParametersDlg::OnDisplayEquations);
    Show(current);
}

CChemicalEquationParametersDlg::~CChemicalEquationParametersDlg() = default;

void CChemicalEquationParametersDlg::Show(const ChemistryCoefficients& c) {
    for (auto [edit, member] : Fields(*ui_))
        edit->setText(FormatFloat(c.*member));
    ui_->c2sUseFreeLimeCheck->setChecked(c.c2sUseFreeLime);
    ui_->c3sUseFreeLimeCheck->setChecked(c.c3sUseFreeLime);
}

std::optional<ChemistryCoefficients> CChemicalEquationParametersDlg::Read() {
    ChemistryCoefficients c = values_;
    if (!ReadFloatFields(Fields(*ui_), c, messages_))
        return std::nullopt;
    c.c2sUseFreeLime = ui_->c2sUseFreeLimeCheck->isChecked();
    c.c3sUseFreeLime = ui_->c3sUseFreeLimeCheck->isChecked();
    return c;
}

void CChemicalEquationParametersDlg::OnResetValues() {
    Show(ResetCoefficientValues());
}

void CChemicalEquationParametersDlg::OnDisplayEquations() {
    const std::optional<ChemistryCoefficients> typed = Read();
    if (!typed)
        return;
    QString text = QString::fromStdString(EquationsText(*typed));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    messages_.InformLines(text.trimmed());
}

void CChemicalEquationParametersDlg::accept() {
    const std::optional<ChemistryCoefficients> typed = Read();
    if (!typed)
        return;
    values_ = *typed;
    QDialog::accept();
}

} // namespace kalvera
