/*
 * Builds the help window, a text browser over a Close button, which reads its pages from the
 * program's resources.
 */
#include "app/HelpDialog.h"

#include <QDialogButtonBox>
#include <QTextBrowser>
#include <QVBoxLayout>

// The resources of a static library are registered by hand.
static void InitHelpResources() {
    // The macro declares a function, so it has to stand outside any namespace to link.
    Q_INIT_RESOURCE(kalvera);
}

namespace kalvera {

HelpDialog::HelpDialog(QWidget* parent) : QDialog(parent), browser_(new QTextBrowser(this)) {
    // Has to run before setSource, which loads the first page from these resources.
    InitHelpResources();
    setObjectName(QStringLiteral("helpDialog"));
    setWindowTitle(QStringLiteral("Kalvera Help Topics"));
    browser_->setObjectName(QStringLiteral("helpBrowser"));
    browser_->setSearchPaths({QStringLiteral(":/help")});
    browser_->setSource(QUrl(QStringLiteral("qrc:/help/index.html")));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &HelpDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(browser_);
    layout->addWidget(buttons);
    resize(640, 520);
}

} // namespace kalvera
