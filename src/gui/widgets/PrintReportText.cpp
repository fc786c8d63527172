#include "widgets/PrintReportText.h"

#include "widgets/PrintProgress.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

#include <algorithm>

namespace kalvera {

int ReportPager::Place(bool& newPage) {
    // The line cell spans (onPage + 1) to (onPage + 2) line heights; break when its bottom would leave the
    // printable area.
    newPage = onPage_ > 0 && static_cast<long long>(onPage_ + 2) * lineHeight_ > pageHeight_;
    if (newPage)
        onPage_ = 0;
    ++onPage_;
    return onPage_ * lineHeight_;
}

qint64 ReportPager::PageCount(qint64 lines, int lineHeight, int pageHeight) {
    if (lineHeight <= 0 || lines <= 0)
        return 1;
    // Line n of a page has its cell's bottom at (n + 1) line heights; a page takes at least one line.
    const qint64 perPage = std::max<qint64>(1, pageHeight / lineHeight - 1);
    return (lines + perPage - 1) / perPage;
}

qint64 ReportLineCount(const QString& text) {
    const QString end = QStringLiteral("\r\n");
    return text.count(end) + (text.isEmpty() || text.endsWith(end) ? 0 : 1);
}

namespace {

// The lines of a text, split at each "\r\n".
ReportLineSource TextLines(const QString& text) {
    return [&text, pos = qsizetype(0)](QString& line) mutable {
        if (pos >= text.size())
            return false;
        const qsizetype end = text.indexOf(QStringLiteral("\r\n"), pos);
        const qsizetype stop = end < 0 ? text.size() : end;
        line = text.mid(pos, stop - pos);
        pos = end < 0 ? text.size() : end + 2;
        return true;
    };
}

} // namespace

std::vector<ReportPage> LayoutReportText(const QString& text, int lineHeight, int pageHeight) {
    std::vector<ReportPage> pages(1);
    if (lineHeight <= 0)
        return pages;
    ReportPager pager(lineHeight, pageHeight);
    const ReportLineSource next = TextLines(text);
    for (QString line; next(line);) {
        bool newPage = false;
        const int y = pager.Place(newPage);
        if (newPage)
            pages.emplace_back();
        pages.back().push_back({line, y});
    }
    return pages;
}

void PaintReportLines(QPainter& painter, int lineHeight, int pageHeight, int ascent,
                      const ReportLineSource& next, const std::function<bool()>& newPage) {
    if (lineHeight <= 0)
        return;
    ReportPager pager(lineHeight, pageHeight);
    for (QString line; next(line);) {
        bool opens = false;
        const int y = pager.Place(opens);
        if (opens && !newPage())
            return;
        if (!line.isEmpty())
            painter.drawText(QPoint(0, y + ascent), line);
    }
}

QFont ReportFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(10);
    return font;
}

int ReportLineHeight(QPrinter& printer) {
    return QFontMetrics(ReportFont(), &printer).lineSpacing();
}

bool PrintReportLines(QPrinter& printer, const QString& text) {
    return PrintReportLines(printer, TextLines(text));
}

namespace {

// The measures the lines are laid out by on this printer.
struct ReportMeasures {
    int lineHeight = 0;
    int pageHeight = 0;
    int ascent = 0;
};

// Names the job and begins it in the report's font; false when the document could not be started.
bool BeginReport(QPrinter& printer, QPainter& painter, ReportMeasures& measures) {
    printer.setDocName(QStringLiteral("Kalvera"));
    measures.lineHeight = ReportLineHeight(printer);
    measures.pageHeight = printer.pageLayout().paintRectPixels(printer.resolution()).height();
    if (!painter.begin(&printer))
        return false;
    painter.setFont(ReportFont());
    measures.ascent = QFontMetrics(ReportFont(), &printer).ascent();
    return true;
}

// Ends a cancelled job. Where the printer cannot abort (a PDF file, a print server that takes the job
// as one document) the painter's end still writes the pages painted; a file then goes, so that no
// report cut short stands as if complete.
void Withdraw(QPrinter& printer, QPainter& painter) {
    printer.abort();
    painter.end();
    if (!printer.outputFileName().isEmpty())
        QFile::remove(printer.outputFileName());
}

} // namespace

bool PrintReportLines(QPrinter& printer, const ReportLineSource& next) {
    QPainter painter;
    ReportMeasures m;
    if (!BeginReport(printer, painter, m))
        return false;
    PaintReportLines(painter, m.lineHeight, m.pageHeight, m.ascent, next,
                     [&printer] { return printer.newPage(); });
    painter.end();
    return true;
}

PrintOutcome PrintReportLines(QWidget* parent, QPrinter& printer, const ReportLineSource& next,
                              qint64 lineCount) {
    QPainter painter;
    ReportMeasures m;
    if (!BeginReport(printer, painter, m))
        return PrintOutcome::NotStarted;
    PrintProgress progress(parent, ReportPager::PageCount(lineCount, m.lineHeight, m.pageHeight));
    qint64 done = 0;
    PaintReportLines(painter, m.lineHeight, m.pageHeight, m.ascent, next,
                     [&] { return progress.PageDone(++done) && printer.newPage(); });
    if (progress.Cancelled()) {
        Withdraw(printer, painter);
        return PrintOutcome::Cancelled;
    }
    painter.end();
    return PrintOutcome::Printed;
}

bool ChoosePrintAllPages(QWidget* parent) {
    QPrinter& printer = ApplicationPrinter();
    printer.setPrintRange(QPrinter::AllPages);
    QPrintDialog dlg(&printer, parent);
    dlg.setOption(QAbstractPrintDialog::PrintSelection, false);
    dlg.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dlg.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    dlg.setOption(QAbstractPrintDialog::PrintToFile, true);
    return dlg.exec() == QDialog::Accepted;
}

PrintOutcome PrintReportText(QWidget* parent, const QString& text) {
    if (!ChoosePrintAllPages(parent))
        return PrintOutcome::Cancelled;
    // A printer that refuses the job ends it silently, as cancelling does.
    return PrintReportLines(parent, ApplicationPrinter(), TextLines(text), ReportLineCount(text));
}

PrintOutcome PrintReportText(QWidget* parent, const std::function<ReportLineSource()>& restart,
                             qint64 lineCount) {
    if (!ChoosePrintAllPages(parent))
        return PrintOutcome::Cancelled;
    return PrintReportLines(parent, ApplicationPrinter(), restart(), lineCount);
}

QPrinter& ApplicationPrinter() {
    // Never destroyed: its settings live as long as the program and it must not outlive the application.
    static QPrinter* printer = new QPrinter(QPrinter::HighResolution);
    return *printer;
}

} // namespace kalvera
