/*
 * Shows a report in one of two ways, settled once in the constructor by its size: a short one is
 * read into the editable field and its file dropped, a longer one stays in the file behind a view
 * that replaces the field. From then on exactly one of `reportEdit` and `view_` is non-null, and
 * reading, printing and searching branch on that. Places in the file are byte offsets while the
 * view counts characters, so a search converts both ways. Closing releases the file, but the
 * period and the chosen pair stay readable.
 */
#include "combine/CCombineResults.h"
#include "ui_CCombineResults.h"
#include "widgets/HelpDialog.h"

#include "optimize/COptimizationResults.h"
#include "widgets/PrintReportText.h"
#include "widgets/ReportFile.h"
#include "widgets/ReportFileView.h"
#include "widgets/WaitCursor.h"

#include <QAbstractListModel>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace kalvera {

namespace {

// A few megabytes edit at ease in the field; a whole quarry's hundreds would take it seconds and
// gigabytes.
qint64 editableLimit = 4 * 1024 * 1024;

// The first part of a report holds the composition tables whose lines are the longest.
constexpr qint64 kMeasuredPart = 256 * 1024;

// The numbers 1 to count, made as they are shown: a million successful pairs need no million items, and
// the list that shows them holds nothing per line either.
class NumberModel : public QAbstractListModel {
public:
    NumberModel(long count, QObject* parent) : QAbstractListModel(parent), count_(count) {}
    int rowCount(const QModelIndex& parent) const override {
        // The list is flat: a valid parent is one of its own lines, which has no children. Qt
        // counts rows in int, so `count_` has to fit one.
        return parent.isValid() ? 0 : static_cast<int>(count_);
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        // Lines count from 1 and rows from 0: the pair at position 4 reads "5".
        return QString::number(static_cast<qlonglong>(index.row()) + 1);
    }

private:
    long count_;
};

// Called while the delegating constructor's arguments are formed, so a throw here comes before any
// part of the dialog exists.
std::unique_ptr<ReportFile> FileOf(const std::string& report) {
    auto file = std::make_unique<ReportFile>();
    if (!file->Open())
        throw std::runtime_error("the report could not be kept: " + file->ErrorString().toStdString());
    file->Append(report);
    if (!file->Finish())
        throw std::runtime_error("the report could not be kept: " + file->ErrorString().toStdString());
    return file;
}

// The byte of the report where a place of the view is.
qint64 OffsetOf(ReportFile& file, const QString& line, ReportFileView::Position at) {
    // Columns count UTF-16 units and the file holds UTF-8, so the text before the column is
    // encoded to measure it: in a line starting at byte 100, column 1 after "é" is byte 102.
    return file.LineStart(at.line) + line.left(at.column).toUtf8().size();
}

} // namespace

qint64 CCombineResults::EditableLimit() {
    return editableLimit;
}

// The limit is shared by all dialogs and read only during construction, so a change leaves those
// already open as they are.
void CCombineResults::SetEditableLimit(qint64 bytes) {
    editableLimit = bytes;
}

CCombineResults::CCombineResults(const std::string& report, int period, long count, long best,
                                 QWidget* parent)
    : CCombineResults(FileOf(report), period, count, best, parent) {}

CCombineResults::CCombineResults(std::unique_ptr<ReportFile> report, int period, long count, long best,
                                 QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::CCombineResults>()), file_(std::move(report)),
      period_(period) {
    ui_->setupUi(this);
    InstallDialogHelp(this, QStringLiteral("combination.html"));
    ui_->reportEdit->setFont(ReportFont());
    // A report of exactly the limit still goes into the field; a null file counts as an empty
    // report.
    if (file_ && file_->Size() > editableLimit) {
        ShowFile();
    } else {
        const QByteArray bytes = file_ ? file_->ReadAll() : QByteArray();
        // The field holds the report now: its file is of no more use.
        file_.reset();
        const QString shown = ReportForDisplay(bytes.toStdString());
        ui_->reportEdit->setPlainText(shown);
        FitToReport(*this, *ui_->reportEdit, shown.left(kMeasuredPart),
                    ui_->sideLayout->sizeHint().width() + ui_->mainLayout->spacing());
    }

    // `setModel` takes no ownership, so the list is made the model's parent. A negative count
    // gives an empty list.
    ui_->numberList->setModel(new NumberModel(std::max(count, 0L), ui_->numberList));
    // With -1 or a position past the end nothing is preselected, and "Update Blasts" does nothing
    // until a line is chosen.
    if (best >= 0 && best < count) {
        const QModelIndex line = ui_->numberList->model()->index(static_cast<int>(best), 0);
        ui_->numberList->setCurrentIndex(line);
        ui_->numberList->scrollTo(line);
    }

    ui_->findEdit->installEventFilter(this);
    connect(new QShortcut(QKeySequence::Find, this), &QShortcut::activated, this, &CCombineResults::ShowFind);
    connect(new QShortcut(QKeySequence::FindNext, this), &QShortcut::activated, this,
            [this] { Find(false); });
    connect(new QShortcut(QKeySequence::FindPrevious, this), &QShortcut::activated, this,
            [this] { Find(true); });
    connect(ui_->findNextButton, &QPushButton::clicked, this, [this] { Find(false); });
    connect(ui_->findPreviousButton, &QPushButton::clicked, this, [this] { Find(true); });
    connect(ui_->updateBlastsButton, &QPushButton::clicked, this, &CCombineResults::OnUpdateBlasts);
    connect(ui_->printButton, &QPushButton::clicked, this, &CCombineResults::OnPrint);
    connect(ui_->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
}

// Defined here because the header only declares the types its unique_ptr members delete.
CCombineResults::~CCombineResults() = default;

// The order matters: the field's minimum size is copied before the field is deleted, and the font
// and file are set before the content is measured. Nulling `reportEdit` is what tells the other
// methods that the view is in use.
void CCombineResults::ShowFile() {
    view_ = new ReportFileView(this);
    view_->setObjectName(QStringLiteral("reportView"));
    view_->setFont(ReportFont());
    view_->setMinimumSize(ui_->reportEdit->minimumSize());
    view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view_->SetFile(file_.get());
    ui_->reportLayout->replaceWidget(ui_->reportEdit, view_);
    // The view was created last and would otherwise come last in the tab order.
    setTabOrder(view_, ui_->numberList);
    delete ui_->reportEdit;
    ui_->reportEdit = nullptr;
    FitWidth(view_->ContentWidth());
}

void CCombineResults::FitWidth(int longest) {
    // As wide as the longest line needs, within the screen, as the field opens for a short report.
    const int frame = 2 * view_->frameWidth() + view_->verticalScrollBar()->sizeHint().width() +
                      view_->fontMetrics().averageCharWidth();
    const QMargins margins = layout()->contentsMargins();
    // For example, a longest line of 900, a frame of 26, a side column of 120, spacing of 6 and
    // margins of 9 each side give 1070; a screen 1024 wide cuts that to 984.
    int width = longest + frame + ui_->sideLayout->sizeHint().width() + ui_->mainLayout->spacing() +
                margins.left() + margins.right();
    if (const QScreen* shown = screen())
        width = std::min(width, shown->availableGeometry().width() - 40);
    const QSize hint = sizeHint();
    // The layout's hint wins over the screen's cap, so the dialog never opens narrower than its
    // controls ask.
    resize(std::max(width, hint.width()), hint.height());
}

// OK and Esc both end here. The view holds a plain pointer to the file, so it must let go before
// the file is destroyed.
void CCombineResults::done(int result) {
    QDialog::done(result);
    // The report goes with the dialog; the pair taken is all the caller reads after it.
    if (view_)
        view_->SetFile(nullptr);
    file_.reset();
}

QString CCombineResults::ReportFilePath() const {
    return file_ ? file_->Path() : QString();
}

std::string CCombineResults::ReportText() {
    // The field's text includes the user's edits and outlives closing; a report shown from its
    // file reads as empty once `done` has run.
    if (ui_->reportEdit)
        return ReportFromDisplay(ui_->reportEdit->toPlainText());
    return file_ ? file_->ReadAll().toStdString() : std::string();
}

void CCombineResults::OnUpdateBlasts() {
    // Without a selected line there is no pair to take.
    const QModelIndexList selected = ui_->numberList->selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return;
    // One pair per analysis.
    ui_->updateBlastsButton->setEnabled(false);
    // With period 3 and line "5" selected, the period becomes 4 and the chosen position 4. The
    // disabled button keeps this to once per dialog.
    ++period_;
    chosen_ = selected.front().row();
}

void CCombineResults::OnPrint() {
    if (ui_->reportEdit) {
        // What is printed is the text as the user may have edited it.
        PrintReportText(this, QString::fromStdString(ReportText()));
        return;
    }
    if (!file_)
        return;
    PrintReportText(
        this,
        [this]() -> ReportLineSource {
            // Each call starts a new reader at the beginning, so the report can be gone through
            // more than once. Copies of the returned function share one reader and therefore its
            // place.
            auto reader = std::make_shared<ReportFile::LineReader>(*file_, 0);
            return [reader](QString& line) { return reader->Next(line); };
        },
        file_->LineCount());
}

void CCombineResults::ShowFind() {
    ui_->findBar->show();
    ui_->findEdit->setFocus();
    ui_->findEdit->selectAll();
}

bool CCombineResults::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui_->findEdit && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Enter finds, rather than pressing OK; Esc leaves the find field, rather than closing.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Shift+Enter searches backward. Returning true keeps the key from reaching the
            // dialog.
            Find((key->modifiers() & Qt::ShiftModifier) != 0);
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            ui_->findBar->hide();
            if (view_)
                view_->setFocus();
            else
                ui_->reportEdit->setFocus();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void CCombineResults::Find(bool backward) {
    const QString text = ui_->findEdit->text();
    // With the bar hidden, F3 only opens it, even if an earlier search text is still there.
    if (!ui_->findBar->isVisible() || text.isEmpty()) {
        ShowFind();
        return;
    }
    bool found = false, wrapped = false;
    if (ui_->reportEdit) {
        QPlainTextEdit* edit = ui_->reportEdit;
        const QTextDocument::FindFlags flags =
            backward ? QTextDocument::FindBackward : QTextDocument::FindFlags();
        found = edit->find(text, flags);
        if (!found) {
            // The second try starts from the far end; if it fails too, the cursor and selection go
            // back to where they were.
            const QTextCursor before = edit->textCursor();
            edit->moveCursor(backward ? QTextCursor::End : QTextCursor::Start);
            found = wrapped = edit->find(text, flags);
            if (!found)
                edit->setTextCursor(before);
        }
    } else if (file_) {
        WaitCursor wait;
        // Searching on from the far side of the selection keeps the current match from being found
        // again at once.
        const ReportFileView::Position at = backward ? view_->SelectionStart() : view_->SelectionEnd();
        const qint64 from = OffsetOf(*file_, file_->Lines(at.line, 1).value(0), at);
        const QByteArray needle = text.toUtf8();
        if (const std::optional<qint64> match = file_->Find(needle, from, backward)) {
            found = true;
            // The file's search wraps by itself, so wrapping is read off the result. From byte
            // 500, a forward match at 120 has wrapped and one at 620 has not; backward it is the
            // reverse, and a match at 500 itself counts as wrapped, being the current one met
            // again.
            wrapped = backward ? *match >= from : *match < from;
            const qint64 line = file_->LineAt(*match);
            const qint64 start = file_->LineStart(line);
            const QByteArray head = file_->Read(start, *match - start);
            // Back from bytes to columns: a match 2 bytes into a line that starts with "é" is at
            // column 1.
            const qsizetype column = QString::fromUtf8(head).size();
            const qsizetype length = QString::fromUtf8(file_->Read(*match, needle.size())).size();
            view_->Select({line, column}, {line, column + length});
        }
    }
    // A plain hit clears the message left by an earlier search.
    ui_->findStatus->setText(!found    ? tr("Not found")
                             : wrapped ? tr("Continued from the other end")
                                       : QString());
}

} // namespace kalvera
