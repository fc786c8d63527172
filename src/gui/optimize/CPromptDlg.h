#pragma once

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

namespace Ui {
class CPromptDlg;
}

namespace kalvera {

// The one-line name prompt of the results dialogs: the caller sets the prompt and the initial value, runs
// the dialog and on OK reads the value as typed. Cancel leaves the value as it was given. The name takes
// at most 50 characters as typed; a check, when set, can refuse OK and keep the prompt open.
class CPromptDlg : public QDialog {
    Q_OBJECT
public:
    explicit CPromptDlg(QWidget* parent = nullptr);
    ~CPromptDlg() override;

    void SetPrompt(const QString& prompt);
    void SetValue(const QString& value);
    QString Value() const { return value_; }
    // Returns false to keep the prompt open (after telling the user why).
    void SetCheck(std::function<bool(const QString&)> check) { check_ = std::move(check); }

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<Ui::CPromptDlg> ui_;
    QString value_;
    std::function<bool(const QString&)> check_;
};

} // namespace kalvera
