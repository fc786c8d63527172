#pragma once

#include <QAbstractScrollArea>
#include <QStringList>

#include <compare>

namespace kalvera {

class ReportFile;

// A read-only view of a report kept in a file: it reads only the lines it shows, so that a report of
// hundreds of megabytes scrolls as a short one does. The mouse selects, Ctrl+C copies, Ctrl+A selects
// all (also from the context menu), and the keys of a text field scroll (Ctrl+Home and Ctrl+End to the
// ends).
class ReportFileView : public QAbstractScrollArea {
    Q_OBJECT
public:
    // A place in the report: a line and a character of it.
    struct Position {
        qint64 line = 0;
        qsizetype column = 0;
        auto operator<=>(const Position&) const = default;
    };

    explicit ReportFileView(QWidget* parent = nullptr);

    // The file shown, not owned; nullptr shows nothing.
    void SetFile(ReportFile* file);
    ReportFile* File() const { return file_; }

    qint64 FirstVisibleLine() const;
    // The lines the view shows, wholly or in part, from the first visible one.
    QStringList VisibleLines();
    // The height of a line, as a plain text field shows it in the same font.
    int LineHeight() const;
    // The width the longest line needs, margins included.
    int ContentWidth() const { return contentWidth_; }

    bool HasSelection() const { return anchor_ != cursor_; }
    Position SelectionStart() const { return std::min(anchor_, cursor_); }
    Position SelectionEnd() const { return std::max(anchor_, cursor_); }
    // Selects from one place to the other and scrolls the selection into view.
    void Select(Position from, Position to);
    QString SelectedText();
    void SelectAll();
    void Copy();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    int FullRows() const;
    void UpdateScrollBars();
    const QStringList& Shown(qint64 first, int count);
    QString LineText(qint64 line);
    Position PositionAt(QPoint point);
    void Measure();

    ReportFile* file_ = nullptr;
    Position anchor_, cursor_;
    int contentWidth_ = 0;
    int lineHeight_ = 1;
    // The lines last read for painting.
    qint64 shownFirst_ = -1;
    QStringList shown_;
};

} // namespace kalvera
