#pragma once

#include <QAbstractItemView>

namespace kalvera {

// A list of the first column of a model whose items all take the size of the last one, as a list view
// with uniform item sizes shows them, and scrolled an item at a time. Every place is worked out from the
// row and that one size, so nothing is held per item: a list view keeps two positions for every item and
// copies them on each resize, tens of megabytes over the millions of a whole quarry's pairs. The mouse,
// the keys, the selection and the painting are those of a list view in list mode over items all shown
// and enabled.
class UniformListView : public QAbstractItemView {
    Q_OBJECT
public:
    explicit UniformListView(QWidget* parent = nullptr);

    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;
    void doItemsLayout() override;
    void reset() override;

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex&) const override { return false; }
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void initViewItemOption(QStyleOptionViewItem* option) const override;
    void paintEvent(QPaintEvent* event) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* event) override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;

private:
    int Rows() const;
    QModelIndex Row(int row) const;
    QSize ItemSize() const;
    int RowHeight() const;
    // The row at a height of the contents, -1 where there is none.
    int RowAtContents(qint64 y) const;

    mutable QSize itemSize_; // of the last item, measured once per layout
    QPersistentModelIndex hover_;
};

} // namespace kalvera
