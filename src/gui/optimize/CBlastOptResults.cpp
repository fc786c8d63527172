#include "optimize/CBlastOptResults.h"
#include "ui_CBlastOptResults.h"

#include "app/QtUserInterface.h"
#include "database/DatabaseError.h"
#include "optimize/PrintReportText.h"

#include <QDialogButtonBox>
#include <QPushButton>

namespace kalvera {

QString ReportForDisplay(const std::string& report) {
    QString text = QString::fromStdString(report);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

std::string ReportFromDisplay(const QString& text) {
    QString report = text;
    report.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return report.toStdString();
}

CBlastOptResults::CBlastOptResults(Database& db, const std::string& report, BlastStockpileInput blend,
                                   QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::CBlastOptResults>()), db_(db), blend_(std::move(blend)) {
    ui_->setupUi(this);
    ui_->reportEdit->setFont(ReportFont());
    ui_->reportEdit->setPlainText(ReportForDisplay(report));
    connect(ui_->printButton, &QPushButton::clicked, this, &CBlastOptResults::OnPrint);
    connect(ui_->stockpileButton, &QPushButton::clicked, this, &CBlastOptResults::OnStockpile);
    connect(ui_->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
}

CBlastOptResults::~CBlastOptResults() = default;

std::string CBlastOptResults::ReportText() const {
    return ReportFromDisplay(ui_->reportEdit->toPlainText());
}

void CBlastOptResults::OnPrint() {
    // What is printed is the text as the user may have edited it.
    PrintReportText(this, QString::fromStdString(ReportText()));
}

void CBlastOptResults::OnStockpile() {
    // Message boxes of the save stand over this dialog.
    QtUserInterface ui(this);
    try {
        SaveBlastStockpile(db_, ui, blend_);
    } catch (const DatabaseError& e) {
        // Nothing was written; the dialog stays open so the user can try another name.
        ui.ShowError(QString::fromStdString(e.what()));
    }
}

} // namespace kalvera
