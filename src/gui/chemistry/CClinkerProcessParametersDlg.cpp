/*
 * Edits a copy of the clinker process parameters and lets OK through only when each number field
 * parses and the whole set passes validation. Until then values_, and so Values(), keeps the set
 * the dialog was opened with.
 */
#include "chemistry/CClinkerProcessParametersDlg.h"

#include "widgets/HelpDialog.h"

#include "chemistry/ChemistrySettings.h"
#include "chemistry/SettingsFields.h"

#include "ui_CClinkerProcessParametersDlg.h"

#include <QLayout>

#include <optional>

namespace kalvera {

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
    ShowSettingsFields(*this, current);
}

CClinkerProcessParametersDlg::~CClinkerProcessParametersDlg() = default;

void CClinkerProcessParametersDlg::accept() {
    // The check runs in two stages, since the range test needs numbers: ReadSettingsFields refuses
    // text that is no number, then ValidateClinkerProcess names a field that is out of range.
    const std::optional<ClinkerProcessParameters> read = ReadSettingsFields(*this, values_, messages_);
    if (!read)
        return;
    const ClinkerProcessParameters& typed = *read;
    if (const auto bad = ValidateClinkerProcess(typed)) {
        // The last branch takes every remaining enumerator, so a new ClinkerProcessField needs its
        // own case here or the Na2O field would be marked for it.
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
