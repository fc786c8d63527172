// The "Optimize Blasts" dialog on a whole quarry, driven as a user drives it: opening it on thousands of
// blasts, selecting every blast of the list, and an "Optimize" press until the results dialog shows the
// report (the debug file written on the way).
#include "optimize/ConstraintList.h"
#include "optimize/ExplainResults.h"
#include "optimize/blast/CBlastOptResults.h"
#include "optimize/blast/COptimizeBlasts.h"
#include "optimize/chart/BlendChart.h"
#include "project/ParameterRequests.h"
#include "widgets/QtUserInterface.h"

#include "../WholeQuarry.h"
#include "GuiTestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>

namespace kalvera {
namespace {

using test::Child;

// What a user sees: the dialog shown and painted.
void ShowPainted(QWidget* widget) {
    widget->show();
    QApplication::processEvents();
    widget->repaint();
}

// Ctrl+A in the blast list, and the list and the running total painted.
void SelectAll(COptimizeBlasts& dialog) {
    auto* sources = Child<QListWidget>(&dialog, "sourceList");
    sources->setFocus();
    QTest::keyClick(sources, Qt::Key_A, Qt::ControlModifier);
    dialog.repaint();
}

double Milliseconds(const QElapsedTimer& clock) {
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

// Opening on a whole quarry with nothing selected, or with every blast selected by the last OK, which
// the dialog restores.
void BM_OptimizeBlastsOpen(benchmark::State& state, bool allSelected) {
    bench::WholeQuarry& quarry = bench::QuarryOf(static_cast<size_t>(state.range(0)));
    QtUserInterface ui;
    COptimizationParameters parameters;
    if (allSelected)
        parameters.selected = quarry.parameters.selected;
    for (auto _ : state) {
        COptimizeBlasts dialog(quarry.file.db, ui, parameters);
        ShowPainted(&dialog);
        state.PauseTiming();
        auto* sources = Child<QListWidget>(&dialog, "sourceList");
        const bool listed = sources->count() == state.range(0) &&
                            sources->selectedItems().size() == (allSelected ? state.range(0) : 0);
        dialog.hide();
        state.ResumeTiming();
        if (!listed) {
            state.SkipWithError("the dialog does not list every blast, or not the selection");
            break;
        }
    }
}

// The quarry map open beside the dialog, as "Map" opens it: it follows the list and its selection.
void OpenMap(COptimizeBlasts& dialog) {
    Child<QPushButton>(&dialog, "mapButton")->click();
    QApplication::processEvents();
}

void BM_OptimizeBlastsSelectAll(benchmark::State& state, bool map) {
    bench::WholeQuarry& quarry = bench::QuarryOf(static_cast<size_t>(state.range(0)));
    QtUserInterface ui;
    for (auto _ : state) {
        state.PauseTiming();
        COptimizeBlasts dialog(quarry.file.db, ui, COptimizationParameters{});
        ShowPainted(&dialog);
        if (map)
            OpenMap(dialog);
        state.ResumeTiming();
        SelectAll(dialog);
        if (map)
            QApplication::processEvents(); // the map's repaint
        state.PauseTiming();
        const bool all =
            Child<QListWidget>(&dialog, "sourceList")->selectedItems().size() == state.range(0) &&
            Child<QLineEdit>(&dialog, "runningTotal")->text().startsWith("Quantity ");
        dialog.hide();
        state.ResumeTiming();
        if (!all) {
            state.SkipWithError("select-all did not select every blast");
            break;
        }
    }
}

// Each press is timed from the click until the results dialog has painted its report; closing it and
// what the dialog does after (the running total read again) is timed apart, as "after_close_ms".
void BM_OptimizeBlastsPress(benchmark::State& state, OptimizationMode mode, bool map, bool debugFile = true) {
    bench::WholeQuarry& quarry = bench::QuarryOf(static_cast<size_t>(state.range(0)));
    const bench::QuarryRequest request = bench::RequestFor(quarry);
    QtUserInterface ui;
    COptimizeBlasts dialog(quarry.file.db, ui, COptimizationParameters{});
    const std::string debugFilePath = bench::TempPath("optimize-blasts-debug.txt");
    dialog.SetDebugFilePath(debugFile ? debugFilePath : std::string());
    ShowPainted(&dialog);
    if (map)
        OpenMap(dialog);
    SelectAll(dialog);
    Child<QComboBox>(&dialog, "modeList")->setCurrentIndex(ListPositionOf(mode));
    Child<QComboBox>(&dialog, "elementList")->setCurrentIndex(request.element);
    Child<QLineEdit>(&dialog, "targetEdit")->setText(QString::number(request.target, 'g', 17));
    Child<QLineEdit>(&dialog, "tonnageEdit")->setText(QString::number(request.tonnage, 'g', 17));
    for (const bench::QuarryRequest::Bound& bound : request.bounds) {
        Child<QComboBox>(&dialog, "constraintElementList")->setCurrentIndex(bound.element);
        Child<QLineEdit>(&dialog, "minEdit")->setText(QString::number(bound.min, 'g', 17));
        Child<QLineEdit>(&dialog, "maxEdit")->setText(QString::number(bound.max, 'g', 17));
        Child<QPushButton>(&dialog, "addButton")->click();
    }
    if (Child<QListWidget>(&dialog, "constraintList")->count() != 12) {
        state.SkipWithError("the dialog refused a constraint");
        return;
    }

    QElapsedTimer clock;
    double shownMs = 0.0, afterCloseMs = 0.0;
    bool shown = false;
    int reportLines = 0;
    // Polls for the results dialog, which the press opens with exec(); gives up after two minutes by
    // rejecting whatever modal dialog is open (a progress dialog: the run is cancelled).
    QTimer watch;
    watch.setInterval(1);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->inherits("kalvera::CBlastOptResults")) {
            watch.stop();
            modal->repaint();
            shownMs = Milliseconds(clock);
            const QTextDocument* report = Child<QPlainTextEdit>(modal, "reportEdit")->document();
            shown = !report->isEmpty();
            reportLines = report->blockCount();
            clock.restart();
            qobject_cast<QDialog*>(modal)->accept();
        } else if (clock.elapsed() > 120000) {
            watch.stop();
            if (auto* open = qobject_cast<QDialog*>(modal))
                open->reject();
        }
    });
    auto* optimize = Child<QPushButton>(&dialog, "optimizeButton");
    double totalAfterCloseMs = 0.0;
    for (auto _ : state) {
        shown = false;
        watch.start();
        clock.start();
        optimize->click();
        afterCloseMs = Milliseconds(clock);
        watch.stop();
        if (!shown) {
            state.SkipWithError("the press showed no report (no optimum, or no results dialog)");
            break;
        }
        state.SetIterationTime(shownMs / 1000.0);
        totalAfterCloseMs += afterCloseMs;
        // One press at a time: the next press would wait for this one's debug file (a planner presses
        // seconds apart), which is not this press's time.
        dialog.FinishDebugFile();
    }
    std::filesystem::remove(debugFilePath);
    state.counters["blasts"] = static_cast<double>(state.range(0));
    state.counters["report_lines"] = reportLines;
    if (state.iterations() > 0)
        state.counters["after_close_ms"] = totalAfterCloseMs / static_cast<double>(state.iterations());
}

// One press at a time split into what the planner waits for, each phase timed on its own and given as a
// counter in milliseconds: the list filled on opening ("fill_ms"), Ctrl+A ("select_ms"), the blasts read
// ("read_ms"), the model and its two programs built ("model_ms"), the solve with loading the solver and
// reading the blend ("solve_ms", the run less the model), the report ("report_ms"), and the results
// dialog made and painted with its chart ("results_ms"). "outside_solve_ms" is the sum of all
// but the solve, which the solver's own benchmarks follow.
void BM_OptimizeBlastsPhases(benchmark::State& state, OptimizationMode mode) {
    bench::WholeQuarry& quarry = bench::QuarryOf(static_cast<size_t>(state.range(0)));
    auto [request, parameters, list] = bench::PressFor(quarry, mode);
    const std::vector<std::string> lines = list.Lines();
    QtUserInterface ui;
    std::map<std::string, double> sums;
    QElapsedTimer clock;
    auto phase = [&](const char* name) {
        sums[name] += Milliseconds(clock);
        clock.restart();
    };
    for (auto _ : state) {
        clock.start();
        COptimizeBlasts dialog(quarry.file.db, ui, COptimizationParameters{});
        ShowPainted(&dialog);
        phase("fill_ms");
        SelectAll(dialog);
        phase("select_ms");
        const bool all = Child<QListWidget>(&dialog, "sourceList")->selectedItems().size() == state.range(0);
        clock.restart();
        const BlastOptimizationRequest typed = RequestOf(parameters);
        BlastOptimizeOutcome read = ReadBlastsToOptimize(quarry.file.db, typed.blasts);
        phase("read_ms");
        const ModelInput input = BlastModelInput(typed, read.blasts);
        const BuildResult built = BuildPrograms(input);
        const double modelMs = Milliseconds(clock);
        phase("model_ms");
        OptimizationResult result = RunOptimization(input);
        sums["solve_ms"] += Milliseconds(clock) - modelMs; // the run builds the programs again
        clock.restart();
        if (!all || built.message || !result.Succeeded()) {
            state.SkipWithError("select-all missed a blast, or the request has no optimum");
            break;
        }
        const std::string report = BlastReport(typed, read.blasts, lines, result);
        phase("report_ms");
        CBlastOptResults results(quarry.file.db, report,
                                 {parameters.selected, result.tonnes, result.blend.values}, &dialog);
        results.SetChart(BlastChart(typed, result));
        results.SetExplanation(ExplainResults(OutcomeOf(result, report, &input, false)));
        ShowPainted(&results);
        phase("results_ms");
        results.hide();
        dialog.hide();
        benchmark::DoNotOptimize(report.data());
    }
    double outsideSolve = 0.0;
    for (const auto& [name, sum] : sums) {
        const double each =
            sum / static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
        state.counters[name] = each;
        if (name != "solve_ms")
            outsideSolve += each;
    }
    state.counters["outside_solve_ms"] = outsideSolve;
    state.counters["blasts"] = static_cast<double>(state.range(0));
}

BENCHMARK_CAPTURE(BM_OptimizeBlastsPhases, Minimize, OptimizationMode::Minimize)
    ->Arg(3000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OptimizeBlastsPhases, Target, OptimizationMode::Target)
    ->Arg(3000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OptimizeBlastsOpen, NoneSelected, false)
    ->Arg(1000)
    ->Arg(3000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OptimizeBlastsOpen, AllSelected, true)
    ->Arg(1000)
    ->Arg(3000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OptimizeBlastsSelectAll, List, false)
    ->Arg(1000)
    ->Arg(3000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OptimizeBlastsSelectAll, WithMap, true)->Arg(3000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OptimizeBlastsPress, Minimize, OptimizationMode::Minimize, false)
    ->Arg(1000)
    ->Arg(3000)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OptimizeBlastsPress, Target, OptimizationMode::Target, false)
    ->Arg(1000)
    ->Arg(3000)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
// Without the debug file, for what writing it beside the results dialog costs the press.
BENCHMARK_CAPTURE(BM_OptimizeBlastsPress, TargetWithoutDebugFile, OptimizationMode::Target, false, false)
    ->Arg(3000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OptimizeBlastsPress, TargetWithMap, OptimizationMode::Target, true)
    ->Arg(3000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kalvera
