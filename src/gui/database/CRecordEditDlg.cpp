/*
 * Moves a record between its stored values and the edit boxes of a dialog, matching boxes to
 * fields by object name. BindFields looks the boxes up and fills them, and edits_ then holds them
 * in field order, so one index serves fields, boxes and values. OK runs through accept: ReadFields
 * takes the boxes into record_, the check and the save then work on that record, and the dialog
 * closes only when none of them refused.
 */
#include "database/CRecordEditDlg.h"

#include "database/CAccess1Additive.h"
#include "database/CAccess1Blast.h"
#include "database/CAccess1Coal.h"
#include "database/CAccess1Crude.h"
#include "database/CAccess1Stockpile.h"
#include "widgets/HelpDialog.h"
#include "widgets/NameField.h"
#include "widgets/NumberField.h"
#include "widgets/QtUserInterface.h"

#include <QLayout>
#include <QLineEdit>
#include <QLocale>

#include <exception>
#include <stdexcept>

namespace kalvera {

// The list is needed because lowering the first letter alone would turn "CaO" into "caOEdit"
// instead of "caoEdit". An empty field name gives just "Edit".
QString EditObjectName(std::string_view field) {
    // Chemical formulas are written in lower case whole; other names in camel case.
    static const std::vector<std::string_view> formulas = {
        "SiO2", "Al2O3", "Fe2O3", "CaO", "MgO", "LOI", "SO3", "K2O", "Na2O", "TiO2", "P2O5", "Cl", "BTU"};
    QString name = QString::fromUtf8(field.data(), static_cast<qsizetype>(field.size()));
    if (std::find(formulas.begin(), formulas.end(), field) != formulas.end())
        name = name.toLower();
    else if (!name.isEmpty())
        name[0] = name[0].toLower();
    return name + QStringLiteral("Edit");
}

CRecordEditDlg::CRecordEditDlg(RecordTable table, EditRecord record, QtUserInterface& ui, QWidget* parent)
    : QDialog(parent), table_(table), record_(std::move(record)), messages_(ui) {}

CRecordEditDlg::~CRecordEditDlg() = default;

// Has to run before ReadFields, which walks edits_ and would otherwise find no box to read. A
// field without a matching box throws, so a template that lacks one fails on opening and not on
// saving.
void CRecordEditDlg::BindFields() {
    InstallDialogHelp(this, QStringLiteral("tables.html#edit"));
    if (layout())
        layout()->setSizeConstraint(QLayout::SetFixedSize);
    const auto& fields = EditFields(table_);
    edits_.clear();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        auto* edit = findChild<QLineEdit*>(EditObjectName(fields[i].field));
        if (!edit)
            throw std::logic_error("edit box missing for field " + std::string(fields[i].field));
        if (fields[i].type == EditFieldType::Text) {
            LimitNameLength(edit);
            // Room for a usual name without scrolling; the dialog holds no list, so it keeps its size.
            edit->setMinimumWidth(edit->fontMetrics().averageCharWidth() * 32);
        }
        edit->setText(QString::fromStdString(FormatEditValue(fields[i].type, record_.values.at(i))));
        edits_.push_back(edit);
    }
}

FieldInput CRecordEditDlg::ReadField(int index, const QString& text) const {
    FieldInput input = ReadEditField(table_, index, text.toStdString());
    if (input.value || EditFields(table_).at(static_cast<std::size_t>(index)).type == EditFieldType::Text)
        return input;
    // The C form is what the boxes show; a number in the user's own form is taken too.
    bool ok = false;
    // With a default locale that writes a decimal comma, "1,5" is read as 1.5 and goes back
    // through the same validation as "1.5". Seventeen significant digits carry a double through
    // text unchanged. Text that is no number in this form either keeps the first refusal.
    const double number = QLocale().toDouble(text.trimmed(), &ok);
    if (ok)
        input = ReadEditField(table_, index, QString::number(number, 'g', 17).toStdString());
    return input;
}

bool CRecordEditDlg::ReadFields(NameRules rules) {
    const auto& fields = EditFields(table_);
    // Values are gathered in a copy, so a box refused halfway leaves record_ as it was.
    EditRecord read = record_;
    for (std::size_t i = 0; i < edits_.size(); ++i) {
        if (rules == NameRules::Skip && fields[i].type == EditFieldType::Text) {
            read.values[i] = edits_[i]->text().toStdString();
            continue;
        }
        const FieldInput input = ReadField(static_cast<int>(i), edits_[i]->text());
        if (!input.value) {
            Refuse(i, QString::fromStdString(input.error));
            return false;
        }
        read.values[i] = *input.value;
    }
    record_ = std::move(read);
    return true;
}

void CRecordEditDlg::Refuse(std::size_t field, const QString& text) {
    RefuseField(messages_, edits_.at(field), text);
}

void CRecordEditDlg::SetSave(Check check, Save save) {
    check_ = std::move(check);
    save_ = std::move(save);
}

void CRecordEditDlg::accept() {
    if (!ReadFields())
        return;
    // Both callbacks may reach the database, and an exception from either must not pass into Qt's
    // event loop. Each return here skips QDialog::accept, which is what keeps the dialog and its
    // typed text open for another try.
    try {
        if (check_) {
            if (const std::optional<RecordRefusal> refused = check_(record_)) {
                Refuse(static_cast<std::size_t>(refused->field),
                       QString::fromStdString(FormatMessage(refused->refusal.id, refused->refusal.args)));
                return;
            }
        }
        if (save_)
            save_(record_);
    } catch (const std::exception& e) {
        // What only the engine can know (a record locked by another program): its text, the edit kept.
        messages_.ShowError(QString::fromUtf8(e.what()));
        return;
    }
    QDialog::accept();
}

std::unique_ptr<CRecordEditDlg> MakeRecordEditDialog(RecordTable table, EditRecord record,
                                                     QtUserInterface& ui, QWidget* parent) {
    // Coal leaves the switch for the return below it, which also gives the function a result on
    // every path.
    switch (table) {
    case RecordTable::Blast:
        return std::make_unique<CAccess1Blast>(std::move(record), ui, parent);
    case RecordTable::Stockpile:
        return std::make_unique<CAccess1Stockpile>(std::move(record), ui, parent);
    case RecordTable::Crude:
        return std::make_unique<CAccess1Crude>(std::move(record), ui, parent);
    case RecordTable::Additive:
        return std::make_unique<CAccess1Additive>(std::move(record), ui, parent);
    case RecordTable::Coal:
        break;
    }
    return std::make_unique<CAccess1Coal>(std::move(record), ui, parent);
}

} // namespace kalvera
