#pragma once

#include "optimize/chart/BlendChart.h"

#include <QDialog>
#include <QFont>
#include <QString>

#include <functional>
#include <string>

class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace kalvera {

class QtUserInterface;

// The results dialog of every optimization: the report, which the user may edit before printing it,
// "Print", a save button and OK. The optimizations differ only in the title, the save button and what
// it does; the dialog owns none of what the save action uses.
class COptimizationResults : public QDialog {
    Q_OBJECT
public:
    struct SaveButton {
        QString objectName; // e.g. "stockpileButton"
        QString text;       // with its mnemonic, e.g. "&Stockpile"
        // Saves the result; its messages stand over the dialog. A failure it throws is shown with the
        // engine's text and the dialog stays open.
        std::function<void(QtUserInterface&)> save;
    };

    COptimizationResults(const QString& title, const std::string& report, SaveButton saveButton,
                         QWidget* parent = nullptr);
    ~COptimizationResults() override;

    // The report field as shown, with the report's "\r\n" line ends.
    std::string ReportText() const;
    // The "Chart" tab: the blend against its limits.
    void SetChart(BlendChart chart);
    // The "Explain" tab: the text is made when the tab is first opened, so that a result looked at
    // without it costs nothing more. explain must stay callable while the dialog is open.
    void SetExplanation(std::function<std::string()> explain);
    // The "Explain" tab's text as shown (made on first opening).
    QString ExplanationShown() const;

private:
    void FitReportWidth();
    void OnPrint();
    void OnSave();

    QPlainTextEdit* reportEdit_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    QPlainTextEdit* explainEdit_ = nullptr;
    std::function<std::string()> explain_;
    class BlendChartView* chart_ = nullptr;
    QPushButton* saveButton_ = nullptr;
    std::function<void(QtUserInterface&)> save_;
};

// The report field shows "\n" lines; the report and the printer use "\r\n".
QString ReportForDisplay(const std::string& report);
std::string ReportFromDisplay(const QString& text);
// The title of the exported chart: the report's first line, or otherwise when that is blank.
QString ChartTitle(const std::string& report, const QString& otherwise);
// The advance of the widest of the text's "\n" lines in the font.
int WidestLine(const QFont& font, const QString& text);
// Opens a dialog as wide as the longest line of the report text needs, within the screen; beside is the
// width of what stands beside the report in its row.
void FitToReport(QDialog& dialog, QPlainTextEdit& report, const QString& text, int beside);

} // namespace kalvera
