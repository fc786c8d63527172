// A report kept in a file: its lines read back from anywhere as the report splits them, the search across
// the file's parts, and the printed pages, which are those of the same report printed from its text.
#include "widgets/PrintReportText.h"
#include "widgets/ReportFile.h"

#include <QBuffer>
#include <QPainter>
#include <QPicture>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

using namespace kalvera;

namespace {

// The report's lines as printing splits them.
QStringList Split(const std::string& report) {
    QStringList lines;
    const QString text = QString::fromStdString(report);
    for (qsizetype pos = 0; pos < text.size();) {
        const qsizetype end = text.indexOf(QStringLiteral("\r\n"), pos);
        lines << text.mid(pos, (end < 0 ? text.size() : end) - pos);
        pos = end < 0 ? text.size() : end + 2;
    }
    return lines;
}

// The report written in pieces of `piece` bytes, so that line ends fall across them.
std::unique_ptr<ReportFile> Written(const std::string& report, size_t piece) {
    auto file = std::make_unique<ReportFile>();
    if (!file->Open())
        return nullptr;
    for (size_t at = 0; at < report.size(); at += piece)
        file->Append(std::string_view(report).substr(at, piece));
    return file->Finish() ? std::move(file) : nullptr;
}

// Lines of every length, empty ones, a "\n" and a "\r" that end no line, and one line longer than a part
// of the file that is read at a time.
std::string MixedReport(bool endsWithLineEnd) {
    std::string report = "\r\nBlast Combination Analysis Results\r\n";
    for (int i = 0; i < 300; ++i) {
        report += "Line " + std::to_string(i) + std::string(static_cast<size_t>(i % 17), '.');
        if (i % 50 == 7)
            report += "\nnot an end\r";
        report += "\r\n";
        if (i % 40 == 0)
            report += "\r\n";
        if (i == 150)
            report += std::string(300 * 1024, 'x') + "\r\n";
    }
    report += "Gr\xc3\xbcn last";
    if (endsWithLineEnd)
        report += "\r\n";
    return report;
}

using Pages = std::vector<QByteArray>;

// The pages as painted: one picture each, compared by what it records.
Pages Painted(const std::function<void(QPainter&, std::function<bool()>)>& paint) {
    Pages pages;
    auto picture = std::make_unique<QPicture>();
    QPainter painter(picture.get());
    const auto close = [&] {
        painter.end();
        pages.emplace_back(picture->data(), picture->size());
    };
    paint(painter, [&] {
        close();
        picture = std::make_unique<QPicture>();
        return painter.begin(picture.get());
    });
    close();
    return pages;
}

} // namespace

class TestReportFile : public QObject {
    Q_OBJECT

private slots:
    // Whatever the pieces it was written in, every stretch of lines reads back as the report's, and the
    // place of every line is found both ways.
    void linesReadBackFromAnywhere() {
        for (const bool ended : {false, true}) {
            const std::string report = MixedReport(ended);
            const QStringList expected = Split(report);
            for (const size_t piece : {size_t(1), size_t(7), size_t(4096), report.size()}) {
                std::unique_ptr<ReportFile> file = Written(report, piece);
                QVERIFY(file);
                QCOMPARE(file->Size(), static_cast<qint64>(report.size()));
                QCOMPARE(file->LineCount(), static_cast<qint64>(expected.size()));
                QCOMPARE(expected[static_cast<qsizetype>(file->LongestLine())].size(), 300 * 1024);
                if (piece == 7) {
                    // Every line start, and a few stretches across marks and past the end.
                    qint64 start = 0;
                    for (qsizetype n = 0; n < expected.size(); ++n) {
                        QCOMPARE(file->LineStart(n), start);
                        QCOMPARE(file->LineAt(start), static_cast<qint64>(n));
                        if (!expected[n].isEmpty())
                            QCOMPARE(file->LineAt(start + 1), static_cast<qint64>(n));
                        start += expected[n].toUtf8().size() + 2;
                    }
                }
                for (const auto& [first, count] : {std::pair<qint64, qint64>{0, 5000},
                                                   {63, 3},
                                                   {64, 1},
                                                   {127, 70},
                                                   {200, 10},
                                                   {expected.size() - 2, 10}}) {
                    QCOMPARE(file->Lines(first, count), expected.mid(first, count));
                }
                QVERIFY(file->Lines(expected.size(), 3).isEmpty());
                QVERIFY(file->ReadAll().toStdString() == report);
            }
        }
        std::unique_ptr<ReportFile> empty = Written("", 1);
        QVERIFY(empty);
        QCOMPARE(empty->LineCount(), 0);
        QVERIFY(empty->Lines(0, 1).isEmpty());
    }

    // The search goes either way from where it is asked, without regard to case, continues from the
    // other end, and finds a text cut in two by the parts the file is read in.
    void findGoesBothWaysAndWraps() {
        std::string report(5 * 1024 * 1024, '.');
        const std::string far = "Successful combination #967430";
        const size_t cut = 4 * 1024 * 1024 - 10; // across the first part's end
        report.replace(cut, far.size(), far);
        report.replace(100, 6, "SUCCES");
        report.replace(report.size() - 20, 8, "Blast X1");
        std::unique_ptr<ReportFile> file = Written(report, 65536);
        QVERIFY(file);
        const qint64 at = static_cast<qint64>(cut);
        QCOMPARE(file->Find("successful combination #967430", 0, false), std::optional<qint64>(at));
        QCOMPARE(file->Find("succes", 101, false), std::optional<qint64>(at));
        QCOMPARE(file->Find("succes", at + 1, false), std::optional<qint64>(100)); // from the top again
        QCOMPARE(file->Find("succes", at, true), std::optional<qint64>(100));
        QCOMPARE(file->Find("succes", 100, true), std::optional<qint64>(at)); // from the bottom again
        QCOMPARE(file->Find("blast x1", 0, true), std::optional<qint64>(file->Size() - 20));
        QCOMPARE(file->Find("not there", 0, false), std::nullopt);

        // Only the letters A to Z fold: not their neighbours, nor the bytes of other letters.
        std::unique_ptr<ReportFile> edges = Written("..@AZ[\xc3\x9c.`{\r\nmore @Z[ text", 3);
        QVERIFY(edges);
        QCOMPARE(edges->Find("@az[", 0, false), std::optional<qint64>(2));
        QCOMPARE(edges->Find("@z[", 0, false), std::optional<qint64>(18));
        QCOMPARE(edges->Find("`", 0, false), std::optional<qint64>(9));
        QCOMPARE(edges->Find("{", 0, false), std::optional<qint64>(10));
        QCOMPARE(edges->Find("\xc3\xbc", 0, false), std::nullopt);
        QCOMPARE(file->Find("", 0, false), std::nullopt);
    }

    // A report printed from its file lands on the same pages, line for line and at the same places, as
    // the same report printed from its text.
    void printedFromTheFileAsFromTheText() {
        const std::string report = MixedReport(false);
        std::unique_ptr<ReportFile> file = Written(report, 1000);
        QVERIFY(file);
        const QString text = QString::fromStdString(report);
        for (const auto& [lineHeight, pageHeight] : {std::pair{12, 12 * 41}, {50, 20}, {10, 100000}}) {
            const int ascent = 9;
            // Today's layout of the text, painted page by page.
            Pages fromText;
            for (const ReportPage& page : LayoutReportText(text, lineHeight, pageHeight)) {
                QPicture picture;
                QPainter painter(&picture);
                for (const ReportLine& line : page)
                    if (!line.text.isEmpty())
                        painter.drawText(QPoint(0, line.y + ascent), line.text);
                painter.end();
                fromText.emplace_back(picture.data(), picture.size());
            }
            ReportFile::LineReader reader(*file, 0);
            const Pages fromFile = Painted([&](QPainter& painter, std::function<bool()> next) {
                PaintReportLines(
                    painter, lineHeight, pageHeight, ascent,
                    [&reader](QString& line) { return reader.Next(line); }, next);
            });
            QVERIFY(fromText.size() > (pageHeight < 1000 ? 2u : 0u));
            QCOMPARE(fromFile.size(), fromText.size());
            for (size_t p = 0; p < fromText.size(); ++p)
                QVERIFY2(fromFile[p] == fromText[p], qPrintable(QString("page %1").arg(p + 1)));
        }
    }

    // Discarding removes the file at once; the object then reads nothing.
    void discardRemovesTheFile() {
        std::unique_ptr<ReportFile> file = Written("a\r\nb", 1);
        QVERIFY(file);
        const QString path = file->Path();
        QVERIFY(QFile::exists(path));
        file->Discard();
        QVERIFY(!QFile::exists(path));
        QVERIFY(file->ReadAll().isEmpty());
        QVERIFY(!file->Finish());
    }
};

QTEST_MAIN(TestReportFile)
#include "TestReportFile.moc"
