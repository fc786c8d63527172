// The "Combine Blasts" dialog on a whole quarry: a "Combine" press over every blast until the results
// dialog shows the report. Beside the press, "after_progress_ms" is how long the results took to show
// after the progress dialog went (the report handed over and laid out), and "after_close_ms" closing
// the results.
#include "combine/CCombineBlasts.h"
#include "combine/CCombineResults.h"
#include "widgets/QtUserInterface.h"

#include "../WholeQuarry.h"
#include "GuiTestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

#include <benchmark/benchmark.h>

namespace kalvera {
namespace {

using test::Child;

double Milliseconds(const QElapsedTimer& clock) {
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

void BM_CombineBlastsPress(benchmark::State& state) {
    bench::WholeQuarry& quarry = bench::QuarryOf(static_cast<size_t>(state.range(0)));
    QtUserInterface ui;
    CCombinationParameters parameters;
    parameters.tonnage = 20000;
    parameters.targetSet[SiO2] = 1;
    parameters.targetValue[SiO2] = 10;
    parameters.targetLabel[SiO2] = "SiO2";
    parameters.quantityPercent = 20;
    parameters.ranking = 2;
    parameters.stdElement = "SiO2";
    CCombineBlasts dialog(quarry.file.db, ui, parameters);
    dialog.show();
    QApplication::processEvents();
    auto* sources = Child<QListWidget>(&dialog, "sourceList");
    sources->selectAll();

    QElapsedTimer clock;
    double shownMs = 0.0, progressMs = -1.0, totalAfterProgressMs = 0.0, totalAfterCloseMs = 0.0;
    bool shown = false;
    long successes = 0;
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
            const QTextDocument* report = Child<QPlainTextEdit>(modal, "reportEdit")->document();
            shown = !report->isEmpty();
            successes = Child<QListWidget>(modal, "numberList")->count();
            clock.restart();
            qobject_cast<QDialog*>(modal)->accept();
        } else if (clock.elapsed() > 300000) {
            watch.stop();
            if (auto* open = qobject_cast<QDialog*>(modal))
                open->reject();
        }
    });
    auto* combine = Child<QPushButton>(&dialog, "combineButton");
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
    dialog.reject();
    state.counters["blasts"] = static_cast<double>(state.range(0));
    state.counters["successes"] = static_cast<double>(successes);
    if (state.iterations() > 0) {
        const double n = static_cast<double>(state.iterations());
        state.counters["after_progress_ms"] = totalAfterProgressMs / n;
        state.counters["after_close_ms"] = totalAfterCloseMs / n;
    }
}

// The results dialog opening on a short report with a line per pair in its number list: the part of
// the press after the analysis that does not grow with the report.
void BM_CombineResultsOpen(benchmark::State& state) {
    const long count = static_cast<long>(state.range(0));
    for (auto _ : state) {
        CCombineResults results(std::string("Period 1\r\n"), 1, count, count / 2);
        results.show();
        QApplication::processEvents();
    }
}

BENCHMARK(BM_CombineResultsOpen)->Arg(100000)->Arg(1200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CombineBlastsPress)->Arg(1000)->Arg(3000)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kalvera
