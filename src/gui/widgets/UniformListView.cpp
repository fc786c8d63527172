/*
 * Shows and handles a one-column list by arithmetic: a row's top is its number times one shared
 * row height. That height comes from the size hint of the last item, kept in itemSize_ until a
 * layout or a reset clears it. The vertical scroll bar counts rows while rectangles and offsets
 * are in pixels; verticalOffset converts between the two, and hit testing, selection and painting
 * build on it together with RowAtContents. Products of rows and heights are formed in 64 bits and
 * narrowed by ToInt where Qt takes an int.
 */
#include "widgets/UniformListView.h"

#include <QHoverEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <climits>

namespace kalvera {

namespace {

// Half the int range leaves room for a height or width added later, as QRect does for its bottom
// edge. A plain cast of 200 million rows of 20 pixels would wrap to a negative number.
int ToInt(qint64 value) {
    return static_cast<int>(std::clamp<qint64>(value, INT_MIN / 2, INT_MAX / 2));
}

} // namespace

UniformListView::UniformListView(QWidget* parent) : QAbstractItemView(parent) {
    setSelectionMode(SingleSelection);
    setAttribute(Qt::WA_MacShowFocusRect);
}

int UniformListView::Rows() const {
    const QAbstractItemModel* items = model();
    if (!items || items->columnCount(rootIndex()) <= 0)
        return 0;
    return items->rowCount(rootIndex());
}

QModelIndex UniformListView::Row(int row) const {
    // An out-of-range row gives an invalid index, so the -1 of RowAtContents can be passed
    // straight in.
    return row >= 0 && row < Rows() ? model()->index(row, 0, rootIndex()) : QModelIndex();
}

QSize UniformListView::ItemSize() const {
    // The last item, as a list view of uniform items measures: its number is likely the widest.
    if (!itemSize_.isValid() && Rows() > 0) {
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        const QModelIndex last = Row(Rows() - 1);
        if (QAbstractItemDelegate* delegate = itemDelegateForIndex(last))
            itemSize_ = delegate->sizeHint(option, last);
    }
    // Without rows the size stays invalid, with a height of -1, and is not kept as measured: the
    // first row to arrive is measured then.
    return itemSize_;
}

int UniformListView::RowHeight() const {
    // At least 1, because other methods divide by it even when the list is empty.
    return std::max(1, ItemSize().height());
}

int UniformListView::RowAtContents(qint64 y) const {
    // Negative heights are caught first, since integer division rounds towards zero: -5 / 20 would
    // give row 0.
    const qint64 row = y < 0 ? -1 : y / RowHeight();
    return row < Rows() ? static_cast<int>(row) : -1;
}

void UniformListView::doItemsLayout() {
    // Cleared before the base class runs, because its layout updates the geometries, which
    // measures the last item again.
    itemSize_ = QSize();
    QAbstractItemView::doItemsLayout();
}

void UniformListView::reset() {
    itemSize_ = QSize();
    // The item under the mouse belonged to the old contents; the next hover event finds the new
    // one.
    hover_ = QPersistentModelIndex();
    QAbstractItemView::reset();
    scheduleDelayedItemsLayout();
}

void UniformListView::rowsInserted(const QModelIndex& parent, int start, int end) {
    QAbstractItemView::rowsInserted(parent, start, end);
    if (parent == rootIndex())
        scheduleDelayedItemsLayout();
}

void UniformListView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) {
    QAbstractItemView::rowsAboutToBeRemoved(parent, start, end);
    // The rows are still in the model at this point. The layout is delayed so that it runs once
    // they are gone and measures the new last item.
    if (parent == rootIndex())
        scheduleDelayedItemsLayout();
}

int UniformListView::horizontalOffset() const {
    const QScrollBar* bar = horizontalScrollBar();
    // In a right-to-left layout the bar's maximum is the start of the contents, so the offset
    // counts back from there.
    return isRightToLeft() ? bar->maximum() - bar->value() : bar->value();
}

int UniformListView::verticalOffset() const {
    return ToInt(static_cast<qint64>(verticalScrollBar()->value()) * RowHeight());
}

QRect UniformListView::visualRect(const QModelIndex& index) const {
    // Indexes the list does not show get an empty rectangle, which scrollTo takes as nothing to
    // do.
    if (!index.isValid() || index.parent() != rootIndex() || index.column() != 0 || index.row() >= Rows())
        return {};
    // As wide as the view, or as the items where they are wider.
    const int width = std::max(ItemSize().width(), viewport()->width());
    // With rows 20 pixels high and the bar at 50, row 52 lies at 1040 - 1000 = 40.
    const qint64 top = static_cast<qint64>(index.row()) * RowHeight() - verticalOffset();
    return QRect(-horizontalOffset(), ToInt(top), width, RowHeight());
}

QModelIndex UniformListView::indexAt(const QPoint& point) const {
    const QModelIndex index = Row(RowAtContents(static_cast<qint64>(point.y()) + verticalOffset()));
    // The row was found from the height alone; the rectangle also rules out a point to the left or
    // right of the item.
    return index.isValid() && visualRect(index).contains(point) ? index : QModelIndex();
}

void UniformListView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    const QRect rect = visualRect(index);
    if (!rect.isValid())
        return;
    const QRect area = viewport()->rect();
    if (hint == EnsureVisible && area.contains(rect)) {
        viewport()->update(rect);
        return;
    }
    if (hint == EnsureVisible && rect.top() < area.top())
        hint = PositionAtTop;
    else if (hint == EnsureVisible && rect.bottom() > area.bottom())
        hint = PositionAtBottom;
    // The items that fit in the view with this one the lowest, at least this one.
    const int row = index.row();
    // In a view of 105 pixels with rows of 20, five fit. Row 30 then sets the bar to 30 at the
    // top, 26 at the bottom (26 to 30 in view) and 28 at the centre. The scroll bar itself limits
    // the value to its range.
    const int fit = std::max(1, std::min(row + 1, area.height() / RowHeight()));
    switch (hint) {
    case PositionAtTop:
        verticalScrollBar()->setValue(row);
        break;
    case PositionAtBottom:
        verticalScrollBar()->setValue(row - fit + 1);
        break;
    case PositionAtCenter:
        verticalScrollBar()->setValue(row - fit / 2);
        break;
    case EnsureVisible:
        break; // wider than the view, and within its height
    }
}

QModelIndex UniformListView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    const int rows = Rows();
    const QModelIndex current = currentIndex();
    // Without a current item any movement starts at the first row; in an empty list Row(0) is
    // invalid.
    if (!current.isValid())
        return Row(0);
    const int row = current.row();
    // An item as high as the view pages as an arrow moves.
    const bool tall = RowHeight() >= viewport()->height();
    // Zero when a row is higher than the view, which is why the paging cases test tall first.
    // Otherwise a page keeps the current row in view: with a page of 5, row 30 goes to 26 or 34.
    const int page = viewport()->height() / RowHeight();
    switch (action) {
    case MoveUp:
    case MovePrevious:
        return row > 0 ? Row(row - 1) : current;
    case MoveDown:
    case MoveNext:
        return row + 1 < rows ? Row(row + 1) : current;
    case MovePageUp:
        if (tall)
            return moveCursor(MoveUp, modifiers);
        // The top of the items that fit in the view with the current one the lowest.
        return Row(std::max(row - page + 1, 0));
    case MovePageDown:
        if (tall)
            return moveCursor(MoveDown, modifiers);
        return Row(std::min(row + page - 1, rows - 1));
    case MoveHome:
        return Row(0);
    case MoveEnd:
        return Row(rows - 1);
    case MoveLeft:
    case MoveRight:
        break; // one column
    }
    return current;
}

void UniformListView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
    if (!selectionModel())
        return;
    const qint64 offset = verticalOffset();
    int first = -1, last = -1;
    if (state() == DragSelectingState) {
        // A rubber band takes the items it touches.
        const QRect band = rect.normalized();
        // The band is cut to the contents, so one that runs past the last row still selects. With
        // ten rows of 20, a band from 150 to 400 ends at 199 and takes rows 7 to 9.
        const qint64 end = static_cast<qint64>(Rows()) * RowHeight();
        const qint64 top = std::max<qint64>(band.top() + offset, 0);
        const qint64 bottom = std::min<qint64>(band.bottom() + offset, end - 1);
        if (top <= bottom) {
            first = RowAtContents(top);
            last = RowAtContents(bottom);
        }
    } else {
        // A click or a key takes the items from the one under one corner to the one under the other.
        first = RowAtContents(rect.top() + offset);
        last = RowAtContents(rect.bottom() + offset);
        if (first > last)
            std::swap(first, last);
        // A corner outside the rows gave -1, which the swap has brought to the front: nothing is
        // taken then, not a part of the range.
        if (first < 0)
            first = last = -1;
    }
    QItemSelection selection;
    if (first >= 0)
        selection.select(Row(first), Row(last));
    // An empty selection is passed on as well, since a command that clears must still take effect
    // on a click beside the items.
    selectionModel()->select(selection, command);
}

QRegion UniformListView::visualRegionForSelection(const QItemSelection& selection) const {
    QRegion region;
    const QRect area = viewport()->rect();
    for (const QItemSelectionRange& range : selection) {
        if (!range.isValid() || range.parent() != rootIndex() || range.left() > 0)
            continue;
        // The rows of a range lie one below the other, so its first and last rectangles bound it
        // and the work grows with the ranges, not with the rows.
        const QRect rect(visualRect(Row(range.top())).topLeft(),
                         visualRect(Row(range.bottom())).bottomRight());
        if (area.intersects(rect))
            region += rect;
    }
    return region;
}

void UniformListView::initViewItemOption(QStyleOptionViewItem* option) const {
    QAbstractItemView::initViewItemOption(option);
    if (!iconSize().isValid()) {
        const int icon = style()->pixelMetric(QStyle::PM_ListViewIconSize, nullptr, this);
        option->decorationSize = QSize(icon, icon);
    }
    option->decorationPosition = QStyleOptionViewItem::Left;
    option->viewItemPosition = QStyleOptionViewItem::OnlyOne;
}

void UniformListView::updateGeometries() {
    const int rows = Rows();
    // Nothing to scroll; returning the ranges to zero also brings both bars back to the start.
    if (geometry().isEmpty() || rows <= 0) {
        horizontalScrollBar()->setRange(0, 0);
        verticalScrollBar()->setRange(0, 0);
    } else {
        const QSize item = ItemSize();
        const int width = viewport()->width();
        horizontalScrollBar()->setSingleStep(item.width());
        horizontalScrollBar()->setPageStep(width);
        horizontalScrollBar()->setRange(0, std::max(0, item.width() - width));
        // A step per item; a page is the items wholly in view, all of them and one more when all fit.
        const int height = viewport()->height();
        const bool allFit = static_cast<qint64>(rows) * RowHeight() <= height;
        // For 100 rows of 20 in 105 pixels the page is 5 and the range 0 to 95, which leaves the
        // last row wholly in view. Three rows that all fit give a page of 4 and a range of 0.
        const int page = allFit ? rows + 1 : height / RowHeight();
        verticalScrollBar()->setSingleStep(1);
        verticalScrollBar()->setPageStep(page);
        verticalScrollBar()->setRange(0, std::max(0, rows - page));
    }
    QAbstractItemView::updateGeometries();
}

// A vertical step arrives in rows and is turned into pixels: three rows of 20 make 60. The
// horizontal step is in pixels already, with its sign turned where the layout runs right to left.
void UniformListView::scrollContentsBy(int dx, int dy) {
    // The vertical bar counts items.
    QAbstractItemView::scrollContentsBy(isRightToLeft() ? -dx : dx,
                                        ToInt(static_cast<qint64>(dy) * RowHeight()));
}

bool UniformListView::viewportEvent(QEvent* event) {
    // The item under the mouse, as the base class follows it to repaint it.
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
        // Held as a persistent index, so the mark stays with its item when rows are inserted or
        // removed above it.
        hover_ = indexAt(static_cast<QHoverEvent*>(event)->position().toPoint());
        break;
    case QEvent::HoverLeave:
    case QEvent::Leave:
        hover_ = QPersistentModelIndex();
        break;
    default:
        break;
    }
    return QAbstractItemView::viewportEvent(event);
}

void UniformListView::paintEvent(QPaintEvent* event) {
    const QRect area = event->rect();
    const qint64 offset = verticalOffset();
    const int rows = Rows();
    if (rows <= 0)
        return;
    // Only the rows the exposed area touches are drawn, whatever the length of the list; an area
    // wholly below the last row ends here.
    const qint64 top = std::max<qint64>(area.top() + offset, 0);
    const qint64 bottom =
        std::min<qint64>(area.bottom() + offset, static_cast<qint64>(rows) * RowHeight() - 1);
    if (top > bottom)
        return;

    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QStyle::State state = option.state;
    const bool enabled = (state & QStyle::State_Enabled) != 0;
    const QModelIndex current = currentIndex();
    const bool focus = (hasFocus() || viewport()->hasFocus()) && current.isValid();
    const QItemSelectionModel* selections = selectionModel();
    QPainter painter(viewport());
    for (int row = RowAtContents(top), last = RowAtContents(bottom); row <= last; ++row) {
        const QModelIndex index = Row(row);
        option.rect = visualRect(index);
        // The option is shared by all rows, so its state starts afresh from the saved one;
        // otherwise a selected row would pass its flag on to the next.
        option.state = state;
        if (selections && selections->isSelected(index))
            option.state |= QStyle::State_Selected;
        // In a disabled view the items stay disabled as the view set them, and their own flags are
        // not asked for.
        if (enabled) {
            const bool itemEnabled = (model()->flags(index) & Qt::ItemIsEnabled) != 0;
            if (!itemEnabled)
                option.state &= ~QStyle::State_Enabled;
            option.palette.setCurrentColorGroup(itemEnabled ? QPalette::Normal : QPalette::Disabled);
        }
        if (focus && current == index) {
            option.state |= QStyle::State_HasFocus;
            if (this->state() == EditingState)
                option.state |= QStyle::State_Editing;
        }
        option.state.setFlag(QStyle::State_MouseOver, index == hover_);
        if (alternatingRowColors()) {
            // The background of the alternate rows; the delegate paints the rest.
            option.features.setFlag(QStyleOptionViewItem::Alternate, (row & 1) != 0);
            // The row background is drawn as if unselected, then the state is put back so that the
            // delegate still sees the selection.
            const QStyle::State held = option.state;
            option.state &= ~QStyle::State_Selected;
            style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &option, &painter, this);
            option.state = held;
        }
        itemDelegateForIndex(index)->paint(&painter, option, index);
    }
}

} // namespace kalvera
