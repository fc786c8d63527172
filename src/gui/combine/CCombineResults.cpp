#include "combine/CCombineResults.h"
#include "ui_CCombineResults.h"
#include "widgets/HelpDialog.h"

#include "optimize/COptimizationResults.h"
#include "widgets/PrintReportText.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTextCursor>
#include <QTimer>

#include <utility>

namespace kalvera {

namespace {
constexpr qsizetype kPartSize = 256 * 1024;
}

CCombineResults::CCombineResults(const std::string& report, int period, long count, long best,
                                 QWidget* parent)
    : CCombineResults(Shown{ReportForDisplay(report)}, period, count, best, parent) {}

CCombineResults::CCombineResults(Shown shown, int period, long count, long best, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::CCombineResults>()), period_(period) {
    ui_->setupUi(this);
    InstallDialogHelp(this, QStringLiteral("combination.html"));
    ui_->reportEdit->setFont(ReportFont());
    // A report of every pair of a large quarry runs to tens of megabytes, which the field needs seconds to
    // take in one piece.
    ui_->reportEdit->setUndoRedoEnabled(false);
    pending_ = std::move(shown.text);
    // The first part holds the composition tables whose lines are the longest.
    FitToReport(*this, *ui_->reportEdit, pending_.left(kPartSize),
                ui_->sideLayout->sizeHint().width() + ui_->mainLayout->spacing());
    LoadMore();

    // Every line is one number of the same height: with that said the list does not measure each of a
    // million lines.
    ui_->numberList->setUniformItemSizes(true);
    QStringList numbers;
    numbers.reserve(static_cast<int>(count));
    for (long n = 1; n <= count; ++n)
        numbers.append(QString::number(n));
    ui_->numberList->addItems(numbers);
    if (best >= 0 && best < count) {
        ui_->numberList->setCurrentRow(static_cast<int>(best));
        ui_->numberList->scrollToItem(ui_->numberList->currentItem());
    }

    connect(ui_->updateBlastsButton, &QPushButton::clicked, this, &CCombineResults::OnUpdateBlasts);
    connect(ui_->printButton, &QPushButton::clicked, this, &CCombineResults::OnPrint);
    connect(ui_->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
}

CCombineResults::~CCombineResults() = default;

void CCombineResults::LoadMore() {
    if (pending_.isEmpty())
        return;
    // A part ends after a line end, so no line is split between two parts.
    qsizetype end = pending_.size();
    if (end - loaded_ > kPartSize) {
        const qsizetype lineEnd = pending_.indexOf(QLatin1Char('\n'), loaded_ + kPartSize);
        end = lineEnd < 0 ? pending_.size() : lineEnd + 1;
    }
    QTextCursor cursor(ui_->reportEdit->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringView(pending_).sliced(loaded_, end - loaded_).toString());
    loaded_ = end;
    if (loaded_ == pending_.size()) {
        pending_ = QString();
        loaded_ = 0;
        ui_->reportEdit->setUndoRedoEnabled(true);
        return;
    }
    QTimer::singleShot(0, this, &CCombineResults::LoadMore);
}

void CCombineResults::LoadAll() {
    while (!pending_.isEmpty())
        LoadMore();
}

std::string CCombineResults::ReportText() {
    LoadAll();
    return ReportFromDisplay(ui_->reportEdit->toPlainText());
}

void CCombineResults::OnUpdateBlasts() {
    // Without a selected line there is no pair to take.
    const QList<QListWidgetItem*> selected = ui_->numberList->selectedItems();
    if (selected.isEmpty())
        return;
    // One pair per analysis.
    ui_->updateBlastsButton->setEnabled(false);
    ++period_;
    chosen_ = ui_->numberList->row(selected.front());
}

void CCombineResults::OnPrint() {
    PrintReportText(this, QString::fromStdString(ReportText()));
}

} // namespace kalvera
