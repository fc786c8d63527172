#pragma once

#include <QString>

class QLabel;
class QListWidget;

namespace kalvera {

// Shows the tonnage constraint lines ("min<=stockpile<=max") in three columns under the heading label that
// names them, both in a fixed-pitch font; the lines' own text is unchanged. The columns widen with the
// longest entry whenever the list changes.
void AlignTonnageColumns(QLabel* heading, QListWidget* lines);

// The line as shown in its columns, and the heading over such lines; widths are in characters.
struct TonnageColumnWidths {
    int min = 0, stockpile = 0, max = 0;
};
TonnageColumnWidths TonnageWidthsFor(const QListWidget& lines);
QString TonnageLineInColumns(const QString& line, const TonnageColumnWidths& widths);
QString TonnageHeadingInColumns(const TonnageColumnWidths& widths);

} // namespace kalvera
