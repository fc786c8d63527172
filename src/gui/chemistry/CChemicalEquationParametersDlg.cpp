/*
 * Edits a copy of the chemical coefficients in a form whose widgets are found by field name.
 * Values travel from values_ to the fields when the dialog opens and back only in accept(), so
 * Values() returns the starting set until OK succeeds.
 */
#include "chemistry/CChemicalEquationParametersDlg.h"

#include "widgets/HelpDialog.h"

#include "chemistry/ChemistrySettings.h"
#include "chemistry/SettingsFields.h"
#include "widgets/QtUserInterface.h"

#include "ui_CChemicalEquationParametersDlg.h"

#include <QLayout>
#include <QPushButton>

namespace kalvera {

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

// Defined here because the unique_ptr needs the complete Ui class to delete it, and the header
// only declares that class.
CChemicalEquationParametersDlg::~CChemicalEquationParametersDlg() = default;

void CChemicalEquationParametersDlg::Show(const ChemistryCoefficients& c) {
    ShowSettingsFields(*this, c);
}

std::optional<ChemistryCoefficients> CChemicalEquationParametersDlg::Read() {
    return ReadSettingsFields(*this, values_, messages_);
}

void CChemicalEquationParametersDlg::OnResetValues() {
    // Only the fields change; values_ keeps its content until OK, so Cancel also drops a reset.
    Show(ResetCoefficientValues());
}

void CChemicalEquationParametersDlg::OnDisplayEquations() {
    // The text is formed from what the fields hold now, not from the last accepted values.
    const std::optional<ChemistryCoefficients> typed = Read();
    if (!typed)
        return;
    QString text = QString::fromStdString(EquationsText(*typed));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    messages_.InformLines(text.trimmed());
}

void CChemicalEquationParametersDlg::accept() {
    const std::optional<ChemistryCoefficients> typed = Read();
    // Returning without QDialog::accept() keeps the dialog open, so the user can correct the
    // refused field.
    if (!typed)
        return;
    values_ = *typed;
    QDialog::accept();
}

} // namespace kalvera
