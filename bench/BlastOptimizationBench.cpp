// One whole "Optimize" press of the blast dialog, as `kalvera-cli optimize blasts` runs it: read the
// selected blasts by name, build both programs, solve them and write the report. On the demo plant with
// 60 blasts selected, and on the demo quarry grown to thousands of blasts with every blast selected.
#include "database/Database.h"
#include "lp/ClpSolve.h"
#include "optimize/ConstraintList.h"
#include "optimize/blast/BlastOptimizationDialogRules.h"
#include "project/ParameterRequests.h"

#include "WholeQuarry.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kalvera {
namespace {

// The timed presses, and the outcome of the last one; a request without an optimum skips the case, so
// that a broken case cannot pass.
BlastOptimizeOutcome TimePresses(benchmark::State& state, Database& db,
                                 const COptimizationParameters& parameters,
                                 const std::vector<std::string>& lines,
                                 const std::string& debugFilePath = {}) {
    BlastOptimizeOutcome outcome;
    for (auto _ : state) {
        outcome = RunBlastOptimization(db, RequestOf(parameters), lines, debugFilePath);
        if (!outcome.run.result.Succeeded()) {
            const std::string error = "the benchmark request has no optimum (message " +
                                      std::to_string(outcome.run.result.message->id) + ")";
            state.SkipWithError(error.c_str());
            break;
        }
        benchmark::DoNotOptimize(outcome.run.report.data());
    }
    state.counters["blasts"] = static_cast<double>(parameters.selected.size());
    return outcome;
}

struct DemoQuarry {
    bench::DemoPlantFile file{"blast-optimization.kvdb"};
    COptimizationParameters parameters;
    std::vector<std::string> lines;

    DemoQuarry() {
        const std::vector<std::string> names = ListBlastNames(file.db, false, {});
        // Every fifth blast, so that the selection spans the quarry from limestone to marl.
        for (size_t i = 0; i < names.size() && parameters.selected.size() < 60; i += 5)
            parameters.selected.push_back(names[i]);
        parameters.mode = 0; // Target
        parameters.element = "SiO2";
        parameters.target = 12;
        parameters.tonnage = 300000;
        ConstraintList list;
        const ConstraintList::OptimizeSelection optimize{OptimizationMode::Target, SiO2};
        list.Add(CaO, 40, 50, optimize);
        list.Add(MS, 2.0, 3.5, optimize);
        list.Add(MgO, 0, 3, optimize);
        StoreConstraints(list.Constraints(), parameters);
        lines = list.Lines();
    }
};

void BM_BlastOptimization60(benchmark::State& state) {
    static DemoQuarry quarry;
    TimePresses(state, quarry.file.db, quarry.parameters, quarry.lines);
}
BENCHMARK(BM_BlastOptimization60)->Unit(benchmark::kMillisecond);

// Peak memory is read per case: the high-water mark is brought down to the current size first (Linux
// 4.0 and later; elsewhere the figure is the peak of the process so far).
void ResetPeakResidentMemory() {
    std::ofstream("/proc/self/clear_refs") << "5";
}
double PeakResidentMegabytes() {
    std::ifstream status("/proc/self/status");
    for (std::string key; status >> key;) {
        if (key == "VmHWM:") {
            double kilobytes = 0.0;
            status >> kilobytes;
            return kilobytes / 1024.0;
        }
    }
    return 0.0;
}

// Every blast of a 1 000- or 3 000-blast quarry under the whole-quarry request: LSF minimized, or brought
// to its target (two programs, solved side by side).
void BM_WholeQuarry(benchmark::State& state, OptimizationMode mode, bool debugFile,
                    ClpSolve::StartRule start = ClpSolve::StartRule::Automatic) {
    struct ScopedStart {
        explicit ScopedStart(ClpSolve::StartRule rule) { ClpSolve::SetDefaultStartRule(rule); }
        ~ScopedStart() { ClpSolve::SetDefaultStartRule(ClpSolve::StartRule::Automatic); }
    } scopedStart(start);
    bench::WholeQuarry& quarry = bench::QuarryOf(static_cast<size_t>(state.range(0)));
    const bench::QuarryRequest request = bench::RequestFor(quarry);
    COptimizationParameters parameters = quarry.parameters;
    parameters.mode = CodeOf(mode);
    parameters.element = ElementLabel(request.element);
    parameters.target = request.target;
    parameters.tonnage = request.tonnage;
    ConstraintList list;
    const ConstraintList::OptimizeSelection optimize{mode, request.element};
    for (const bench::QuarryRequest::Bound& bound : request.bounds)
        list.Add(bound.element, bound.min, bound.max, optimize);
    StoreConstraints(list.Constraints(), parameters);
    if (list.Lines().size() != 12) {
        state.SkipWithError("the constraint list refused a constraint");
        return;
    }
    ResetPeakResidentMemory();
    // The desktop program also writes the first program to its debug file at every press.
    const std::string debugFilePath = debugFile ? bench::TempPath("whole-quarry-debug.txt") : std::string();
    const BlastOptimizeOutcome outcome =
        TimePresses(state, quarry.file.db, parameters, list.Lines(), debugFilePath);
    if (debugFile)
        std::filesystem::remove(debugFilePath);
    state.counters["peak_MB"] = PeakResidentMegabytes();
    // The target lies inside what the quarry can give, so both programs reach it; one that did not (an
    // infeasible program) would leave the other's optimum, away from the target, as the answer.
    if (mode == OptimizationMode::Target && outcome.run.result.Succeeded() &&
        std::abs(outcome.run.result.blend.values[LSF] - parameters.target) > 1e-4)
        state.SkipWithError("the blend misses the LSF target");
}
BENCHMARK_CAPTURE(BM_WholeQuarry, Minimize, OptimizationMode::Minimize, false)
    ->Arg(1000)
    ->Arg(3000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WholeQuarry, Target, OptimizationMode::Target, false)
    ->Arg(1000)
    ->Arg(3000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond);
// The same with the reference's first basis (every row on its slack or artificial), for the gain of
// starting the zero rows on their surplus.
BENCHMARK_CAPTURE(BM_WholeQuarry, MinimizeAllLogicalStart, OptimizationMode::Minimize, false,
                  ClpSolve::StartRule::AllLogical)
    ->Arg(1000)
    ->Arg(3000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WholeQuarry, TargetAllLogicalStart, OptimizationMode::Target, false,
                  ClpSolve::StartRule::AllLogical)
    ->Arg(1000)
    ->Arg(3000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WholeQuarry, TargetWithDebugFile, OptimizationMode::Target, true)
    ->Arg(1000)
    ->Arg(3000)
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kalvera
