/*
 * Fills a generated form with the application icon and the version constant, and closes through
 * accept when its button box is accepted.
 */
#include "app/CAboutDlg.h"

#include "app/Pictures.h"

#include "ui_CAboutDlg.h"

namespace kalvera {

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::CAboutDlg>()) {
    ui_->setupUi(this);
    ui_->iconLabel->setPixmap(ApplicationIcon().pixmap(48, 48));
    ui_->versionLabel->setText(QStringLiteral("Kalvera Version %1").arg(QLatin1String(kVersion)));
    connect(ui_->buttonBox, &QDialogButtonBox::accepted, this, &CAboutDlg::accept);
}

// Defined here, where the form's type is complete, because unique_ptr needs that to delete it.
CAboutDlg::~CAboutDlg() = default;

} // namespace kalvera
