#pragma once

#include "database/TableBrowse.h"

#include <QAbstractTableModel>
#include <QTableView>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kalvera {

// The rows of a table list. Cells are kept packed as the core reads them and turned into QString only
// when the view paints them. A list may also be given only the keys of its records with a reader: the
// rows are then read block by block as they are shown, so a table of 100 000 records opens at once.
class ListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using RowReader = std::function<std::vector<ListRow>(const std::vector<std::int64_t>& keys)>;
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void InsertColumn(int column, const QString& heading, Qt::Alignment alignment);
    void InsertRow(int row, ListRow values);
    void SetCell(int row, int column, const QString& text);
    void RemoveRow(int row);
    void ReplaceRow(int row, ListRow values);
    void SetRows(std::vector<ListRow> rows);
    void SetKeys(const std::vector<std::int64_t>& keys, RowReader reader);
    // The row's cells, read first when they have not been.
    const ListRow& Row(int row) const;
    std::int64_t Key(int row) const { return rows_.at(static_cast<std::size_t>(row)).key; }

private:
    void Load(int row) const;

    std::vector<QString> headings_;
    std::vector<Qt::Alignment> alignments_;
    mutable std::vector<ListRow> rows_;
    mutable std::vector<bool> loaded_;
    RowReader reader_;
};

// The report-style list of every table dialog: whole rows are selected, and the columns are the fields
// of a table definition. A column opens as wide as its heading plus 15 pixels and as its widest value
// among the first rows, so names and values are readable without reading the whole table; widths the
// user sets by dragging are kept for that dialog's list while the program runs.
class CListCtrlEx : public QTableView {
    Q_OBJECT
public:
    explicit CListCtrlEx(QWidget* parent = nullptr);

    // Rows whose values set the opening widths: the first block that is read anyway.
    static constexpr int kFittedRows = 256;

    // Inserts a column as wide as its heading text in the list's font plus 15 pixels. subItem and mask
    // are kept for the callers' sake; a column's sub-item is its index here. Returns the column index.
    int AddColumn(const QString& heading, int column, int subItem = -1, int mask = 0, int width = -1,
                  Qt::Alignment format = Qt::AlignLeft);
    // Column 0 inserts a row at `row`; any other column sets that cell of the row. Returns the row, or
    // -1 when the row does not exist. No caller passes an image.
    int AddItem(int row, int column, const QString& text, int image = -1);

    // Fills the list at once: the columns, then the rows.
    void SetColumns(const std::vector<std::string>& headings);
    void SetRows(std::vector<ListRow> rows);
    // Lists the records by their keys; reader gives the rows of the keys that come into view.
    void SetKeys(const std::vector<std::int64_t>& keys, ListModel::RowReader reader);
    void AppendRow(ListRow row);
    void ReplaceRow(int row, ListRow values);
    void RemoveRow(int row);

    int RowCount() const { return model_->rowCount(); }
    const ListRow& Row(int row) const { return model_->Row(row); }
    std::int64_t Key(int row) const { return model_->Key(row); }
    QString CellText(int row, int column) const;

    // Several rows (shift and control clicks) or one.
    void SetMultipleSelection(bool multiple);
    // Selected rows in list order.
    std::vector<int> SelectedRows() const;
    // The row last clicked, when it is selected; -1 otherwise.
    int SelectionMark() const;
    void SelectRow(int row, bool add = true);

    // Widens the columns to the heading and the values of the first rows, or to the widths the user
    // chose in this dialog's list before.
    void FitColumns();

    // Forgets the widths users chose (tests).
    static void ForgetChosenWidths();

signals:
    // Enter or a double click on a row; a dialog that can modify the row's record connects it. While
    // nothing is connected, Enter goes to the dialog's default button.
    void RowActivated(int row);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Which list of which dialog, for the widths the user chose.
    QString WidthKey() const;
    int TextWidth(const QString& text) const;
    void SetWidth(int column, int width);
    void OnSectionResized(int column, int oldWidth, int newWidth);
    void WidenFor(int row);

    ListModel* model_;
    bool settingWidths_ = false;
};

} // namespace kalvera
