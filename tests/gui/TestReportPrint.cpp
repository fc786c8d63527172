// Report printing: the page layout, a real PDF of a 100-line report through the same code path as a
// printer, the print dialog, and the name prompt.
#include "GuiTestSupport.h"
#include "app/ShellDialogs.h"
#include "combine/CCombineResults.h"
#include "messages/MessageTable.h"
#include "optimize/COptimizationResults.h"
#include "optimize/CPromptDlg.h"
#include "widgets/PrintReportText.h"
#include "widgets/QtUserInterface.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPageSize>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace kalvera;
using kalvera::test::OnModal;

namespace {

QString NumberedReport(int lines) {
    QString text;
    for (int i = 1; i <= lines; ++i)
        text += QStringLiteral("Line %1 of the report\r\n").arg(i, 3, 10, QLatin1Char('0'));
    return text;
}

// A PDF printer whose page holds exactly `lines` report lines below the first line position.
void SetUpPdf(QPrinter& printer, const QString& file, int lines) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    const int lineHeight = ReportLineHeight(printer);
    // Room for the lines from position 1 to `lines`, their cells included, and half a line to spare.
    const double heightPx = (lines + 1.5) * lineHeight;
    const double toPoints = 72.0 / printer.resolution();
    printer.setPageSize(QPageSize(QSizeF(595, heightPx * toPoints), QPageSize::Point,
                                  QStringLiteral("report"), QPageSize::ExactMatch));
}

// The text of each page of a PDF file.
QStringList PdfPages(const QString& file) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    if (!p.waitForFinished(20000))
        return {};
    QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.back().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

QStringList NonEmptyLines(const QString& page) {
    QStringList out;
    for (const QString& line : page.split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty())
            out << line.trimmed();
    }
    return out;
}

} // namespace

class TestReportPrint : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

private slots:
    // The field shows the report with "\n" line ends and gives back the report's "\r\n"; a carriage
    // return that ends no line stays as it is.
    void reportLineEndsForTheFieldAndBack() {
        struct Case {
            std::string report;
            QString shown;
            bool back; // the report comes back from the field as it was
        };
        const Case cases[] = {
            {"", "", true},
            {"a\r\nb\r\n", "a\nb\n", true},
            {"a\r\n\r\n\r\nb", "a\n\n\nb", true},
            {"\r\n", "\n", true},
            {"Gr\xc3\xbcn\r\n", QString::fromUtf8("Gr\xc3\xbcn\n"), true},
            {"a\rb\r\r\nc\r", "a\rb\r\nc\r", false},
        };
        for (const Case& c : cases) {
            QCOMPARE(ReportForDisplay(c.report), c.shown);
            if (c.back)
                QCOMPARE(ReportFromDisplay(c.shown), c.report);
        }
    }

    void initTestCase() { InstallShellDialogs(); }

    void layoutPositionsAndBreaks() {
        const auto pages = LayoutReportText(NumberedReport(100), 10, 415);
        QCOMPARE(pages.size(), size_t(3));
        QCOMPARE(pages[0].size(), size_t(40));
        QCOMPARE(pages[1].size(), size_t(40));
        QCOMPARE(pages[2].size(), size_t(20));
        for (const auto& page : pages) {
            for (size_t i = 0; i < page.size(); ++i)
                QCOMPARE(page[i].y, int(i + 1) * 10);
        }
        QCOMPARE(pages[1].front().text, QStringLiteral("Line 041 of the report"));
        QCOMPARE(pages[2].back().text, QStringLiteral("Line 100 of the report"));
        // A page exactly as high as its last line's bottom still takes that line.
        QCOMPARE(LayoutReportText(NumberedReport(41), 10, 420).size(), size_t(1));
        QCOMPARE(LayoutReportText(NumberedReport(41), 10, 419).size(), size_t(2));
    }

    void layoutOfEmptyAndUnterminatedLines() {
        // Leading empty line, an empty line inside, a last line without its "\r\n".
        const auto pages = LayoutReportText(QStringLiteral("\r\nfirst\r\n\r\nlast"), 12, 1000);
        QCOMPARE(pages.size(), size_t(1));
        const auto& p = pages[0];
        QCOMPARE(p.size(), size_t(4));
        QCOMPARE(p[0].text, QString());
        QCOMPARE(p[1].text, QStringLiteral("first"));
        QCOMPARE(p[1].y, 24);
        QCOMPARE(p[2].text, QString());
        QCOMPARE(p[3].text, QStringLiteral("last"));
        QCOMPARE(p[3].y, 48);
        // A bare "\n" is not a line end of a report.
        QCOMPARE(LayoutReportText(QStringLiteral("a\nb"), 12, 1000)[0].size(), size_t(1));
        // A page lower than one line still advances, one line per page.
        QCOMPARE(LayoutReportText(NumberedReport(3), 50, 20).size(), size_t(3));
        QVERIFY(LayoutReportText(QString(), 12, 1000)[0].empty());
    }

    void hundredLinesToPdf() {
        const QString file = dir_.filePath(QStringLiteral("report.pdf"));
        QPrinter printer(QPrinter::HighResolution);
        SetUpPdf(printer, file, 40);
        QVERIFY(PrintReportLines(printer, NumberedReport(100)));
        QCOMPARE(printer.docName(), QStringLiteral("Kalvera"));
        const QStringList pages = PdfPages(file);
        QCOMPARE(pages.size(), 3);
        const int expected[] = {40, 40, 20};
        int first = 1;
        for (int i = 0; i < 3; ++i) {
            const QStringList lines = NonEmptyLines(pages[i]);
            QCOMPARE(lines.size(), expected[i]);
            QCOMPARE(lines.front(),
                     QStringLiteral("Line %1 of the report").arg(first, 3, 10, QLatin1Char('0')));
            first += expected[i];
            QCOMPARE(lines.back(),
                     QStringLiteral("Line %1 of the report").arg(first - 1, 3, 10, QLatin1Char('0')));
        }
    }

    void printDialogCancelPrintsNothingAndOkPrintsToPdf() {
        const QString file = dir_.filePath(QStringLiteral("dialog.pdf"));
        QPrinter& printer = ApplicationPrinter();
        SetUpPdf(printer, file, 40);
        for (bool accept : {false, true}) {
            QTimer::singleShot(0, [accept] {
                auto* dlg = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
                if (!dlg)
                    return;
                if (accept)
                    dlg->accept();
                else
                    dlg->reject();
            });
            PrintReportText(nullptr, NumberedReport(45));
            QCOMPARE(QFile::exists(file), accept);
        }
        // The dialog may have put its own page size on the printer: the pages follow the layout of it.
        const int pageHeight = printer.pageLayout().paintRectPixels(printer.resolution()).height();
        const auto layout = LayoutReportText(NumberedReport(45), ReportLineHeight(printer), pageHeight);
        const QStringList pages = PdfPages(file);
        QCOMPARE(pages.size(), int(layout.size()));
        QCOMPARE(NonEmptyLines(pages.front()).front(), QStringLiteral("Line 001 of the report"));
        QCOMPARE(NonEmptyLines(pages.back()).back(), QStringLiteral("Line 045 of the report"));
    }

    // The combination results print a report shown from its file on the pages its text prints on.
    void combinationReportFromItsFilePrintsAsItsText() {
        const QString text = QStringLiteral("Blast Combination Analysis Results\r\n\r\n") +
                             NumberedReport(95) +
                             QStringLiteral("Total number of successful combinations: 95");
        const QString fromFile = dir_.filePath(QStringLiteral("file.pdf"));
        QPrinter& printer = ApplicationPrinter();
        SetUpPdf(printer, fromFile, 40);
        const qint64 limit = CCombineResults::EditableLimit();
        CCombineResults::SetEditableLimit(0);
        CCombineResults results(text.toStdString(), 1, 95, 0);
        CCombineResults::SetEditableLimit(limit);
        QVERIFY(results.FileView());
        QTimer::singleShot(0, [] {
            if (auto* dlg = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget()))
                dlg->accept();
        });
        results.findChild<QPushButton*>(QStringLiteral("printButton"))->click();
        // The text on the printer as the print dialog left it.
        const QString fromText = dir_.filePath(QStringLiteral("text.pdf"));
        printer.setOutputFileName(fromText);
        QVERIFY(PrintReportLines(printer, text));
        const QStringList pages = PdfPages(fromFile);
        QVERIFY(pages.size() >= 2);
        QCOMPARE(pages, PdfPages(fromText));
        QCOMPARE(NonEmptyLines(pages.back()).back(),
                 QStringLiteral("Total number of successful combinations: 95"));
    }

    void promptKeepsTheValueOnCancel() {
        for (bool ok : {false, true}) {
            CPromptDlg dlg;
            dlg.SetPrompt(QStringLiteral("Enter a name for this stockpile"));
            dlg.SetValue(QString());
            QTimer::singleShot(0, [&dlg, ok] {
                auto* edit = dlg.findChild<QLineEdit*>(QStringLiteral("valueEdit"));
                QTest::keyClicks(edit, QStringLiteral("Pile 7"));
                if (ok)
                    dlg.accept();
                else
                    dlg.reject();
            });
            QCOMPARE(dlg.exec(), ok ? int(QDialog::Accepted) : int(QDialog::Rejected));
            QCOMPARE(dlg.Value(), ok ? QStringLiteral("Pile 7") : QString());
            QVERIFY(dlg.windowTitle().isEmpty());
        }
    }

    // The results dialog opens wide enough for its longest report line, within the screen.
    void resultsDialogFitsItsLongestLine() {
        const QFontMetrics metrics(ReportFont());
        const int available = QGuiApplication::primaryScreen()->availableGeometry().width();
        // Longer than the field's least width, short enough for this screen.
        const int chars = std::min(140, (available - 120) / metrics.horizontalAdvance(QChar('0')));
        QVERIFY(metrics.horizontalAdvance(QString(chars, QChar('0'))) > 640);
        const std::string report =
            "Blast optimization\r\n" + std::string(static_cast<std::size_t>(chars), '0') + "\r\nTotal\r\n";
        COptimizationResults dlg(QStringLiteral("Results"), report,
                                 {QStringLiteral("saveButton"), QStringLiteral("&Save"), {}});
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        auto* edit = dlg.findChild<QPlainTextEdit*>(QStringLiteral("reportEdit"));
        QCOMPARE(edit->horizontalScrollBar()->maximum(), 0); // nothing to scroll to
        QVERIFY(dlg.width() <= available);
    }

    // The widest line found without measuring every line is the one measuring every line finds, in the
    // report's font and in a proportional one, whatever the lines hold.
    void widestLineIsTheWidestMeasured() {
        const QStringList lines = {QStringLiteral("B-1     1200.0   45.31"),
                                   QString(90, QChar('i')),
                                   QString(60, QChar('W')),
                                   QStringLiteral("Tab\there"),
                                   QStringLiteral("Bl\u00e9s \u00e9cart\u00e9s"),
                                   QString(),
                                   QString(89, QChar('M'))};
        for (const QFont& font : {ReportFont(), QFont(QStringLiteral("Sans Serif"), 10)}) {
            const QFontMetrics metrics(font);
            for (qsizetype first = 0; first < lines.size(); ++first) {
                QStringList rotated = lines.mid(first) + lines.mid(0, first);
                int widest = 0;
                for (const QString& line : rotated)
                    widest = std::max(widest, metrics.horizontalAdvance(line));
                QCOMPARE(WidestLine(font, rotated.join(QLatin1Char('\n'))), widest);
            }
        }
    }

    // The adapter opens the installed dialogs, with the prompt's text and the name check; without any
    // installed a prompt or data-source choice counts as cancelled.
    void adapterOpensTheInstalledDialogs() {
        struct Dialogs : InterfaceDialogs {
            QString asked;
            bool refusedTab = false;
            bool PromptName(QWidget*, const QString& prompt, std::function<bool(const QString&)> check,
                            QString& value) override {
                asked = prompt;
                refusedTab = !check(QStringLiteral("A\tB"));
                value = QStringLiteral("Typed");
                return true;
            }
            bool SelectDataSource(QWidget*, const std::vector<odbc::DataSource>&,
                                  QString& connectionString) override {
                connectionString = QStringLiteral("DSN=Lab");
                return true;
            }
        } dialogs;
        QtUserInterface::ClearTestState();
        QtUserInterface::InstallDialogs(&dialogs);
        QtUserInterface ui;
        std::string name, source;
        QtUserInterface::SetNextAnswer(QMessageBox::Ok); // the warning of the refused name
        const bool named = ui.PromptText(msg::StockpileNamePrompt, "", name);
        const bool chosen = ui.ChooseDataSource(source);
        QtUserInterface::InstallDialogs(nullptr);
        std::string ignored;
        const bool namedWithout = ui.PromptText(msg::StockpileNamePrompt, "", ignored);
        const bool chosenWithout = ui.ChooseDataSource(ignored);
        InstallShellDialogs();

        QVERIFY(named);
        QCOMPARE(name, std::string("Typed"));
        QCOMPARE(dialogs.asked, QString::fromStdString(FormatMessage(msg::StockpileNamePrompt)));
        QVERIFY(dialogs.refusedTab);
        QVERIFY(chosen);
        QCOMPARE(source, std::string("DSN=Lab"));
        QVERIFY(!namedWithout);
        QVERIFY(!chosenWithout);
    }

    // The name is checked in the prompt itself: a name the table cannot take is told and the prompt stays
    // open with it, before the results dialog would ask whether to subtract.
    void namePromptRefusesANameTheTableCannotTake() {
        QtUserInterface::ClearTestState();
        QtUserInterface ui;
        std::string value;
        bool stayedOpen = false;
        OnModal("kalvera::CPromptDlg", [&stayedOpen](QDialog* dlg) {
            auto* edit = dlg->findChild<QLineEdit*>(QStringLiteral("valueEdit"));
            edit->setText(QStringLiteral("Pile\tNorth"));
            QtUserInterface::SetNextAnswer(QMessageBox::Ok);
            dlg->accept();
            stayedOpen = dlg->isVisible() && edit->text() == QStringLiteral("Pile\tNorth");
            QTest::keyClick(edit, Qt::Key_End);
            QTest::keyClicks(edit, QString(60, QChar('n'))); // appended up to 50 characters
            edit->setText(edit->text().remove(QChar('\t')));
            dlg->accept();
        });
        QVERIFY(ui.PromptText(msg::StockpileNamePrompt, "", value));
        QVERIFY(stayedOpen);
        QCOMPARE(QtUserInterface::History().back().id, msg::NameControlCharacter);
        QCOMPARE(QString::fromStdString(value), QStringLiteral("PileNorth") + QString(40, QChar('n')));
    }
};

QTEST_MAIN(TestReportPrint)
#include "TestReportPrint.moc"
