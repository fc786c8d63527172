#include "optimize/CPromptDlg.h"

#include "ui_CPromptDlg.h"

namespace kalvera {

CPromptDlg::CPromptDlg(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::CPromptDlg>()) {
    ui_->setupUi(this);
    connect(ui_->buttonBox, &QDialogButtonBox::accepted, this, &CPromptDlg::accept);
    connect(ui_->buttonBox, &QDialogButtonBox::rejected, this, &CPromptDlg::reject);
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
    ui_->valueEdit->setText(value_);
    ui_->valueEdit->selectAll();
    ui_->valueEdit->setFocus();
}

void CPromptDlg::accept() {
    value_ = ui_->valueEdit->text();
    QDialog::accept();
}

} // namespace kalvera
