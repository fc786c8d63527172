#pragma once

#include <vector>

class QListWidget;

namespace kalvera {

// Makes exactly these rows (ascending) the selection of the list, in one change of its selection model:
// item by item, each change searches every range selected so far, which takes most of a second on a
// whole quarry. The current item stays where it was.
void SetSelectedRows(QListWidget& list, const std::vector<int>& rows);

// The selected rows, ascending, read from the selection's ranges: asking each item whether it is
// selected searches every range, which a selection made of many clicks makes quadratic.
std::vector<int> SelectedRows(const QListWidget& list);

// Lays the list out with one item size, as wide as its widest text: measuring every item at each layout
// takes most of the time a whole quarry's list takes to show. Called again after the items change.
void FitUniformItems(QListWidget& list);

} // namespace kalvera
