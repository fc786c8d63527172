#pragma once

#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class CPromptDlg;
}

namespace kalvera {

// The one-line name prompt of the results dialogs: the caller sets the prompt and the initial value, runs
// the dialog and on OK reads the value as typed. Cancel leaves the value as it was given.
class CPromptDlg : public QDialog {
    Q_OBJECT
public:
    explicit CPromptDlg(QWidget* parent = nullptr);
    ~CPromptDlg() override;

    void SetPrompt(const QString& prompt);
    void SetValue(const QString& value);
    QString Value() const { return value_; }

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<Ui::CPromptDlg> ui_;
    QString value_;
};

} // namespace kalvera
