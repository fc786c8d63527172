#include "widgets/ListSelection.h"

#include <QItemSelection>
#include <QListWidget>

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

} // namespace kalvera
