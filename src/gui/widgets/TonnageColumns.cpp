/*
 * Lays out constraint lines of the form "a<=b<=c" as padded columns for display, while the list
 * items keep their own text. A delegate pads a line as it is painted, from widths counted in
 * characters, so the columns line up just as long as list and heading share the fixed-pitch font.
 * AlignTonnageColumns ties the list model's change signals to one function that measures the lines
 * again, hands the widths to the delegate and rebuilds the heading from the same widths.
 */
#include "widgets/TonnageColumns.h"

#include <QAbstractItemModel>
#include <QFontDatabase>
#include <QLabel>
#include <QListWidget>
#include <QStringList>
#include <QStyle>
#include <QStyledItemDelegate>

#include <algorithm>

namespace kalvera {

namespace {

const QString kMinHeading = QStringLiteral("Min. tonnage");
const QString kStockpileHeading = QStringLiteral("Stockpile");
const QString kMaxHeading = QStringLiteral("Max. Tonnage");
const QString kBetween = QStringLiteral(" <= ");

// Splits at each "<=" and trims: "10<=North<=250" gives "10", "North", "250". A name holding "<="
// itself gives more than three parts, and such a line is neither measured nor padded.
QStringList Parts(const QString& line) {
    QStringList parts = line.split(QStringLiteral("<="));
    for (QString& part : parts)
        part = part.trimmed();
    return parts;
}

int Length(const QString& text) {
    return static_cast<int>(text.size());
}

class ColumnsDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    TonnageColumnWidths widths;

    QString displayText(const QVariant& value, const QLocale& locale) const override {
        if (value.typeId() != QMetaType::QString)
            return QStyledItemDelegate::displayText(value, locale);
        return TonnageLineInColumns(value.toString(), widths);
    }
};

} // namespace

TonnageColumnWidths TonnageWidthsFor(const QListWidget& lines) {
    // The headings set the least widths, so an empty list still gives 12, 9 and 12 characters.
    TonnageColumnWidths w{Length(kMinHeading), Length(kStockpileHeading), Length(kMaxHeading)};
    for (int row = 0; row < lines.count(); ++row) {
        const QStringList parts = Parts(lines.item(row)->text());
        if (parts.size() != 3)
            continue;
        w.min = std::max(w.min, Length(parts[0]));
        w.stockpile = std::max(w.stockpile, Length(parts[1]));
        w.max = std::max(w.max, Length(parts[2]));
    }
    return w;
}

QString TonnageLineInColumns(const QString& line, const TonnageColumnWidths& widths) {
    const QStringList parts = Parts(line);
    if (parts.size() != 3)
        return line;
    // Numbers right-aligned under their headings, the name left-aligned.
    return parts[0].rightJustified(widths.min) + kBetween + parts[1].leftJustified(widths.stockpile) +
           kBetween + parts[2].rightJustified(widths.max);
}

QString TonnageHeadingInColumns(const TonnageColumnWidths& widths) {
    // Blanks as wide as " <= ", four characters, keep the headings over their columns.
    const QString gap(kBetween.size(), QLatin1Char(' '));
    return kMinHeading.rightJustified(widths.min) + gap + kStockpileHeading.leftJustified(widths.stockpile) +
           gap + kMaxHeading.rightJustified(widths.max);
}

void AlignTonnageColumns(QLabel* heading, QListWidget* lines) {
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    heading->setFont(fixed);
    lines->setFont(fixed);
    heading->setTextFormat(Qt::PlainText);
    // The list draws its text inside its frame and the item's margin: start the heading there too.
    heading->setIndent(lines->frameWidth() +
                       lines->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, lines) + 1);
    // The view does not take ownership of its delegate; the parent given here deletes it.
    auto* delegate = new ColumnsDelegate(lines);
    lines->setItemDelegate(delegate);
    auto update = [heading, lines, delegate] {
        delegate->widths = TonnageWidthsFor(*lines);
        heading->setText(TonnageHeadingInColumns(delegate->widths));
        lines->viewport()->update();
    };
    QAbstractItemModel* model = lines->model();
    // With the heading as context object, these connections end when the label is destroyed.
    QObject::connect(model, &QAbstractItemModel::rowsInserted, heading, update);
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, heading, update);
    QObject::connect(model, &QAbstractItemModel::dataChanged, heading, update);
    QObject::connect(model, &QAbstractItemModel::modelReset, heading, update);
    update();
}

} // namespace kalvera
