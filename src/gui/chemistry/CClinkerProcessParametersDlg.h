#pragma once

#include "chemistry/ClinkerProcessParameters.h"

#include <QDialog>

#include <memory>
#include <optional>

namespace Ui {
class CClinkerProcessParametersDlg;
}

namespace kalvera {

class QtUserInterface;

// "Clinker Process Parameters": edits a copy of the seven figures; Values() is what OK accepted.
class CClinkerProcessParametersDlg : public QDialog {
    Q_OBJECT
public:
    CClinkerProcessParametersDlg(const ClinkerProcessParameters& current, QtUserInterface& ui,
                                 QWidget* parent = nullptr);
    ~CClinkerProcessParametersDlg() override;

    const ClinkerProcessParameters& Values() const { return values_; }

    void accept() override;

private:
    std::unique_ptr<Ui::CClinkerProcessParametersDlg> ui_;
    QtUserInterface& messages_;
    ClinkerProcessParameters values_;
};

} // namespace kalvera
