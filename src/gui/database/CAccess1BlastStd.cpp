/*
 * Shows a blast's standard deviations in one line edit per field and hands back the edited set.
 * The constructor fills edits_ in the order of BlastStdFields(), so an index means the same
 * deviation in edits_ and values_. accept() replaces values_ only after every edit was read, so a
 * refused field leaves the old set whole.
 */
#include "database/CAccess1BlastStd.h"

#include "widgets/HelpDialog.h"

#include "database/CRecordEditDlg.h"
#include "widgets/NumberField.h"
#include "widgets/QtUserInterface.h"

#include "ui_CAccess1BlastStd.h"

#include <QLocale>

namespace kalvera {

CAccess1BlastStd::CAccess1BlastStd(const std::string& name, const Values_t& values, QtUserInterface& ui,
                                   QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::CAccess1BlastStd>()), messages_(ui), values_(values) {
    ui_->setupUi(this);
    InstallDialogHelp(this, QStringLiteral("tables.html#edit"));
    connect(ui_->buttonBox, &QDialogButtonBox::accepted, this, &CAccess1BlastStd::accept);
    connect(ui_->buttonBox, &QDialogButtonBox::rejected, this, &CAccess1BlastStd::reject);
    // Wide enough for its caption beside the title bar's buttons.
    setMinimumWidth(fontMetrics().horizontalAdvance(windowTitle()) + 160);
    ui_->nameEdit->setText(QString::fromStdString(name));
    ui_->nameEdit->setEnabled(false);
    const auto& fields = BlastStdFields();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        // The form must hold a QLineEdit under the object name derived from each field.
        auto* edit = findChild<QLineEdit*>(EditObjectName(fields[i].field));
        edit->setText(QString::fromStdString(FormatEditValue(EditFieldType::Single, values_[i])));
        edits_.push_back(edit);
    }
}

CAccess1BlastStd::~CAccess1BlastStd() = default;

void CAccess1BlastStd::accept() {
    Values_t read = values_;
    for (std::size_t i = 0; i < edits_.size(); ++i) {
        FieldInput input = ReadStdField(edits_[i]->text().toStdString());
        bool ok = false;
        // With a decimal-comma locale, "1,5" reads here as 1.5. If ReadStdField refused the typed
        // form, it gets "1.5" instead, so its own checks still apply; 17 digits keep the double
        // exact.
        const double number = QLocale().toDouble(edits_[i]->text().trimmed(), &ok);
        if (!input.value && ok) // a number in the user's own form
            input = ReadStdField(QString::number(number, 'g', 17).toStdString());
        if (!input.value) {
            RefuseField(messages_, edits_[i], QString::fromStdString(input.error));
            return;
        }
        read[i] = std::get<double>(*input.value);
    }
    values_ = read;
    QDialog::accept();
}

} // namespace kalvera
