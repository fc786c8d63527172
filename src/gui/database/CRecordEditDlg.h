#pragma once

#include "database/RecordEdit.h"

#include <QDialog>

#include <memory>
#include <vector>

class QLineEdit;

namespace kalvera {

class QtUserInterface;

// Object name of a field's edit box in the edit dialogs: "sio2Edit", "costFactorEdit", "nameEdit".
QString EditObjectName(std::string_view field);

// What the record edit dialogs share: one edit box per field of the table, filled from a record and
// read back into it by OK with the table's validation. A refused field keeps the dialog open on it.
class CRecordEditDlg : public QDialog {
    Q_OBJECT
public:
    ~CRecordEditDlg() override;

    // The record as OK accepted it.
    const EditRecord& Record() const { return record_; }
    void accept() override;

protected:
    CRecordEditDlg(RecordTable table, EditRecord record, QtUserInterface& ui, QWidget* parent);
    // Finds the edit boxes of the template (after setupUi) and shows the record in them.
    void BindFields();
    // Reads every box into the record; false after showing the message of the first refused box.
    bool ReadFields();
    FieldInput ReadField(int index, const QString& text) const;

    RecordTable table_;
    EditRecord record_;
    QtUserInterface& messages_;

private:
    std::vector<QLineEdit*> edits_;
};

// The edit dialog of a table, opened on a record.
std::unique_ptr<CRecordEditDlg> MakeRecordEditDialog(RecordTable table, EditRecord record,
                                                     QtUserInterface& ui, QWidget* parent);

} // namespace kalvera
