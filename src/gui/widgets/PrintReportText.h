#pragma once

#include <QFont>
#include <QString>

#include <functional>
#include <vector>

class QPainter;
class QPrinter;
class QWidget;

namespace kalvera {

// One printed line: its text and the top of its line cell, in device units from the top of the
// printable area.
struct ReportLine {
    QString text;
    int y = 0;
};
using ReportPage = std::vector<ReportLine>;

// Splits a report text at each "\r\n" into pages of lines. Line n of a page (from 1) stands at
// n * lineHeight, so the first line of each page is one line height below the top edge; an empty line
// keeps its place. A page takes a line only when the whole line fits above pageHeight, but always at
// least one line, so that a page smaller than a line cannot lead to endless empty pages.
std::vector<ReportPage> LayoutReportText(const QString& text, int lineHeight, int pageHeight);

// Places report lines one below the other, page after page, as LayoutReportText does, without holding
// the pages.
class ReportPager {
public:
    ReportPager(int lineHeight, int pageHeight) : lineHeight_(lineHeight), pageHeight_(pageHeight) {}
    // The top of the next line's cell; newPage is true when the line opens a page after the first.
    int Place(bool& newPage);
    // How many pages `lines` lines take, as Place breaks them: one for none.
    static qint64 PageCount(qint64 lines, int lineHeight, int pageHeight);

private:
    int lineHeight_;
    int pageHeight_;
    int onPage_ = 0;
};

// How many lines printing sees in a report text: a last line without its "\r\n" counts.
qint64 ReportLineCount(const QString& text);

// Hands a report's lines over one at a time, without their line ends; false when none is left.
using ReportLineSource = std::function<bool(QString& line)>;

// Draws the lines as printing lays them out, each at its cell's top plus ascent; newPage ends one page
// and opens the next, and stops the drawing when it returns false.
void PaintReportLines(QPainter& painter, int lineHeight, int pageHeight, int ascent,
                      const ReportLineSource& next, const std::function<bool()>& newPage);

// The font reports are printed in: fixed width, so that the report's columns stay aligned.
QFont ReportFont();
// Height of a report line on this printer: font height plus external leading, in device units.
int ReportLineHeight(QPrinter& printer);

// Prints the text on a printer that is already set up (a PDF printer in the tests), as a job named
// "Kalvera". False when the document could not be started.
bool PrintReportLines(QPrinter& printer, const QString& text);
// The same with the lines handed over one at a time, for a report too long to hold.
bool PrintReportLines(QPrinter& printer, const ReportLineSource& next);

enum class PrintOutcome { Printed, Cancelled, NotStarted };

// The same with the progress of a long job over parent and its Cancel (see PrintProgress); lineCount
// is how many lines next hands over. A job cancelled is withdrawn: a printer that can abort drops it,
// a file printed to is removed, so that no report cut short stands as if printed; a printer that cannot
// abort (a print server taking the job as one document) still gets the pages painted before Cancel.
PrintOutcome PrintReportLines(QWidget* parent, QPrinter& printer, const ReportLineSource& next,
                              qint64 lineCount);

// The "Print" button of the results dialogs: the print dialog (all pages, printing to a PDF file
// included), then the text with its progress. Cancelling the print dialog prints nothing; neither
// cancel says anything.
PrintOutcome PrintReportText(QWidget* parent, const QString& text);
// The same for a report handed over a line at a time; `restart` gives a source from its first line.
PrintOutcome PrintReportText(QWidget* parent, const std::function<ReportLineSource()>& restart,
                             qint64 lineCount);

// The print dialog on the program's printer, all pages (printing to a PDF file included); false when
// cancelled.
bool ChoosePrintAllPages(QWidget* parent);

// The printer the program prints with, set up by "Print Setup".
QPrinter& ApplicationPrinter();

} // namespace kalvera
