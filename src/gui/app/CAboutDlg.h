/*
 * Declares a dialog that keeps its generated form behind a pointer, so a forward declaration is
 * enough here.
 */
#pragma once

#include "KalveraVersion.h"

#include <QDialog>

#include <memory>

namespace Ui {
class CAboutDlg;
}

namespace kalvera {

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
    ~CAboutDlg() override;

private:
    std::unique_ptr<Ui::CAboutDlg> ui_;
};

} // namespace kalvera
