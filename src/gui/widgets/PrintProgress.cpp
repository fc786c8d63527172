#include "widgets/PrintProgress.h"

#include "widgets/WaitCursor.h"

#include <QCoreApplication>
#include <QLocale>

#include <algorithm>

namespace kalvera {

namespace {

int showAfterMs = PrintProgress::kShowAfterMs;

QString Label() {
    return QObject::tr("Printing the report...");
}

} // namespace

void PrintProgress::SetShowAfter(int ms) {
    showAfterMs = ms;
}

int PrintProgress::ShowAfter() {
    return showAfterMs;
}

PrintProgress::PrintProgress(QWidget* parent, qint64 pages)
    : parent_(parent), pages_(std::max<qint64>(pages, 1)), wait_(std::make_unique<WaitCursor>()) {
    clock_.start();
}

PrintProgress::~PrintProgress() {
    delete dialog_;
}

bool PrintProgress::PageDone(qint64 done) {
    if (!dialog_) {
        if (clock_.elapsed() < showAfterMs)
            return true;
        Show();
        Update(done);
    } else if (clock_.elapsed() - shownAt_ >= kUpdateMs) {
        Update(done);
    }
    // Between pages the dialog repaints, moves and takes its Cancel; the window it stands over takes no
    // input meanwhile.
    QCoreApplication::processEvents();
    return !cancelled_;
}

void PrintProgress::Show() {
    // The dialog says the program is busy from here on: no wait cursor over it and its Cancel.
    wait_.reset();
    dialog_ = new QProgressDialog(Label(), QObject::tr("Cancel"), 0, 1000, parent_);
    dialog_->setWindowTitle(QObject::tr("Printing"));
    dialog_->setWindowModality(Qt::WindowModal);
    dialog_->setMinimumDuration(0);
    dialog_->setAutoClose(false);
    dialog_->setAutoReset(false);
    QObject::connect(dialog_, &QProgressDialog::canceled, [this] { cancelled_ = true; });
    dialog_->show();
}

void PrintProgress::Update(qint64 done) {
    // The bar in thousandths, as the other progress dialogs show it.
    const qint64 counted = std::clamp<qint64>(done, 0, pages_);
    const QLocale locale;
    dialog_->setLabelText(Label() + QLatin1Char('\n') +
                          QObject::tr("%1 of %2 pages printed")
                              .arg(locale.toString(static_cast<qlonglong>(counted)),
                                   locale.toString(static_cast<qlonglong>(pages_))));
    dialog_->setValue(static_cast<int>(counted * 1000 / pages_));
    shownAt_ = clock_.elapsed();
}

} // namespace kalvera
