#pragma once

#include "database/ServerUri.h"

#include <QDialog>
#include <QString>

#include <memory>

class QLineEdit;

namespace Ui {
class ServerDatabaseDialog;
}

namespace kalvera {

// A project database on a PostgreSQL server: host (a name or a socket folder), port, database, schema,
// user and SSL mode, made into the connection URI the project keeps. There is no password field: the
// password is asked at connect and never becomes part of the URI.
class ServerDatabaseDialog : public QDialog {
    Q_OBJECT
public:
    explicit ServerDatabaseDialog(QWidget* parent = nullptr);
    ~ServerDatabaseDialog() override;

    // Fills the fields from a server URI; anything else leaves them empty (SSL mode "prefer").
    void SetUri(const QString& uri);
    // The URI of the fields as they stand.
    QString Uri() const;
    ServerFields Fields() const;

    void accept() override;

private:
    std::unique_ptr<Ui::ServerDatabaseDialog> ui_;
    // What the fields cannot show of the URI they were filled from, kept in the URI they make.
    ServerFields shown_;
};

// The password of a server database, typed hidden. The text leaves the dialog once, through Take.
class ServerPasswordDialog : public QDialog {
    Q_OBJECT
public:
    explicit ServerPasswordDialog(const QString& databaseName, QWidget* parent = nullptr);
    ~ServerPasswordDialog() override;

    // The typed password; the field is emptied.
    QString Take();

private:
    QLineEdit* passwordEdit_;
};

} // namespace kalvera
