/*
 * Holds the agreed text in value_ apart from what is being typed: showing the dialog refills the
 * field from value_, and OK copies the field back once the check lets it through.
 */
#include "optimize/CPromptDlg.h"

#include "widgets/HelpDialog.h"

#include "ui_CPromptDlg.h"

#include "widgets/NameField.h"

namespace kalvera {

CPromptDlg::CPromptDlg(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::CPromptDlg>()) {
    ui_->setupUi(this);
    InstallDialogHelp(this, QStringLiteral("results.html#save"));
    connect(ui_->buttonBox, &QDialogButtonBox::accepted, this, &CPromptDlg::accept);
    connect(ui_->buttonBox, &QDialogButtonBox::rejected, this, &CPromptDlg::reject);
    LimitNameLength(ui_->valueEdit);
}

CPromptDlg::~CPromptDlg() = default;

void CPromptDlg::SetPrompt(const QString& prompt) {
    ui_->promptLabel->setText(prompt);
}

void CPromptDlg::SetValue(const QString& value) {
    value_ = value;
    ui_->valueEdit->setText(value);
}

void CPromptDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The field keeps its text while hidden, so an edit abandoned with Cancel would reappear
    // without this refill.
    ui_->valueEdit->setText(value_);
    ui_->valueEdit->selectAll();
    ui_->valueEdit->setFocus();
}

void CPromptDlg::accept() {
    // Runs before value_ changes, so a refusal leaves Value() as it was.
    if (check_ && !check_(ui_->valueEdit->text())) {
        ui_->valueEdit->setFocus();
        ui_->valueEdit->selectAll();
        return;
    }
    value_ = ui_->valueEdit->text();
    QDialog::accept();
}

} // namespace kalvera
