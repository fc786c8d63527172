/*
 * Provides the database dialogs' table list: ListModel holds the rows, and CListCtrlEx displays
 * them and manages column widths. A list is filled either with complete rows or with bare keys, in
 * which case Row() has Load() fetch a block through the reader when a row is first needed. rows_
 * and loaded_ must keep the same length and order, as must headings_ and alignments_. Columns are
 * to be added before the rows are set, because FitColumns() measures only columns that exist.
 * Widths the user drags are shared by all lists and win over measured ones.
 */
#include "database/CListCtrlEx.h"

#include <QFontMetrics>
#include <QHash>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMetaMethod>

#include <algorithm>
#include <exception>

namespace kalvera {

namespace {

QString ToQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Widths chosen by dragging, per dialog list and column heading, for as long as the program runs.
QHash<QString, QHash<QString, int>>& ChosenWidths() {
    static QHash<QString, QHash<QString, int>> widths;
    return widths;
}

} // namespace

int ListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(headings_.size());
}

const ListRow& ListModel::Row(int row) const {
    // loaded_.at() throws for a row outside the list, before Load() can index with it. The
    // returned reference lasts only until rows_ changes.
    if (!loaded_.at(static_cast<std::size_t>(row)))
        Load(row);
    return rows_[static_cast<std::size_t>(row)];
}

void ListModel::Load(int row) const {
    // A screenful and more at a time: one query per block rather than one per row.
    constexpr int kBlock = 256;
    // Row 300 gives 300 - 44 = 256, so in a list of 600 rows the block is 256 to 511; in one of
    // 400 it ends at 399.
    const int first = row - row % kBlock;
    const int last = std::min(rowCount(), first + kBlock);
    std::vector<std::int64_t> keys;
    std::vector<int> rows;
    // Rows already loaded are skipped, so values put in by an edit or insertion are not
    // overwritten.
    for (int r = first; r < last; ++r)
        if (!loaded_[static_cast<std::size_t>(r)]) {
            keys.push_back(rows_[static_cast<std::size_t>(r)].key);
            rows.push_back(r);
        }
    std::vector<ListRow> read;
    try {
        if (reader_)
            read = reader_(keys);
    } catch (const std::exception&) {
        // Painting cannot report an engine error; the rows stay blank until the dialog is opened again.
    }
    std::size_t next = 0;
    // The reader must return records in the order of the keys. For keys 7, 8, 9 and records 7 and
    // 9, the row of key 8 finds 9 next, stays blank and leaves 9 for its own row.
    for (int r : rows) {
        ListRow& target = rows_[static_cast<std::size_t>(r)];
        // A record that another program deleted since the keys were read is left out by the reader.
        if (next < read.size() && read[next].key == target.key)
            target = std::move(read[next++]);
        // Set even for a missing record or a failed read, so painting does not repeat the query
        // for each cell.
        loaded_[static_cast<std::size_t>(r)] = true;
    }
}

QVariant ListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (role == Qt::DisplayRole)
        return ToQString(Row(index.row()).Cell(static_cast<std::size_t>(index.column())));
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(alignments_[static_cast<std::size_t>(index.column())] | Qt::AlignVCenter);
    return {};
}

QVariant ListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return {};
    if (role == Qt::DisplayRole)
        return headings_[static_cast<std::size_t>(section)];
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(alignments_[static_cast<std::size_t>(section)] | Qt::AlignVCenter);
    return {};
}

void ListModel::InsertColumn(int column, const QString& heading, Qt::Alignment alignment) {
    column = std::clamp(column, 0, columnCount());
    // The position is clamped first because the begin call must announce exactly where the column
    // goes.
    beginInsertColumns({}, column, column);
    headings_.insert(headings_.begin() + column, heading);
    alignments_.insert(alignments_.begin() + column, alignment);
    endInsertColumns();
}

void ListModel::InsertRow(int row, ListRow values) {
    row = std::clamp(row, 0, rowCount());
    beginInsertRows({}, row, row);
    rows_.insert(rows_.begin() + row, std::move(values));
    // Marked as loaded so that the reader is not asked for a row given in full.
    loaded_.insert(loaded_.begin() + row, true);
    endInsertRows();
}

void ListModel::SetCell(int row, int column, const QString& text) {
    // Loads the row first; otherwise a later Load() would replace it and lose the new text.
    Row(row);
    rows_.at(static_cast<std::size_t>(row)).SetCell(static_cast<std::size_t>(column), text.toStdString());
    const QModelIndex cell = index(row, column);
    emit dataChanged(cell, cell, {Qt::DisplayRole});
}

void ListModel::RemoveRow(int row) {
    // The row is not clamped here and must be an existing one.
    beginRemoveRows({}, row, row);
    rows_.erase(rows_.begin() + row);
    loaded_.erase(loaded_.begin() + row);
    endRemoveRows();
}

void ListModel::ReplaceRow(int row, ListRow values) {
    rows_.at(static_cast<std::size_t>(row)) = std::move(values);
    // Keeps a later block load from overwriting the new values.
    loaded_[static_cast<std::size_t>(row)] = true;
    emit dataChanged(index(row, 0), index(row, std::max(0, columnCount() - 1)), {Qt::DisplayRole});
}

void ListModel::SetRows(std::vector<ListRow> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    loaded_.assign(rows_.size(), true);
    reader_ = nullptr;
    endResetModel();
}

// Rows start with only their key, and the reader is kept for Load(), so whatever it refers to must
// stay valid while rows are still to be loaded.
void ListModel::SetKeys(const std::vector<std::int64_t>& keys, RowReader reader) {
    beginResetModel();
    rows_.clear();
    rows_.reserve(keys.size());
    for (std::int64_t key : keys)
        rows_.emplace_back(key);
    loaded_.assign(rows_.size(), false);
    reader_ = std::move(reader);
    endResetModel();
}

CListCtrlEx::CListCtrlEx(QWidget* parent) : QTableView(parent), model_(new ListModel(this)) {
    setModel(model_);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    setShowGrid(false);
    setAlternatingRowColors(false);
    verticalHeader()->hide();
    // Fixed row heights keep scrolling through a large table cheap.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(false);
    SetMultipleSelection(true);
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, &CListCtrlEx::OnSectionResized);
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            emit RowActivated(index.row());
    });
}

QString CListCtrlEx::WidthKey() const {
    // For example kalvera::CBlastrecords/recordList. window() is the dialog only once the list
    // sits inside it, and while the dialog is being built the class name is that of the class
    // whose constructor is running.
    return QString::fromLatin1(window()->metaObject()->className()) + QLatin1Char('/') + objectName();
}

int CListCtrlEx::TextWidth(const QString& text) const {
    return fontMetrics().horizontalAdvance(text) + 15;
}

void CListCtrlEx::SetWidth(int column, int width) {
    // setColumnWidth() emits sectionResized at once; the flag keeps OnSectionResized() from
    // storing a measured width as the user's choice.
    settingWidths_ = true;
    setColumnWidth(column, width);
    settingWidths_ = false;
}

void CListCtrlEx::OnSectionResized(int column, int /*oldWidth*/, int newWidth) {
    if (settingWidths_ || column < 0 || column >= model_->columnCount())
        return;
    const QString heading = model_->headerData(column, Qt::Horizontal).toString();
    // Keyed by heading rather than position, so columns with the same heading in one list share a
    // width.
    ChosenWidths()[WidthKey()][heading] = newWidth;
}

void CListCtrlEx::ForgetChosenWidths() {
    ChosenWidths().clear();
}

void CListCtrlEx::FitColumns() {
    const QHash<QString, int> chosen = ChosenWidths().value(WidthKey());
    // Measuring only the first rows keeps a long list from being loaded whole, since CellText()
    // loads what it reads.
    const int rows = std::min(model_->rowCount(), kFittedRows);
    for (int column = 0; column < model_->columnCount(); ++column) {
        const QString heading = model_->headerData(column, Qt::Horizontal).toString();
        if (const auto it = chosen.constFind(heading); it != chosen.constEnd()) {
            SetWidth(column, *it);
            continue;
        }
        int width = TextWidth(heading);
        for (int row = 0; row < rows; ++row)
            width = std::max(width, TextWidth(CellText(row, column)));
        SetWidth(column, width);
    }
}

// Grows columns for one new or changed row and never narrows them, so the rows fitted before still
// fit. A dragged width stays even if the text is longer.
void CListCtrlEx::WidenFor(int row) {
    const QHash<QString, int> chosen = ChosenWidths().value(WidthKey());
    for (int column = 0; column < model_->columnCount(); ++column) {
        if (chosen.contains(model_->headerData(column, Qt::Horizontal).toString()))
            continue;
        const int width = TextWidth(CellText(row, column));
        if (width > columnWidth(column))
            SetWidth(column, width);
    }
}

void CListCtrlEx::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Enter is taken over only while something is connected to RowActivated; otherwise, or with no
    // selected current row, QTableView handles the key.
    if (enter && event->modifiers() == Qt::NoModifier &&
        isSignalConnected(QMetaMethod::fromSignal(&CListCtrlEx::RowActivated))) {
        const int row = SelectionMark();
        if (row >= 0) {
            emit RowActivated(row);
            event->accept();
            return;
        }
    }
    QTableView::keyPressEvent(event);
}

int CListCtrlEx::AddColumn(const QString& heading, int column, int subItem, int mask, int width,
                           Qt::Alignment format) {
    (void)subItem;
    (void)mask;
    (void)width; // the width always follows the heading
    // A position past the end appends: 99 in a list of three columns becomes 3, which is returned.
    column = std::clamp(column, 0, model_->columnCount());
    model_->InsertColumn(column, heading, format);
    SetWidth(column, TextWidth(heading));
    return column;
}

int CListCtrlEx::AddItem(int row, int column, const QString& text, int image) {
    (void)image;
    // Column 0 creates the row and later columns fill an existing one, so column 0 comes first and
    // its return value is the row to use next. With four rows, row 99 is inserted at 4, while row
    // 99 with column 1 gives -1.
    if (column == 0) {
        row = std::clamp(row, 0, model_->rowCount());
        ListRow values;
        values.Append(text.toStdString());
        model_->InsertRow(row, std::move(values));
    } else {
        if (row < 0 || row >= model_->rowCount())
            return -1;
        model_->SetCell(row, column, text);
    }
    // A list filled cell by cell opens as wide as its first rows too.
    if (row < kFittedRows && column < model_->columnCount() && TextWidth(text) > columnWidth(column) &&
        !ChosenWidths().value(WidthKey()).contains(model_->headerData(column, Qt::Horizontal).toString()))
        SetWidth(column, TextWidth(text));
    return row;
}

void CListCtrlEx::SetColumns(const std::vector<std::string>& headings) {
    for (const auto& heading : headings)
        AddColumn(QString::fromStdString(heading), model_->columnCount());
}

void CListCtrlEx::SetRows(std::vector<ListRow> rows) {
    model_->SetRows(std::move(rows));
    FitColumns();
}

void CListCtrlEx::SetKeys(const std::vector<std::int64_t>& keys, ListModel::RowReader reader) {
    model_->SetKeys(keys, std::move(reader));
    FitColumns();
}

void CListCtrlEx::AppendRow(ListRow row) {
    model_->InsertRow(model_->rowCount(), std::move(row));
    WidenFor(model_->rowCount() - 1);
}

void CListCtrlEx::ReplaceRow(int row, ListRow values) {
    model_->ReplaceRow(row, std::move(values));
    WidenFor(row);
}

void CListCtrlEx::RemoveRow(int row) {
    model_->RemoveRow(row);
}

QString CListCtrlEx::CellText(int row, int column) const {
    return ToQString(model_->Row(row).Cell(static_cast<std::size_t>(column)));
}

void CListCtrlEx::SetMultipleSelection(bool multiple) {
    setSelectionMode(multiple ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

std::vector<int> CListCtrlEx::SelectedRows() const {
    std::vector<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        rows.push_back(index.row());
    // selectedRows() promises no order; callers get ascending positions.
    std::sort(rows.begin(), rows.end());
    return rows;
}

int CListCtrlEx::SelectionMark() const {
    const QModelIndex current = selectionModel()->currentIndex();
    // The current row can be deselected, as by Ctrl+click, and then does not count.
    if (!current.isValid() || !selectionModel()->isRowSelected(current.row(), {}))
        return -1;
    return current.row();
}

void CListCtrlEx::SelectRow(int row, bool add) {
    // With add the other selected rows remain, without it they are cleared; either way the row
    // becomes current, which SelectionMark() relies on.
    const auto flags =
        (add ? QItemSelectionModel::Select : QItemSelectionModel::ClearAndSelect) | QItemSelectionModel::Rows;
    selectionModel()->setCurrentIndex(model_->index(row, 0), flags);
}

} // namespace kalvera
