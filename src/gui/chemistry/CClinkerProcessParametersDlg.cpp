#include "chemistry/CClinkerProcessParametersDlg.h"

#include "app/HelpDialog.h"

#include "app/NumberField.h"
#include "app/QtUserInterface.h"
#include "chemistry/ChemistrySettings.h"

#include "ui_CClinkerProcessParametersDlg.h"

#include <QLayout>
#include <utility>
#include <vector>

namespace kalvera {

namespace {

std::vector<std::pair<QLineEdit*, float ClinkerProcessParameters::*>>
Fields(Ui::CClinkerProcessParametersDlg& ui) {
    return {{ui.fixedLoiEdit, &ClinkerProcessParameters::fixedLoi},
            {ui.so3KeptEdit, &ClinkerProcessParameters::so3Kept},
            {ui.k2oKeptEdit, &ClinkerProcessParameters::k2oKept},
            {ui.na2oKeptEdit, &ClinkerProcessParameters::na2oKept},
            {ui.energyFactorEdit, &ClinkerProcessParameters::energyFactor},
            {ui.ashRecoveryEdit, &ClinkerProcessParameters::ashRecovery},
            {ui.freeLimeEdit, &ClinkerProcessParameters::freeLime}};
}

} // namespace

CClinkerProcessParametersDlg::CClinkerProcessParametersDlg(const ClinkerProcessParameters& current,
                                                           QtUserInterface& ui, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::CClinkerProcessParametersDlg>()), messages_(ui),
      values_(current) {
    ui_->setupUi(this);
    // Fields only: the dialog keeps the size they need.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    InstallDialogHelp(this, QStringLiteral("settings.html#process"));
    connect(ui_->buttonBox, &QDialogButtonBox::accepted, this, &CClinkerProcessParametersDlg::accept);
    connect(ui_->buttonBox, &QDialogButtonBox::rejected, this, &CClinkerProcessParametersDlg::reject);
    for (auto [edit, member] : Fields(*ui_))
        edit->setText(FormatFloat(current.*member));
}

CClinkerProcessParametersDlg::~CClinkerProcessParametersDlg() = default;

void CClinkerProcessParametersDlg::accept() {
    ClinkerProcessParameters typed = values_;
    if (!ReadFloatFields(Fields(*ui_), typed, messages_))
        return;
    if (const auto bad = ValidateClinkerProcess(typed)) {
        QLineEdit* edit = *bad == ClinkerProcessField::So3Kept   ? ui_->so3KeptEdit
                          : *bad == ClinkerProcessField::K2oKept ? ui_->k2oKeptEdit
                                                                 : ui_->na2oKeptEdit;
        RefuseField(messages_, edit, QStringLiteral("Please enter a number between 0 and 100."));
        return;
    }
    values_ = typed;
    QDialog::accept();
}

} // namespace kalvera
