/*
 * Offers data sources in a list and keeps the resulting connection string in an edit box. Picking
 * a row only writes into that box, and ConnectionString reads only the box, so text typed
 * afterwards wins over the row.
 */
#include "database/CSelectDataSource.h"
#include "widgets/HelpDialog.h"

#include "ui_CSelectDataSource.h"

#include <QPushButton>

namespace kalvera {

namespace {

// A data source name inside a connection string is braced when it holds a character the string uses.
QString DsnAttribute(const QString& name) {
    // Inside braces a closing brace is doubled, so the name "a;b}" becomes "DSN={a;b}}}".
    if (name.contains(QLatin1Char(';')) || name.contains(QLatin1Char('{')) ||
        name.contains(QLatin1Char('}')) || name.contains(QLatin1Char('=')))
        return QStringLiteral("DSN={") + QString(name).replace(QLatin1String("}"), QLatin1String("}}")) +
               QLatin1Char('}');
    return QStringLiteral("DSN=") + name;
}

} // namespace

CSelectDataSource::CSelectDataSource(const std::vector<odbc::DataSource>& sources, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::CSelectDataSource>()) {
    ui_->setupUi(this);
    InstallDialogHelp(this, QStringLiteral("actual-stockpiles.html#refresh"));
    for (const odbc::DataSource& source : sources) {
        auto* item = new QTreeWidgetItem(ui_->sourceList);
        item->setText(0, QString::fromStdString(source.name));
        item->setText(1, QString::fromStdString(source.description));
    }
    ui_->sourceList->resizeColumnToContents(0);
    connect(ui_->sourceList, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        // The signal passes null when no item is current any more; the text then stays as it is.
        if (item)
            ui_->connectionEdit->setText(DsnAttribute(item->text(0)));
    });
    connect(ui_->sourceList, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        // Written again because the row may already be current, with its text edited since; the
        // double click accepts the row, not the edit.
        ui_->connectionEdit->setText(DsnAttribute(item->text(0)));
        accept();
    });
    connect(ui_->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(ui_->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

CSelectDataSource::~CSelectDataSource() = default;

QString CSelectDataSource::ConnectionString() const {
    return ui_->connectionEdit->text().trimmed();
}

} // namespace kalvera
