#pragma once

#include "import/Workbook.h"

#include <QDialog>

#include <memory>
#include <string>

namespace Ui {
class CImportFromWKS;
}

namespace kalvera {

class QtUserInterface;

// "Import  Data from Excel workbooks": the data source (a worksheet, a named range or a cell range) and
// the workbook file. Starts empty each time.
class CImportFromWKS : public QDialog {
    Q_OBJECT
public:
    explicit CImportFromWKS(QtUserInterface& ui, QWidget* parent = nullptr);
    ~CImportFromWKS() override;

    WorkbookSource::Kind Kind() const;
    // The chosen source without trailing blanks; empty when none was typed.
    WorkbookSource Source() const;
    std::string WorkbookPath() const;

private:
    void OnKindChanged();
    void OnBrowse();

    std::unique_ptr<Ui::CImportFromWKS> ui_;
    QtUserInterface& messages_;
};

} // namespace kalvera
