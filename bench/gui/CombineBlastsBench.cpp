// The "Combine Blasts" dialog on a whole quarry: a "Combine" press over every blast until the results
// dialog shows the report. Beside the press, "after_progress_ms" is how long the results took to show
// after the progress dialog went (the report handed over and laid out), "after_close_ms" closing
// the results, "report_MB" the report's size and "peak_MB" the program's peak memory over the case's
// first press ("before_MB" what it held before it: the program, the quarry and the dialog), and for a
// report shown from its file "find_whole_report_ms" a search through all of it.
#include "combine/CCombineBlasts.h"
#include "combine/CCombineResults.h"
#include "combine/WorkingCopy.h"
#include "widgets/PrintProgress.h"
#include "widgets/PrintReportText.h"
#include "widgets/QtUserInterface.h"
#include "widgets/ReportFile.h"
#include "widgets/ReportFileView.h"

#include "../BenchFiles.h"
#include "../WholeQuarry.h"
#include "GuiTestSupport.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <string>
#include <utility>

namespace kalvera {
namespace {

double ResidentMegabytes() {
    std::ifstream status("/proc/self/status");
    for (std::string key; status >> key;) {
        if (key == "VmRSS:") {
            double kilobytes = 0.0;
            status >> kilobytes;
            return kilobytes / 1024.0;
        }
    }
    return 0.0;
}

using test::Child;

double Milliseconds(const QElapsedTimer& clock) {
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

// 20 000 t on SiO2 10, each blast at least 20 % of it, ranked by the deviation of SiO2.
CCombinationParameters PressParameters() {
    CCombinationParameters parameters;
    parameters.tonnage = 20000;
    parameters.targetSet[SiO2] = 1;
    parameters.targetValue[SiO2] = 10;
    parameters.targetLabel[SiO2] = "SiO2";
    parameters.quantityPercent = 20;
    parameters.ranking = 2;
    parameters.stdElement = "SiO2";
    return parameters;
}

void BM_CombineBlastsPress(benchmark::State& state) {
    bench::WholeQuarry& quarry = bench::QuarryOf(static_cast<size_t>(state.range(0)));
    QtUserInterface ui;
    const CCombinationParameters parameters = PressParameters();
    CCombineBlasts dialog(quarry.file.db, ui, parameters);
    dialog.show();
    QApplication::processEvents();
    auto* sources = Child<QListWidget>(&dialog, "sourceList");
    sources->selectAll();

    QElapsedTimer clock;
    double shownMs = 0.0, progressMs = -1.0, totalAfterProgressMs = 0.0, totalAfterCloseMs = 0.0;
    bool shown = false;
    long successes = 0;
    double reportMB = 0.0;
    double findMs = 0.0;
    QTimer watch;
    watch.setInterval(1);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->inherits("QProgressDialog")) {
            progressMs = Milliseconds(clock);
        } else if (modal && modal->inherits("kalvera::CCombineResults")) {
            watch.stop();
            modal->repaint();
            shownMs = Milliseconds(clock);
            auto* results = qobject_cast<CCombineResults*>(modal);
            if (ReportFileView* view = results->FileView()) {
                shown = !view->VisibleLines().isEmpty();
                reportMB = static_cast<double>(view->File()->Size()) / 1e6;
                // A search that reads the whole report and finds nothing.
                QElapsedTimer search;
                search.start();
                benchmark::DoNotOptimize(view->File()->Find("no such text", 0, false));
                findMs = Milliseconds(search);
            } else {
                const QTextDocument* report = Child<QPlainTextEdit>(modal, "reportEdit")->document();
                shown = !report->isEmpty();
                reportMB = static_cast<double>(report->characterCount()) / 1e6;
            }
            successes = Child<QAbstractItemView>(modal, "numberList")->model()->rowCount();
            clock.restart();
            qobject_cast<QDialog*>(modal)->accept();
        } else if (clock.elapsed() > 300000) {
            watch.stop();
            if (auto* open = qobject_cast<QDialog*>(modal))
                open->reject();
        }
    });
    auto* combine = Child<QPushButton>(&dialog, "combineButton");
    const double beforeMB = ResidentMegabytes();
    bench::ResetPeakResidentMemory();
    for (auto _ : state) {
        shown = false;
        progressMs = -1.0;
        watch.start();
        clock.start();
        combine->click();
        const double afterCloseMs = Milliseconds(clock);
        watch.stop();
        if (!shown) {
            state.SkipWithError("the press showed no report");
            break;
        }
        state.SetIterationTime(shownMs / 1000.0);
        totalAfterProgressMs += progressMs < 0 ? 0.0 : shownMs - progressMs;
        totalAfterCloseMs += afterCloseMs;
    }
    // The first run of a case is one press from the quarry alone. The runs the timing adds after it start
    // on what the allocator kept of the presses before, and their peaks wander by tens of megabytes.
    static std::map<int64_t, std::pair<double, double>> firstRun;
    const auto& [firstBeforeMB, firstPeakMB] =
        firstRun.try_emplace(state.range(0), beforeMB, bench::PeakResidentMegabytes()).first->second;
    state.counters["peak_MB"] = firstPeakMB;
    state.counters["before_MB"] = firstBeforeMB;
    state.counters["report_MB"] = reportMB;
    state.counters["find_whole_report_ms"] = findMs;
    dialog.reject();
    state.counters["blasts"] = static_cast<double>(state.range(0));
    state.counters["successes"] = static_cast<double>(successes);
    if (state.iterations() > 0) {
        const double n = static_cast<double>(state.iterations());
        state.counters["after_progress_ms"] = totalAfterProgressMs / n;
        state.counters["after_close_ms"] = totalAfterCloseMs / n;
    }
}

// The same analysis without the dialogs: read, analysed and streamed into its report file as a press
// does, so that the dialogs' share of the press's memory shows beside it.
void BM_CombineIntoFile(benchmark::State& state) {
    bench::WholeQuarry& quarry = bench::QuarryOf(static_cast<size_t>(state.range(0)));
    CCombinationParameters parameters = PressParameters();
    WorkingCopy copy(quarry.file.db);
    const std::vector<std::string> names =
        ListWorkingCopyNames(quarry.file.db, false, BoxOf(parameters), true);
    const CombinationSetup setup = SetupFromParameters(parameters);
    PreparedCombination prepared;
    if (PrepareCombination(quarry.file.db, setup, names, parameters, prepared)) {
        state.SkipWithError("the request was refused");
        return;
    }
    const double beforeMB = ResidentMegabytes();
    bench::ResetPeakResidentMemory();
    double reportMB = 0.0;
    for (auto _ : state) {
        ReportFile file;
        if (!file.Open()) {
            state.SkipWithError("no report file");
            return;
        }
        const StreamedCombination run = AnalyseIntoFile(file, prepared, setup, 1, {});
        reportMB = static_cast<double>(file.Size()) / 1e6;
        benchmark::DoNotOptimize(run.outcome.successCount);
    }
    state.counters["peak_MB"] = bench::PeakResidentMegabytes();
    state.counters["before_MB"] = beforeMB;
    state.counters["report_MB"] = reportMB;
}
BENCHMARK(BM_CombineIntoFile)->Arg(4000)->Unit(benchmark::kMillisecond);

// A search through a report file of lines like a combination report's that finds nothing: it reads
// every byte ("MB_per_s" of the report).
void BM_ReportFileFind(benchmark::State& state) {
    const std::string line =
        "          SiO2      13.84        Al2O3       3.12        Fe2O3       2.05          CaO      "
        "44.90\r\n";
    std::string piece;
    while (piece.size() < 1024 * 1024)
        piece += line;
    ReportFile file;
    if (!file.Open()) {
        state.SkipWithError("no report file");
        return;
    }
    const qint64 pieces = state.range(0);
    for (qint64 k = 0; k < pieces; ++k)
        file.Append(piece);
    file.Finish();
    for (auto _ : state)
        benchmark::DoNotOptimize(file.Find("no such text", 0, false));
    state.counters["MB_per_s"] = benchmark::Counter(static_cast<double>(file.Size()) / 1e6,
                                                    benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ReportFileFind)->Arg(512)->Unit(benchmark::kMillisecond);

// A report printed from its file to a PDF file, as "Print" does after the print dialog: "added_MB" is
// the peak over what the program held before, which should not grow with the report's pages ("pages").
// With progress, the job runs as "Print" runs it, its progress dialog shown from the first page and the
// events taken between pages; without, only the pages are painted.
void PrintReportFile(benchmark::State& state, bool withProgress) {
    const std::string line =
        "          SiO2      13.84        Al2O3       3.12        Fe2O3       2.05          CaO      "
        "44.90\r\n";
    ReportFile file;
    if (!file.Open()) {
        state.SkipWithError("no report file");
        return;
    }
    std::string piece;
    while (piece.size() < 64 * 1024)
        piece += line;
    const qint64 lines = state.range(0);
    const qint64 perPiece = static_cast<qint64>(piece.size() / line.size());
    for (qint64 k = 0; k < lines / perPiece; ++k)
        file.Append(piece);
    file.Finish();
    QTemporaryDir folder;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(folder.filePath(QStringLiteral("report.pdf")));
    // One line first, so that the fonts and the PDF writer are made before the peak is taken.
    PrintReportLines(printer, QStringLiteral("SiO2"));
    const double beforeMB = ResidentMegabytes();
    bench::ResetPeakResidentMemory();
    for (auto _ : state) {
        ReportFile::LineReader reader(file, 0);
        const ReportLineSource next = [&reader](QString& text) { return reader.Next(text); };
        const bool printed =
            withProgress ? PrintReportLines(nullptr, printer, next, file.LineCount()) == PrintOutcome::Printed
                         : PrintReportLines(printer, next);
        if (!printed) {
            state.SkipWithError("the printer refused the job");
            return;
        }
    }
    state.counters["added_MB"] = bench::PeakResidentMegabytes() - beforeMB;
    state.counters["report_MB"] = static_cast<double>(file.Size()) / 1e6;
    state.counters["pages"] =
        static_cast<double>(file.LineCount()) /
        std::max(1, printer.pageLayout().paintRectPixels(printer.resolution()).height() /
                        ReportLineHeight(printer));
}
void BM_PrintReportFile(benchmark::State& state) {
    PrintReportFile(state, false);
}
BENCHMARK(BM_PrintReportFile)->Arg(100000)->Arg(400000)->Unit(benchmark::kMillisecond);

void BM_PrintReportFileWithProgress(benchmark::State& state) {
    const int showAfter = PrintProgress::ShowAfter();
    PrintProgress::SetShowAfter(0);
    PrintReportFile(state, true);
    PrintProgress::SetShowAfter(showAfter);
}
BENCHMARK(BM_PrintReportFileWithProgress)->Arg(100000)->Arg(400000)->Unit(benchmark::kMillisecond);

// The results dialog opening on a short report with a line per pair in its number list: the part of
// the press after the analysis that does not grow with the report.
void BM_CombineResultsOpen(benchmark::State& state) {
    const long count = static_cast<long>(state.range(0));
    const double beforeMB = ResidentMegabytes();
    bench::ResetPeakResidentMemory();
    for (auto _ : state) {
        CCombineResults results(std::string("Period 1\r\n"), 1, count, count / 2);
        results.show();
        QApplication::processEvents();
    }
    state.counters["added_MB"] = bench::PeakResidentMegabytes() - beforeMB;
}

BENCHMARK(BM_CombineResultsOpen)->Arg(100000)->Arg(2200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CombineBlastsPress)
    ->Arg(1000)
    ->Arg(3000)
    ->Arg(4000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kalvera
