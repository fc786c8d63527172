#pragma once

#include <QDialog>

class QTextBrowser;

namespace kalvera {

// The program's own help: a few pages of HTML from the resources, with links between them.
class HelpDialog : public QDialog {
    Q_OBJECT
public:
    explicit HelpDialog(QWidget* parent = nullptr);

    QTextBrowser* Browser() const { return browser_; }

private:
    QTextBrowser* browser_;
};

} // namespace kalvera
