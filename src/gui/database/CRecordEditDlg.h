#pragma once

#include "database/RecordEdit.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLineEdit;

namespace kalvera {

class QtUserInterface;

// Object name of a field's edit box in the edit dialogs: "sio2Edit", "costFactorEdit", "nameEdit".
QString EditObjectName(std::string_view field);

// What the record edit dialogs share: one edit box per field of the table, filled from a record and
// read back into it by OK with the table's validation. OK also runs the caller's check against the
// table and the save itself, so that anything refused, by us or by the engine, keeps the dialog open
// with everything typed and the refused field focused.
class CRecordEditDlg : public QDialog {
    Q_OBJECT
public:
    ~CRecordEditDlg() override;

    using Check = std::function<std::optional<RecordRefusal>(const EditRecord&)>;
    using Save = std::function<void(const EditRecord&)>; // throws on an engine refusal
    void SetSave(Check check, Save save);

    // The record as OK accepted it.
    const EditRecord& Record() const { return record_; }
    void accept() override;

protected:
    CRecordEditDlg(RecordTable table, EditRecord record, QtUserInterface& ui, QWidget* parent);
    // Finds the edit boxes of the template (after setupUi) and shows the record in them.
    void BindFields();
    // Reads every box into the record; false after showing the message of the first refused box. The
    // standard deviations button takes the names as they stand: they are checked when OK saves.
    enum class NameRules { Check, Skip };
    bool ReadFields(NameRules rules = NameRules::Check);
    FieldInput ReadField(int index, const QString& text) const;

    RecordTable table_;
    EditRecord record_;
    QtUserInterface& messages_;

private:
    void Refuse(std::size_t field, const QString& text);

    std::vector<QLineEdit*> edits_;
    Check check_;
    Save save_;
};

// The edit dialog of a table, opened on a record.
std::unique_ptr<CRecordEditDlg> MakeRecordEditDialog(RecordTable table, EditRecord record,
                                                     QtUserInterface& ui, QWidget* parent);

} // namespace kalvera
