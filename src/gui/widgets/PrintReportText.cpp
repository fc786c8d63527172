#include "widgets/PrintReportText.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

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

bool PrintReportLines(QPrinter& printer, const ReportLineSource& next) {
    printer.setDocName(QStringLiteral("Kalvera"));
    const int lineHeight = ReportLineHeight(printer);
    const int pageHeight = printer.pageLayout().paintRectPixels(printer.resolution()).height();
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    painter.setFont(ReportFont());
    const int ascent = QFontMetrics(ReportFont(), &printer).ascent();
    PaintReportLines(painter, lineHeight, pageHeight, ascent, next, [&printer] { return printer.newPage(); });
    painter.end();
    return true;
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

void PrintReportText(QWidget* parent, const QString& text) {
    if (!ChoosePrintAllPages(parent))
        return;
    // A printer that refuses the job ends it silently, as cancelling does.
    PrintReportLines(ApplicationPrinter(), text);
}

void PrintReportText(QWidget* parent, const std::function<ReportLineSource()>& restart) {
    if (!ChoosePrintAllPages(parent))
        return;
    PrintReportLines(ApplicationPrinter(), restart());
}

QPrinter& ApplicationPrinter() {
    // Never destroyed: its settings live as long as the program and it must not outlive the application.
    static QPrinter* printer = new QPrinter(QPrinter::HighResolution);
    return *printer;
}

} // namespace kalvera
