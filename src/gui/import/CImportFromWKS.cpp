/*
 * Lets the user pick one of three kinds of workbook source and a file. The radio buttons are the
 * only record of the kind: Kind reads them whenever it is needed, both to enable the matching edit
 * box and to form the source. The file path can be typed or filled in by the browse button.
 */
#include "import/CImportFromWKS.h"
#include "widgets/HelpDialog.h"

#include "ui_CImportFromWKS.h"

#include "messages/MessageTable.h"
#include "widgets/QtUserInterface.h"

namespace kalvera {

CImportFromWKS::CImportFromWKS(QtUserInterface& ui, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::CImportFromWKS>()), messages_(ui) {
    ui_->setupUi(this);
    InstallDialogHelp(this, QStringLiteral("imports.html#workbook"));
    connect(ui_->buttonBox, &QDialogButtonBox::accepted, this, &CImportFromWKS::accept);
    connect(ui_->buttonBox, &QDialogButtonBox::rejected, this, &CImportFromWKS::reject);
    // Switching from one button to another can toggle two of them and so call the handler twice.
    // That is harmless, since it works from the buttons' current state and not from the signal's
    // argument.
    for (QRadioButton* radio : {ui_->worksheetRadio, ui_->namedRangeRadio, ui_->cellRangeRadio})
        connect(radio, &QRadioButton::toggled, this, &CImportFromWKS::OnKindChanged);
    connect(ui_->browseButton, &QPushButton::clicked, this, &CImportFromWKS::OnBrowse);
    // Brings the edit boxes in line with the initial radio button, as no toggle has been signalled
    // to this dialog yet.
    OnKindChanged();
}

CImportFromWKS::~CImportFromWKS() = default;

WorkbookSource::Kind CImportFromWKS::Kind() const {
    if (ui_->namedRangeRadio->isChecked())
        return WorkbookSource::Kind::NamedRange;
    if (ui_->cellRangeRadio->isChecked())
        return WorkbookSource::Kind::CellRange;
    // Worksheet is the fallback, so it is also the answer when no button is checked.
    return WorkbookSource::Kind::Worksheet;
}

// All three texts are passed along with the kind; a disabled box keeps what was typed in it.
WorkbookSource CImportFromWKS::Source() const {
    return FormWorkbookSource(Kind(), ui_->worksheetEdit->text().toStdString(),
                              ui_->namedRangeEdit->text().toStdString(),
                              ui_->cellRangeEdit->text().toStdString());
}

std::string CImportFromWKS::WorkbookPath() const {
    return ui_->fileEdit->text().toStdString();
}

void CImportFromWKS::OnKindChanged() {
    const WorkbookSource::Kind kind = Kind();
    ui_->worksheetEdit->setEnabled(kind == WorkbookSource::Kind::Worksheet);
    ui_->namedRangeEdit->setEnabled(kind == WorkbookSource::Kind::NamedRange);
    ui_->cellRangeEdit->setEnabled(kind == WorkbookSource::Kind::CellRange);
}

void CImportFromWKS::OnBrowse() {
    // Both kinds of workbook are offered, the newer one too.
    const QString filter = QStringLiteral("Excel workbooks (*.xls *.xlsx);;") +
                           QtUserInterface::QtFileFilter(MessageText(msg::WorkbookFilter)) +
                           QStringLiteral(";;Excel workbooks (*.xlsx)");
    QString chosen;
    // The path box changes only when a file was chosen; otherwise it keeps its text.
    if (messages_.ChooseFile(QString::fromStdString(FormatMessage(msg::ImportBlastWorkbookTitle)), filter,
                             QStringLiteral("xls"), false, ui_->fileEdit->text(), chosen))
        ui_->fileEdit->setText(chosen);
}

} // namespace kalvera
