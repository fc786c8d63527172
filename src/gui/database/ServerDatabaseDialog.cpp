/*
 * Converts between a server URI and editable fields, and asks for a server password in a second
 * small dialog. SetUri parses into shown_ and fills the widgets; Fields lays the edited values
 * over shown_, and Uri composes the result. OK passes through a port check before the dialog
 * closes. The password dialog builds its widgets in code and hands its text out through Take.
 */
#include "database/ServerDatabaseDialog.h"

#include "widgets/HelpDialog.h"
#include "widgets/QtUserInterface.h"

#include "ui_ServerDatabaseDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace kalvera {

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

std::string S(const QLineEdit* edit) {
    return edit->text().trimmed().toStdString();
}

} // namespace

ServerDatabaseDialog::ServerDatabaseDialog(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::ServerDatabaseDialog>()) {
    ui_->setupUi(this);
    InstallDialogHelp(this, QStringLiteral("database.html#server"));
    for (const std::string& mode : SslModes())
        ui_->sslModeBox->addItem(Q(mode));
    // A port is a number, or several for several hosts.
    ui_->portEdit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]{1,5}(,[0-9]{1,5})*,?")), this));
    connect(ui_->buttonBox, &QDialogButtonBox::accepted, this, &ServerDatabaseDialog::accept);
    connect(ui_->buttonBox, &QDialogButtonBox::rejected, this, &ServerDatabaseDialog::reject);
    // Starts from default fields. The SSL modes must already be in the box, because SetUri looks
    // the mode up there.
    SetUri(QString());
}

ServerDatabaseDialog::~ServerDatabaseDialog() = default;

void ServerDatabaseDialog::SetUri(const QString& uri) {
    // Text that does not parse gives default fields, which also replace whatever an earlier URI
    // left in shown_.
    shown_ = ParseServerUri(uri.toStdString()).value_or(ServerFields{});
    ui_->hostEdit->setText(Q(shown_.host));
    ui_->portEdit->setText(Q(shown_.port));
    ui_->databaseEdit->setText(Q(shown_.database));
    ui_->schemaEdit->setText(Q(shown_.schema));
    ui_->userEdit->setText(Q(shown_.user));
    // A mode this program does not list is still the URI's: shown, and kept.
    if (ui_->sslModeBox->findText(Q(shown_.sslmode)) < 0)
        ui_->sslModeBox->addItem(Q(shown_.sslmode));
    // Selecting by text needs an entry with that text, hence the addition above; the lookup before
    // it prevents duplicates when SetUri runs again.
    ui_->sslModeBox->setCurrentText(Q(shown_.sslmode));
}

ServerFields ServerDatabaseDialog::Fields() const {
    // Starting from the parsed copy carries over the parts that have no widget; building from an
    // empty ServerFields would drop them.
    ServerFields fields = shown_;
    fields.host = S(ui_->hostEdit);
    fields.port = S(ui_->portEdit);
    fields.database = S(ui_->databaseEdit);
    fields.schema = S(ui_->schemaEdit);
    fields.user = S(ui_->userEdit);
    fields.sslmode = ui_->sslModeBox->currentText().toStdString();
    return fields;
}

QString ServerDatabaseDialog::Uri() const {
    return Q(ComposeServerUri(Fields()));
}

void ServerDatabaseDialog::accept() {
    const QString port = ui_->portEdit->text().trimmed();
    // Empty parts are skipped, so a blank port passes and "5432," is checked as the single port
    // 5432.
    for (const QString& one : port.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        // The validator limits only the digits, so 70000 can be typed and is refused here. toInt
        // gives 0 for text that is no number, which fails the lower bound too.
        if (one.toInt() < 1 || one.toInt() > 65535) {
            QtUserInterface(this).WarnPlain(QStringLiteral("A port is a number from 1 to 65535."));
            ui_->portEdit->setFocus();
            return;
        }
    }
    QDialog::accept();
}

ServerPasswordDialog::ServerPasswordDialog(const QString& databaseName, QWidget* parent)
    : QDialog(parent), passwordEdit_(new QLineEdit(this)) {
    setWindowTitle(QStringLiteral("Server Password"));
    InstallDialogHelp(this, QStringLiteral("database.html#server"));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("&Password for %1:").arg(databaseName), this);
    label->setObjectName(QStringLiteral("passwordLabel"));
    label->setWordWrap(true);
    label->setBuddy(passwordEdit_);
    passwordEdit_->setObjectName(QStringLiteral("passwordEdit"));
    passwordEdit_->setEchoMode(QLineEdit::Password);
    passwordEdit_->setMinimumWidth(300);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    layout->addWidget(label);
    layout->addWidget(passwordEdit_);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

ServerPasswordDialog::~ServerPasswordDialog() {
    passwordEdit_->clear();
}

QString ServerPasswordDialog::Take() {
    // The copy must be taken before the clear. A second call without new typing returns an empty
    // string.
    QString password = passwordEdit_->text();
    passwordEdit_->clear();
    return password;
}

} // namespace kalvera
