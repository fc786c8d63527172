// The "Chart" tab of the results dialog and its picture export.
#include "optimize/BlendChartView.h"
#include "optimize/COptimizationResults.h"
#include "widgets/QtUserInterface.h"

#include "GuiTestSupport.h"
#include <QImage>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace kalvera;
using kalvera::test::Child;

// Checks the chart by its exports: the picture is judged by counting coloured pixels, the PDF by
// the text read back out of it.
class TestBlendChart : public QObject {
    Q_OBJECT

private slots:
    // Unattended, so that a message no test answer was queued for cannot hold up the run.
    void initTestCase() { QtUserInterface::SetUnattended(true); }

    void chartTabShowsAndExportsTheBlend() {
        QtUserInterface::ClearTestState();
        // Exports carry the report's first line, not the window's title.
        COptimizationResults results(
            QStringLiteral("Stocckpile Optimization results"),
            "Stockpile Optimization Results\r\n\r\nreport\r\n",
            {QStringLiteral("stockpileButton"), QStringLiteral("&Stockpile"), [](QtUserInterface&) {}});
        BlendChart chart;
        // The value of 45 sits exactly on the lower end of the 45 to 50 range, which makes the
        // limit binding. The SiO2 row has no limits, so the green band counted below comes from
        // this row.
        ChartRow cao{"CaO", 45.0, 45.0, 50.0, std::nullopt, false, true, false};
        ChartRow sio2{"SiO2", 15.0, std::nullopt, std::nullopt, std::nullopt, true, false, false};
        chart.sections.push_back({"Blend", {cao, sio2}});
        results.SetChart(chart);

        auto* tabs = Child<QTabWidget>(&results, "resultTabs");
        QCOMPARE(tabs->count(), 2);
        QCOMPARE(tabs->tabText(0), QString("Report"));
        QCOMPARE(tabs->tabText(1), QString("Chart"));
        QCOMPARE(Child<BlendChartView>(&results, "blendChart")->Chart().sections[0].rows.size(), size_t{2});

        QTemporaryDir dir;
        const QString path = dir.filePath("chart.png");
        // The queued name takes the place of the file dialog that the export button would open.
        QtUserInterface::SetNextFileName(path);
        Child<QPushButton>(&results, "chartPngButton")->click();
        const QImage image(path);
        QVERIFY(!image.isNull());
        // The binding CaO limit shows its orange mark, the limits their green band.
        int orange = 0, green = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Each comparison adds 0 or 1. Orange is matched as a range, so blended edge
                // pixels count too; the band's green must match exactly.
                orange += c.red() > 200 && c.green() > 90 && c.green() < 150 && c.blue() < 40;
                green += c == QColor(190, 225, 190);
            }
        QVERIFY2(orange > 20 && green > 200, qPrintable(QString("%1 %2").arg(orange).arg(green)));

        const QString pdf = dir.filePath("chart.pdf");
        QtUserInterface::SetNextFileName(pdf);
        Child<QPushButton>(&results, "chartPdfButton")->click();
        QFile file(pdf);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.read(5) == "%PDF-");
        QProcess pdftotext;
        // Needs the pdftotext program on the path; if it cannot start, the wait below returns
        // false and the test fails.
        pdftotext.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        QVERIFY(pdftotext.waitForFinished(30000));
        const QString text = QString::fromUtf8(pdftotext.readAllStandardOutput());
        // The two titles are spelled differently, so the text shows which of them was printed.
        QVERIFY2(text.contains("Stockpile Optimization Results") && !text.contains("Stocckpile"),
                 qPrintable(text));
        // An empty first line gives no title, so the window's title is used instead.
        QCOMPARE(ChartTitle("\r\n", "Window"), QString("Window"));
    }
};

QTEST_MAIN(TestBlendChart)
#include "TestBlendChart.moc"
