// The list that holds nothing per item against a list view of uniform items over the same model, side by
// side: the same scroll ranges, places, answers to the keys and the mouse, and the same pixels. Then a
// list of millions of items, where the places must not overflow.
#include "widgets/UniformListView.h"

#include <QAbstractListModel>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>
#include <QTest>

#include <algorithm>
#include <vector>

using namespace kalvera;

namespace {

QStringList Numbers(int count) {
    QStringList numbers;
    for (int n = 1; n <= count; ++n)
        numbers << QString::number(n);
    return numbers;
}

// A model of many numbers made as asked for.
class CountModel : public QAbstractListModel {
public:
    explicit CountModel(int count) : count_(count) {}
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : count_; }
    QVariant data(const QModelIndex& index, int role) const override {
        return role == Qt::DisplayRole ? QVariant(QString::number(index.row() + 1)) : QVariant();
    }

private:
    int count_;
};

std::vector<int> SelectedRows(const QAbstractItemView& view) {
    std::vector<int> rows;
    for (const QModelIndex& index : view.selectionModel()->selectedIndexes())
        rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

// What a view shows and has chosen, to be compared whole.
QString State(const QAbstractItemView& view) {
    QStringList selected;
    for (int row : SelectedRows(view))
        selected << QString::number(row);
    const QScrollBar* v = view.verticalScrollBar();
    const QScrollBar* h = view.horizontalScrollBar();
    return QString("current %1 selected [%2] v %3/%4 page %5 step %6 h %7/%8")
        .arg(view.currentIndex().row())
        .arg(selected.join(','))
        .arg(v->value())
        .arg(v->maximum())
        .arg(v->pageStep())
        .arg(v->singleStep())
        .arg(h->value())
        .arg(h->maximum());
}

} // namespace

class TestUniformListView : public QObject {
    Q_OBJECT

private slots:
    void answersAsAListView_data() {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("height");
        // All in view, just all, one too many and many; a view of several items, of one and a half, and
        // lower than one.
        for (const int rows : {1, 5, 13, 14, 200})
            for (const int height : {200, 26, 12})
                QTest::addRow("%d items, %d high", rows, height) << rows << height;
        QTest::addRow("narrower than the items") << 200 << 200;
    }

    void answersAsAListView() {
        QFETCH(int, rows);
        QFETCH(int, height);
        const bool narrow = QString(QTest::currentDataTag()).startsWith("narrower");
        QStringListModel model(Numbers(rows));
        QWidget window;
        auto* focus = new QLineEdit(&window);
        auto* reference = new QListView(&window);
        reference->setUniformItemSizes(true);
        auto* view = new UniformListView(&window);
        const int width = narrow ? 24 : 120;
        QAbstractItemView* const both[] = {reference, view};
        for (QAbstractItemView* each : both) {
            each->setModel(&model);
            each->setFixedSize(width, height);
        }
        focus->setGeometry(0, 0, 100, 20);
        reference->move(0, 30);
        view->move(130, 30);
        window.resize(260, height + 40);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        focus->setFocus();
        QCOMPARE(State(*view), State(*reference));

        // The places of the items and the items at the places.
        for (int row = 0; row < rows; row += std::max(1, rows / 20))
            QCOMPARE(view->visualRect(model.index(row, 0)), reference->visualRect(model.index(row, 0)));
        for (int y = -2; y < view->viewport()->height() + 2; y += 3)
            for (const int x : {0, 7, view->viewport()->width() - 1, view->viewport()->width()})
                QCOMPARE(view->indexAt(QPoint(x, y)).row(), reference->indexAt(QPoint(x, y)).row());

        // The keys, from no current item on.
        struct Key {
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
        };
        const Key keys[] = {{Qt::Key_Down, Qt::NoModifier},       {Qt::Key_Down, Qt::NoModifier},
                            {Qt::Key_PageDown, Qt::NoModifier},   {Qt::Key_PageDown, Qt::NoModifier},
                            {Qt::Key_Space, Qt::ControlModifier}, {Qt::Key_Down, Qt::ShiftModifier},
                            {Qt::Key_Space, Qt::ControlModifier}, {Qt::Key_Down, Qt::ControlModifier},
                            {Qt::Key_Space, Qt::NoModifier},      {Qt::Key_End, Qt::NoModifier},
                            {Qt::Key_Right, Qt::NoModifier},      {Qt::Key_PageUp, Qt::NoModifier},
                            {Qt::Key_Up, Qt::NoModifier},         {Qt::Key_Left, Qt::NoModifier},
                            {Qt::Key_PageUp, Qt::NoModifier},     {Qt::Key_PageUp, Qt::NoModifier},
                            {Qt::Key_Home, Qt::NoModifier},       {Qt::Key_PageDown, Qt::NoModifier},
                            {Qt::Key_Up, Qt::NoModifier},         {Qt::Key_A, Qt::ControlModifier},
                            {Qt::Key_1, Qt::NoModifier},          {Qt::Key_End, Qt::ShiftModifier}};
        for (const Key& key : keys) {
            for (QAbstractItemView* each : both)
                QTest::keyClick(each, key.key, key.modifiers);
            QVERIFY2(State(*view) == State(*reference),
                     qPrintable(QKeySequence(key.key | key.modifiers).toString() + ": " + State(*view) +
                                " against " + State(*reference)));
        }

        // The positions a caller scrolls to.
        for (const int row : {0, rows / 2, rows - 1})
            for (const auto hint : {QAbstractItemView::PositionAtBottom, QAbstractItemView::PositionAtCenter,
                                    QAbstractItemView::EnsureVisible, QAbstractItemView::PositionAtTop}) {
                for (QAbstractItemView* each : both)
                    each->scrollTo(model.index(row, 0), hint);
                QCOMPARE(State(*view), State(*reference));
            }

        // Clicks, on an item, on it again with Ctrl, below the last one and by dragging, and the pixels.
        const QPoint points[] = {{5, 3}, {5, height - 5}, {5, height / 2}};
        for (const QPoint& at : points)
            for (const Qt::KeyboardModifiers modifiers :
                 {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::ControlModifier)}) {
                for (QAbstractItemView* each : both)
                    QTest::mouseClick(each->viewport(), Qt::LeftButton, modifiers, at);
                QCOMPARE(State(*view), State(*reference));
            }
        for (QAbstractItemView* each : both) {
            QTest::mousePress(each->viewport(), Qt::LeftButton, {}, QPoint(5, 2));
            QTest::mouseMove(each->viewport(), QPoint(5, height - 3));
            QTest::mouseRelease(each->viewport(), Qt::LeftButton, {}, QPoint(5, height - 3));
        }
        QCOMPARE(State(*view), State(*reference));
        focus->setFocus();
        QCOMPARE(view->grab().toImage(), reference->grab().toImage());
    }

    // Millions of items: the last one reached, shown and hit, and places far above it still in range.
    void millionsOfItems() {
        const int count = 30'000'000;
        CountModel model(count);
        UniformListView view;
        view.setModel(&model);
        view.resize(120, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const int rowHeight = view.visualRect(model.index(0, 0)).height();
        QVERIFY(rowHeight > 0);
        const int page = view.viewport()->height() / rowHeight;
        QCOMPARE(view.verticalScrollBar()->maximum(), count - page);
        QTest::keyClick(&view, Qt::Key_End);
        QCOMPARE(view.currentIndex().row(), count - 1);
        QCOMPARE(view.verticalScrollBar()->value(), count - page);
        const QRect last = view.visualRect(model.index(count - 1, 0));
        QVERIFY(view.viewport()->rect().contains(last));
        QCOMPARE(view.indexAt(last.center()).row(), count - 1);
        QTest::keyClick(&view, Qt::Key_PageUp);
        QCOMPARE(view.currentIndex().row(), count - page);
        QCOMPARE(view.selectionModel()->selectedIndexes().size(), 1);
        QVERIFY(view.visualRect(model.index(0, 0)).top() < -1000000);
    }
};

QTEST_MAIN(TestUniformListView)
#include "TestUniformListView.moc"
