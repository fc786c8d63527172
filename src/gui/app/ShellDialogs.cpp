/*
 * Gives the user-interface adapter one object through which it can show dialogs that live in other
 * parts of the program. Each method builds its dialog on the stack, runs it modally and reports
 * whether the user accepted.
 */
#include "app/ShellDialogs.h"

#include "database/CSelectDataSource.h"
#include "database/ServerDatabaseDialog.h"
#include "optimize/CPromptDlg.h"
#include "widgets/QtUserInterface.h"

namespace kalvera {

namespace {

// The reference parameters are written only after OK, so a caller that gets false still holds what
// it passed in. In PromptName and ChooseServer they also supply the text the dialog starts with.
class ShellDialogs : public InterfaceDialogs {
public:
    bool PromptName(QWidget* parent, const QString& prompt, std::function<bool(const QString&)> check,
                    QString& value) override {
        CPromptDlg dlg(parent);
        dlg.SetPrompt(prompt);
        dlg.SetCheck(std::move(check));
        dlg.SetValue(value);
        if (dlg.exec() != QDialog::Accepted)
            return false;
        value = dlg.Value();
        return true;
    }

    bool SelectDataSource(QWidget* parent, const std::vector<odbc::DataSource>& sources,
                          QString& connectionString) override {
        CSelectDataSource dlg(sources, parent);
        if (dlg.exec() != QDialog::Accepted)
            return false;
        connectionString = dlg.ConnectionString();
        return true;
    }

    bool ChooseServer(QWidget* parent, QString& uri) override {
        ServerDatabaseDialog dlg(parent);
        dlg.SetUri(uri);
        if (dlg.exec() != QDialog::Accepted)
            return false;
        uri = dlg.Uri();
        return true;
    }

    bool PromptPassword(QWidget* parent, const QString& databaseName, QString& password) override {
        ServerPasswordDialog dlg(databaseName, parent);
        if (dlg.exec() != QDialog::Accepted)
            return false;
        password = dlg.Take();
        return true;
    }
};

} // namespace

void InstallShellDialogs() {
    // InstallDialogs gets a bare pointer, so the object is static; a second call hands over the
    // same one.
    static ShellDialogs dialogs;
    QtUserInterface::InstallDialogs(&dialogs);
}

} // namespace kalvera
