#pragma once

#include <vector>

class QListWidget;

namespace kalvera {

// Makes exactly these rows (ascending) the selection of the list, in one change of its selection model:
// item by item, each change searches every range selected so far, which takes most of a second on a
// whole quarry. The current item stays where it was.
void SetSelectedRows(QListWidget& list, const std::vector<int>& rows);

} // namespace kalvera
