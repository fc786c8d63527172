// A long print job: its page count, the progress dialog with the pages printed, Cancel that stops the
// job and leaves no file, and a job run to its end that prints the pages printing without progress does.
#include "app/ShellDialogs.h"
#include "combine/CCombineResults.h"
#include "widgets/PrintProgress.h"
#include "widgets/PrintReportText.h"
#include "widgets/ReportFile.h"

#include <QApplication>
#include <QFile>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace kalvera;

namespace {

QString NumberedReport(int lines) {
    QString text;
    for (int i = 1; i <= lines; ++i)
        text += QStringLiteral("Line %1 of the report\r\n").arg(i, 3, 10, QLatin1Char('0'));
    return text;
}

// A PDF printer whose page holds exactly `lines` report lines.
void SetUpPdf(QPrinter& printer, const QString& file, int lines) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    const double heightPx = (lines + 1.5) * ReportLineHeight(printer);
    const double toPoints = 72.0 / printer.resolution();
    printer.setPageSize(QPageSize(QSizeF(595, heightPx * toPoints), QPageSize::Point,
                                  QStringLiteral("report"), QPageSize::ExactMatch));
}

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

std::unique_ptr<ReportFile> Written(const QString& text) {
    auto file = std::make_unique<ReportFile>();
    if (!file->Open())
        return nullptr;
    file->Append(text.toStdString());
    return file->Finish() ? std::move(file) : nullptr;
}

QProgressDialog* ShownProgress() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QProgressDialog*>(w); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

bool ProgressLeft() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QProgressDialog*>(w))
            return true;
    return false;
}

void ClickCancel(QProgressDialog* dialog) {
    if (dialog)
        dialog->findChild<QPushButton*>()->click();
}

} // namespace

class TestPrintProgress : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

private slots:
    void initTestCase() {
        InstallShellDialogs();
        // Every job here shows its dialog at its first page break, however fast this machine prints.
        PrintProgress::SetShowAfter(0);
    }

    // The count the dialog shows is the number of pages the layout makes.
    void pageCountIsTheLayouts() {
        struct Case {
            QString text;
            int lineHeight;
            int pageHeight;
        };
        const Case cases[] = {
            {QString(), 10, 415},
            {NumberedReport(100), 10, 415},
            {NumberedReport(80), 10, 415},
            {NumberedReport(41), 10, 420},
            {NumberedReport(41), 10, 419},
            {NumberedReport(3), 50, 20},
            {QStringLiteral("\r\nfirst\r\n\r\nlast"), 12, 36},
            {QStringLiteral("a\r\n\r\n"), 12, 36},
            {NumberedReport(5), 0, 100},
        };
        for (const Case& c : cases) {
            const qint64 lines = ReportLineCount(c.text);
            QCOMPARE(ReportPager::PageCount(lines, c.lineHeight, c.pageHeight),
                     qint64(LayoutReportText(c.text, c.lineHeight, c.pageHeight).size()));
        }
        QCOMPARE(ReportLineCount(QStringLiteral("a\r\nb")), 2);
        QCOMPARE(ReportLineCount(QStringLiteral("a\r\r\nb\r\n")), 2);
    }

    // Cancel stops a report printed from its file at the next page, closes the dialog, reports no
    // success and leaves no PDF; the printer then prints the next job whole.
    void cancelStopsAFileReportPartWay() {
        const int perPage = 2, pages = 300, cancelAfter = 10;
        std::unique_ptr<ReportFile> report = Written(NumberedReport(perPage * pages));
        QVERIFY(report);
        const QString pdf = dir_.filePath(QStringLiteral("cancelled.pdf"));
        QPrinter printer(QPrinter::HighResolution);
        SetUpPdf(printer, pdf, perPage);
        QWidget window;
        window.show();

        ReportFile::LineReader reader(*report, 0);
        int read = 0;
        QString shown;
        const ReportLineSource source = [&](QString& line) {
            if (!reader.Next(line))
                return false;
            // The line that opens the page after the last one to print: Cancel is pressed as that page
            // break lets the dialog take it.
            if (++read == cancelAfter * perPage + 1)
                QMetaObject::invokeMethod(
                    qApp,
                    [&shown] {
                        QProgressDialog* dialog = ShownProgress();
                        shown = dialog ? dialog->labelText() : QString();
                        ClickCancel(dialog);
                    },
                    Qt::QueuedConnection);
            return true;
        };
        QCOMPARE(PrintReportLines(&window, printer, source, report->LineCount()), PrintOutcome::Cancelled);
        QVERIFY2(shown.contains(QStringLiteral("of 300 pages printed")), qPrintable(shown));
        QCOMPARE(read, cancelAfter * perPage + 1); // nothing read past the page break that stopped it
        QVERIFY(!ProgressLeft());
        QVERIFY(!QApplication::overrideCursor());
        QVERIFY(!QFile::exists(pdf));

        ReportFile::LineReader again(*report, 0);
        QCOMPARE(
            PrintReportLines(
                &window, printer, [&again](QString& line) { return again.Next(line); }, report->LineCount()),
            PrintOutcome::Printed);
        QCOMPARE(PdfPages(pdf).size(), pages);
    }

    // A report printed from its text is cancelled the same way, and a file of that name that was there
    // before does not stand as the report.
    void cancelOfATextReportLeavesNoFile() {
        const QString pdf = dir_.filePath(QStringLiteral("text.pdf"));
        QFile before(pdf);
        QVERIFY(before.open(QIODevice::WriteOnly));
        before.write("an older file");
        before.close();
        SetUpPdf(ApplicationPrinter(), pdf, 2);
        QTimer::singleShot(0, [] {
            if (auto* dlg = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget()))
                dlg->accept();
        });
        QTimer cancel;
        connect(&cancel, &QTimer::timeout, [] { ClickCancel(ShownProgress()); });
        cancel.start(0);
        QCOMPARE(PrintReportText(nullptr, NumberedReport(600)), PrintOutcome::Cancelled);
        cancel.stop();
        QVERIFY(!ProgressLeft());
        QVERIFY(!QFile::exists(pdf));
    }

    // The combination results' Print runs a file-backed report to its end with the dialog shown, on the
    // pages the report prints on without it.
    void fullRunPrintsTheSamePages() {
        const QString text = QStringLiteral("Blast Combination Analysis Results\r\n\r\n") +
                             NumberedReport(1995) +
                             QStringLiteral("Total number of successful combinations: 1995");
        const QString withProgress = dir_.filePath(QStringLiteral("progress.pdf"));
        QPrinter& printer = ApplicationPrinter();
        SetUpPdf(printer, withProgress, 2);
        const qint64 limit = CCombineResults::EditableLimit();
        CCombineResults::SetEditableLimit(0);
        CCombineResults results(text.toStdString(), 1, 1995, 0);
        CCombineResults::SetEditableLimit(limit);
        QVERIFY(results.FileView());
        QTimer::singleShot(0, [] {
            if (auto* dlg = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget()))
                dlg->accept();
        });
        QString shown;
        QTimer watch;
        connect(&watch, &QTimer::timeout, [&shown] {
            if (QProgressDialog* dialog = ShownProgress())
                shown = dialog->labelText();
        });
        watch.start(0);
        results.findChild<QPushButton*>(QStringLiteral("printButton"))->click();
        watch.stop();
        // The print dialog may have put its own page size on the printer: the count is of its pages.
        const qint64 count =
            ReportPager::PageCount(ReportLineCount(text), ReportLineHeight(printer),
                                   printer.pageLayout().paintRectPixels(printer.resolution()).height());
        QVERIFY(count > 10);
        QVERIFY2(shown.contains(QStringLiteral("of %1 pages printed").arg(count)), qPrintable(shown));
        QVERIFY(!ProgressLeft());
        QVERIFY(!QApplication::overrideCursor());

        const QString without = dir_.filePath(QStringLiteral("without.pdf"));
        printer.setOutputFileName(without);
        QVERIFY(PrintReportLines(printer, text));
        const QStringList pages = PdfPages(withProgress);
        QCOMPARE(pages.size(), int(count));
        QCOMPARE(pages, PdfPages(without));
    }
};

QTEST_MAIN(TestPrintProgress)
#include "TestPrintProgress.moc"
