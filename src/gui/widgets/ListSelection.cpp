#include "widgets/ListSelection.h"

#include <QFontMetrics>
#include <QItemSelection>
#include <QListWidget>

#include <algorithm>
#include <array>
#include <functional>
#include <utility>

namespace kalvera {

void SetSelectedRows(QListWidget& list, const std::vector<int>& rows) {
    QAbstractItemModel* model = list.model();
    QItemSelection selection;
    // Runs of neighbouring rows become one range each.
    for (size_t i = 0; i < rows.size();) {
        size_t end = i + 1;
        while (end < rows.size() && rows[end] == rows[end - 1] + 1)
            ++end;
        selection.append(QItemSelectionRange(model->index(rows[i], 0), model->index(rows[end - 1], 0)));
        i = end;
    }
    list.selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

std::vector<int> SelectedRows(const QListWidget& list) {
    std::vector<int> rows;
    for (const QItemSelectionRange& range : list.selectionModel()->selection())
        for (int row = range.top(); row <= range.bottom(); ++row)
            rows.push_back(row);
    // Ranges of one selection may overlap.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

void FitUniformItems(QListWidget& list) {
    list.setUniformItemSizes(true);
    const int count = list.count();
    if (count == 0)
        return;
    // The view takes its one size from the last item: that item is given the size the widest text
    // needs, which is what the view measured item by item before.
    QListWidgetItem* last = list.item(count - 1);
    last->setSizeHint(QSize());
    // Shaping every text costs as much as the layout it replaces. A text of printable ASCII is as wide as
    // the sum of its characters' advances but for kerning, a pixel or so: of those texts only the widest
    // sums are shaped, all of them in a list of up to that many; any other text is shaped.
    constexpr size_t kShaped = 256;
    const QFontMetrics metrics(list.font());
    std::array<int, 128> advance{};
    for (char16_t c = 0x20; c < 0x7f; ++c)
        advance[c] = metrics.horizontalAdvance(QChar(c));
    std::vector<std::pair<int, int>> plain; // (sum of advances, row)
    std::vector<int> shaped;
    for (int row = 0; row < count; ++row) {
        const QString text = list.item(row)->text();
        int sum = 0;
        const bool ascii = std::all_of(text.begin(), text.end(), [&](QChar c) {
            sum += c.unicode() >= 0x20 && c.unicode() < 0x7f ? advance[c.unicode()] : 0;
            return c.unicode() >= 0x20 && c.unicode() < 0x7f;
        });
        if (ascii)
            plain.emplace_back(sum, row);
        else
            shaped.push_back(row);
    }
    if (plain.size() > kShaped)
        std::nth_element(plain.begin(), plain.begin() + kShaped, plain.end(), std::greater<>());
    for (size_t i = 0; i < plain.size() && i < kShaped; ++i)
        shaped.push_back(plain[i].second);
    int widestRow = count - 1, widest = -1;
    for (int row : shaped)
        if (const int width = metrics.horizontalAdvance(list.item(row)->text()); width > widest) {
            widest = width;
            widestRow = row;
        }
    const QSize widestSize = list.sizeHintForIndex(list.model()->index(widestRow, 0));
    const QSize lastSize = list.sizeHintForIndex(list.model()->index(count - 1, 0));
    last->setSizeHint(widestSize.expandedTo(lastSize));
}

} // namespace kalvera
