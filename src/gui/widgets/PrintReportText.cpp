#include "widgets/PrintReportText.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

namespace kalvera {

std::vector<ReportPage> LayoutReportText(const QString& text, int lineHeight, int pageHeight) {
    std::vector<ReportPage> pages(1);
    if (lineHeight <= 0)
        return pages;
    const QString eol = QStringLiteral("\r\n");
    qsizetype pos = 0;
    while (pos < text.size()) {
        const qsizetype end = text.indexOf(eol, pos);
        const qsizetype stop = end < 0 ? text.size() : end;
        ReportPage* page = &pages.back();
        const int onPage = static_cast<int>(page->size());
        // The line cell spans (onPage + 1) to (onPage + 2) line heights; break when its bottom would
        // leave the printable area.
        if (onPage > 0 && static_cast<long long>(onPage + 2) * lineHeight > pageHeight) {
            pages.emplace_back();
            page = &pages.back();
        }
        page->push_back({text.mid(pos, stop - pos), static_cast<int>(page->size() + 1) * lineHeight});
        pos = end < 0 ? text.size() : end + eol.size();
    }
    return pages;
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
    printer.setDocName(QStringLiteral("Kalvera"));
    const int lineHeight = ReportLineHeight(printer);
    const int pageHeight = printer.pageLayout().paintRectPixels(printer.resolution()).height();
    const auto pages = LayoutReportText(text, lineHeight, pageHeight);

    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    painter.setFont(ReportFont());
    const int ascent = QFontMetrics(ReportFont(), &printer).ascent();
    bool first = true;
    for (const ReportPage& page : pages) {
        if (!first && !printer.newPage())
            break;
        first = false;
        for (const ReportLine& line : page) {
            if (!line.text.isEmpty())
                painter.drawText(QPoint(0, line.y + ascent), line.text);
        }
    }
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

QPrinter& ApplicationPrinter() {
    // Never destroyed: its settings live as long as the program and it must not outlive the application.
    static QPrinter* printer = new QPrinter(QPrinter::HighResolution);
    return *printer;
}

} // namespace kalvera
