/*
 * Shows a report kept in a file as a scrollable, selectable text field while holding only the
 * lines in view. The vertical scroll bar counts lines and its value is the first line drawn, while
 * the horizontal one counts pixels. Painting fetches its rows through a small cache of consecutive
 * lines, and hit testing and selecting look there before going to the file. Mouse, keyboard and
 * callers change one selection, kept as an anchor and a cursor of line and column, and then ask
 * for a repaint. A new report or font must be measured before the scroll bars are set, as their
 * ranges come from the measures.
 */
#include "widgets/ReportFileView.h"

#include "widgets/ReportFile.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <climits>

namespace kalvera {

namespace {
// The margin a text field leaves around its text.
constexpr int kMargin = 4;

// The height a plain text field gives a line in the font, so that a report reads the same in both.
int FieldLineHeight(const QFont& font) {
    QTextDocument document;
    document.setDefaultFont(font);
    // The layout class that plain text fields use themselves; the document takes ownership of it.
    auto* layout = new QPlainTextDocumentLayout(&document);
    document.setDocumentLayout(layout);
    // A block after the first: the first also holds the field's top margin.
    document.setPlainText(QStringLiteral("X\nX\nX"));
    // At least 1, because row counts and hit testing divide by this height.
    return std::max(1, qRound(layout->blockBoundingRect(document.firstBlock().next()).height()));
}
} // namespace

// Measuring without a file still sets the line height, which the first resize or paint divides by.
ReportFileView::ReportFileView(QWidget* parent) : QAbstractScrollArea(parent) {
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    Measure();
}

// The cached lines go before Measure, which asks LineText for the longest line and would otherwise
// be given text of the previous report. A first line of -1 matches no real line, so the next Shown
// reads anew. A null file leaves an empty view.
void ReportFileView::SetFile(ReportFile* file) {
    file_ = file;
    anchor_ = cursor_ = Position{};
    shownFirst_ = -1;
    shown_.clear();
    Measure();
    UpdateScrollBars();
    viewport()->update();
}

// Only one line is read for the width of the whole report: the one with the most bytes.
void ReportFileView::Measure() {
    lineHeight_ = FieldLineHeight(font());
    contentWidth_ = 2 * kMargin;
    if (file_ && file_->LineCount() > 0)
        contentWidth_ += fontMetrics().horizontalAdvance(LineText(file_->LongestLine()));
}

int ReportFileView::LineHeight() const {
    return lineHeight_;
}

// Rows that fit entirely below the top margin: a height of 100 with lines of 15 gives 96 / 15 = 6.
// Never 0, so paging always moves.
int ReportFileView::FullRows() const {
    return std::max(1, (viewport()->height() - kMargin) / LineHeight());
}

void ReportFileView::UpdateScrollBars() {
    const qint64 lines = file_ ? file_->LineCount() : 0;
    const int rows = FullRows();
    // The last value puts the final line on the last full row: 1000 lines with 6 rows give 0 to
    // 994. Scroll bars hold an int, hence the upper limit.
    verticalScrollBar()->setRange(0, static_cast<int>(std::clamp<qint64>(lines - rows, 0, INT_MAX)));
    verticalScrollBar()->setPageStep(rows);
    verticalScrollBar()->setSingleStep(1);
    const int width = viewport()->width();
    horizontalScrollBar()->setRange(0, std::max(0, contentWidth_ - width));
    horizontalScrollBar()->setPageStep(std::max(1, width));
    horizontalScrollBar()->setSingleStep(std::max(1, fontMetrics().averageCharWidth()));
}

qint64 ReportFileView::FirstVisibleLine() const {
    return verticalScrollBar()->value();
}

// The reference is to the cache itself and changes with the next call that reads. A hit may hold
// more than count lines, so callers cut the rest off; at the report's end there may be fewer, and
// these are read again each time.
const QStringList& ReportFileView::Shown(qint64 first, int count) {
    if (first != shownFirst_ || shown_.size() < count) {
        shown_ = file_ ? file_->Lines(first, count) : QStringList();
        shownFirst_ = first;
    }
    return shown_;
}

// A line outside the cache is read alone and not stored, so looking at a distant selection end
// does not push out the lines being drawn. A line past the end gives an empty text.
QString ReportFileView::LineText(qint64 line) {
    if (!file_)
        return {};
    if (line >= shownFirst_ && line < shownFirst_ + shown_.size())
        return shown_[static_cast<qsizetype>(line - shownFirst_)];
    const QStringList one = file_->Lines(line, 1);
    return one.isEmpty() ? QString() : one.front();
}

QStringList ReportFileView::VisibleLines() {
    // Rounded up to count a row cut by the lower edge: (100 - 4 + 14) / 15 = 7.
    const int rows = (viewport()->height() - kMargin + LineHeight() - 1) / LineHeight();
    return Shown(FirstVisibleLine(), std::max(rows, 0)).mid(0, std::max(rows, 0));
}

void ReportFileView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.setFont(font());
    const QFontMetrics metrics(font());
    const int lineHeight = LineHeight();
    const qint64 first = FirstVisibleLine();
    const int rows = viewport()->height() / lineHeight + 1;
    const QStringList& lines = Shown(first, rows);
    const int x0 = kMargin - horizontalScrollBar()->value();
    const Position from = SelectionStart(), to = SelectionEnd();
    const QPalette& colors = palette();
    for (int row = 0; row < lines.size() && row < rows; ++row) {
        const QString& text = lines[row];
        const qint64 line = first + row;
        const int top = kMargin + row * lineHeight;
        painter.setPen(colors.color(QPalette::Text));
        painter.drawText(x0, top + metrics.ascent(), text);
        if (!HasSelection() || line < from.line || line > to.line)
            continue;
        const qsizetype c0 = line == from.line ? std::min(from.column, text.size()) : 0;
        const qsizetype c1 = line == to.line ? std::min(to.column, text.size()) : text.size();
        const int left = x0 + metrics.horizontalAdvance(text.left(c0));
        // A selected line end shows as a character's width, as in a text field.
        const int right =
            x0 + metrics.horizontalAdvance(text.left(c1)) + (line < to.line ? metrics.averageCharWidth() : 0);
        // Happens when the selection ends at column 0 of this line.
        if (right <= left)
            continue;
        const QRect band(left, top, right - left, lineHeight);
        painter.fillRect(band, colors.brush(QPalette::Highlight));
        // The whole line is drawn again from the same x, clipped to the band, so that the letters
        // stay exactly where the first pass put them.
        painter.save();
        painter.setClipRect(band);
        painter.setPen(colors.color(QPalette::HighlightedText));
        painter.drawText(x0, top + metrics.ascent(), text);
        painter.restore();
    }
}

void ReportFileView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
}

// The distances are lines one way and pixels the other, so they cannot serve to shift the picture;
// everything is repainted.
void ReportFileView::scrollContentsBy(int, int) {
    viewport()->update();
}

void ReportFileView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        Measure();
        UpdateScrollBars();
        viewport()->update();
    }
}

// Takes viewport coordinates and always gives a place inside the report, or the default one when
// there are no lines.
ReportFileView::Position ReportFileView::PositionAt(QPoint point) {
    if (!file_ || file_->LineCount() == 0)
        return {};
    const qint64 row = (point.y() - kMargin) / LineHeight();
    // Division rounds toward zero, so a point just above the text would count as row 0; -1 makes
    // it the line before the first visible one, which lets an upward drag go on.
    const qint64 line =
        std::clamp<qint64>(FirstVisibleLine() + (point.y() < kMargin ? -1 : row), 0, file_->LineCount() - 1);
    const QString text = LineText(line);
    const QFontMetrics metrics(font());
    const int x = point.x() - (kMargin - horizontalScrollBar()->value());
    // The character boundary nearest the point.
    qsizetype column = 0;
    // With characters 8 wide, x = 11 passes the middle of the first (4) but not of the second
    // (12), giving column 1. Past the text the column is its length.
    for (; column < text.size(); ++column) {
        const int here = metrics.horizontalAdvance(text.left(column));
        const int next = metrics.horizontalAdvance(text.left(column + 1));
        if (x < (here + next) / 2)
            break;
    }
    return {line, column};
}

void ReportFileView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    cursor_ = PositionAt(event->position().toPoint());
    // With Shift the anchor stays, so the click extends the selection.
    if (!(event->modifiers() & Qt::ShiftModifier))
        anchor_ = cursor_;
    viewport()->update();
}

void ReportFileView::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const QPoint at = event->position().toPoint();
    // Dragging past an edge scrolls on.
    if (at.y() < 0)
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else if (at.y() > viewport()->height())
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    // After the scrolling, since the position depends on the first visible line.
    cursor_ = PositionAt(at);
    viewport()->update();
}

void ReportFileView::keyPressEvent(QKeyEvent* event) {
    if (event == QKeySequence::Copy) {
        Copy();
    } else if (event == QKeySequence::SelectAll) {
        SelectAll();
    } else if (event == QKeySequence::MoveToStartOfDocument) {
        verticalScrollBar()->setValue(0);
        horizontalScrollBar()->setValue(0);
    } else if (event == QKeySequence::MoveToEndOfDocument) {
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    } else if (event->key() == Qt::Key_Home && event->modifiers() == Qt::NoModifier) {
        // Sideways only; the keys here move the view and leave the selection's ends alone.
        horizontalScrollBar()->setValue(0);
    } else if (event->key() == Qt::Key_End && event->modifiers() == Qt::NoModifier) {
        horizontalScrollBar()->setValue(horizontalScrollBar()->maximum());
    } else {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
}

void ReportFileView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    QAction* copy = menu.addAction(tr("&Copy"), QKeySequence::Copy, this, &ReportFileView::Copy);
    copy->setEnabled(HasSelection());
    menu.addAction(tr("Select &All"), QKeySequence::SelectAll, this, &ReportFileView::SelectAll);
    menu.exec(event->globalPos());
}

void ReportFileView::Select(Position from, Position to) {
    anchor_ = from;
    cursor_ = to;
    const qint64 first = FirstVisibleLine();
    const int rows = FullRows();
    if (to.line < first || to.line >= first + rows || from.line < first)
        verticalScrollBar()->setValue(static_cast<int>(std::clamp<qint64>(to.line - rows / 2, 0, INT_MAX)));
    const QString text = LineText(to.line);
    const QFontMetrics metrics(font());
    // Over several lines the part on the last line begins at its left edge.
    const int left = kMargin + metrics.horizontalAdvance(text.left(from.line == to.line ? from.column : 0));
    const int right = kMargin + metrics.horizontalAdvance(text.left(to.column));
    const int shownLeft = horizontalScrollBar()->value();
    // The start lands a third of the way in: left 1200 in a width of 600 scrolls to 1000.
    if (left < shownLeft || right > shownLeft + viewport()->width())
        horizontalScrollBar()->setValue(std::max(0, left - viewport()->width() / 3));
    viewport()->update();
}

QString ReportFileView::SelectedText() {
    if (!file_ || !HasSelection())
        return {};
    const Position from = SelectionStart(), to = SelectionEnd();
    // Into one string as the lines are read: a part per line and their join would hold a whole
    // report's selection twice over.
    QString selected;
    ReportFile::LineReader reader(*file_, from.line);
    QString text;
    for (qint64 line = from.line; line <= to.line && reader.Next(text); ++line) {
        const qsizetype c0 = line == from.line ? std::min(from.column, text.size()) : 0;
        const qsizetype c1 = line == to.line ? std::min(to.column, text.size()) : text.size();
        if (line > from.line)
            selected += QLatin1Char('\n');
        selected += QStringView(text).mid(c0, c1 - c0);
    }
    return selected;
}

void ReportFileView::SelectAll() {
    if (!file_ || file_->LineCount() == 0)
        return;
    const qint64 last = file_->LineCount() - 1;
    anchor_ = {};
    // The last line is read for its length alone; the view does not scroll.
    cursor_ = {last, LineText(last).size()};
    viewport()->update();
}

void ReportFileView::Copy() {
    // Without a selection the clipboard keeps what it had.
    if (HasSelection())
        QApplication::clipboard()->setText(SelectedText());
}

} // namespace kalvera
