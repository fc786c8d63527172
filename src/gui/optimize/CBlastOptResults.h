#pragma once

#include "optimize/BlastStockpileSave.h"

#include <QDialog>
#include <QString>

#include <memory>
#include <string>

namespace Ui {
class CBlastOptResults;
}

namespace kalvera {

class Database;

// "Blast Optimization Results": the report, which the user may edit before printing it, and the saving
// of the blend as a stockpile. It owns none of what it is given.
class CBlastOptResults : public QDialog {
    Q_OBJECT
public:
    CBlastOptResults(Database& db, const std::string& report, BlastStockpileInput blend,
                     QWidget* parent = nullptr);
    ~CBlastOptResults() override;

    // The report field as shown, with the report's "\r\n" line ends.
    std::string ReportText() const;

private:
    void OnPrint();
    void OnStockpile();

    std::unique_ptr<Ui::CBlastOptResults> ui_;
    Database& db_;
    BlastStockpileInput blend_;
};

// The report field shows "\n" lines; the report and the printer use "\r\n".
QString ReportForDisplay(const std::string& report);
std::string ReportFromDisplay(const QString& text);

} // namespace kalvera
