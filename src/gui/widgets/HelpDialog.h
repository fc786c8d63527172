#pragma once

#include <QDialog>
#include <QString>

class QTextBrowser;

namespace kalvera {

// The program's guide: pages of HTML kept in the resources (help/*.html), one per workflow, with links
// between them. Opens on the topics or on a given page ("tables.html", "tables.html#edit").
class HelpDialog : public QDialog {
    Q_OBJECT
public:
    explicit HelpDialog(QWidget* parent = nullptr, const QString& page = QStringLiteral("index.html"));

    QTextBrowser* Browser() const { return browser_; }

private:
    QTextBrowser* browser_;
};

// Shows the guide at page, modal over parent.
void ShowHelpPage(QWidget* parent, const QString& page);

// Makes a dialog's guide page reachable from the dialog: F1 opens it, and Shift+F1 or the title bar's
// What's This button lets the user click a control for a short note that links to it. A second call
// changes the page (a dialog class deriving from another).
void InstallDialogHelp(QWidget* dialog, const QString& page);
// The page a dialog's F1 opens; empty when it has none.
QString DialogHelpPage(const QWidget* dialog);

} // namespace kalvera
