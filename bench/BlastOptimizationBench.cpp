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

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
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

// With KALVERA_BENCH_PROGRAMS set to a folder, the programs of a whole-quarry press are written there
// (one line per row: type, rhs, count of nonzeros, then column:value pairs, 0-based), for
// bench/quarry_table.py to solve them with HiGHS.
void WriteQuarryPrograms(const OptimizationResult& result, const std::string& name) {
    const char* folder = std::getenv("KALVERA_BENCH_PROGRAMS");
    if (folder == nullptr || *folder == '\0')
        return;
    std::filesystem::create_directories(folder);
    const bool same = result.programs.p1 == result.programs.p2;
    int index = 0;
    for (const LinearProgram* program : {&result.programs.p1, &result.programs.p2}) {
        ++index;
        if (index == 2 && same)
            break;
        std::ofstream out(std::filesystem::path(folder) / (name + "-p" + std::to_string(index) + ".txt"));
        out.precision(17);
        out << program->columns << ' ' << program->rows.size() << ' ' << program->sense << '\n';
        for (std::size_t j = 0; j < program->objective.size(); ++j)
            out << program->objective[j] << (j + 1 < program->objective.size() ? ' ' : '\n');
        for (const LinearProgram::Row& row : program->rows) {
            std::vector<std::pair<std::size_t, double>> entries;
            // A bound row holds no coefficients beyond its column.
            const std::size_t width =
                std::max(row.coefficients.size(), static_cast<std::size_t>(row.boundColumn + 1));
            for (std::size_t j = 0; j < width; ++j)
                if (const double v = row.Coefficient(j); v != 0.0)
                    entries.emplace_back(j, v);
            out << row.type << ' ' << row.rhs << ' ' << entries.size();
            for (const auto& [j, v] : entries)
                out << ' ' << j << ':' << v;
            out << '\n';
        }
    }
}

// Every blast of a 1 000- or 3 000-blast quarry under the whole-quarry request: LSF minimized, or brought
// to its target (two programs, solved side by side).
void BM_WholeQuarry(benchmark::State& state, OptimizationMode mode, bool debugFile,
                    ClpSolve::StartRule start = ClpSolve::StartRule::Automatic,
                    ClpSolve::BoundRule bounds = ClpSolve::BoundRule::Automatic) {
    struct ScopedRules {
        ScopedRules(ClpSolve::StartRule rule, ClpSolve::BoundRule boundRule) {
            ClpSolve::SetDefaultStartRule(rule);
            ClpSolve::SetDefaultBoundRule(boundRule);
        }
        ~ScopedRules() {
            ClpSolve::SetDefaultStartRule(ClpSolve::StartRule::Automatic);
            ClpSolve::SetDefaultBoundRule(ClpSolve::BoundRule::Automatic);
        }
        ScopedRules(const ScopedRules&) = delete;
        ScopedRules& operator=(const ScopedRules&) = delete;
    } scopedRules(start, bounds);
    bench::WholeQuarry& quarry = bench::QuarryOf(static_cast<size_t>(state.range(0)));
    auto [request, parameters, list] = bench::PressFor(quarry, mode);
    if (list.Lines().size() != 12) {
        state.SkipWithError("the constraint list refused a constraint");
        return;
    }
    bench::ResetPeakResidentMemory();
    // The desktop program also writes the first program to its debug file at every press.
    const std::string debugFilePath = debugFile ? bench::TempPath("whole-quarry-debug.txt") : std::string();
    const BlastOptimizeOutcome outcome =
        TimePresses(state, quarry.file.db, parameters, list.Lines(), debugFilePath);
    if (debugFile)
        std::filesystem::remove(debugFilePath);
    state.counters["peak_MB"] = bench::PeakResidentMegabytes();
    if (!debugFile && start == ClpSolve::StartRule::Automatic && bounds == ClpSolve::BoundRule::Automatic &&
        outcome.run.result.Succeeded())
        WriteQuarryPrograms(outcome.run.result,
                            std::string(mode == OptimizationMode::Target ? "target" : "minimize") +
                                "-blasts" + std::to_string(state.range(0)));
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
// And with the bound rows held as rows of the basis, for the gain of the bounded-variable simplex.
BENCHMARK_CAPTURE(BM_WholeQuarry, MinimizeBoundRows, OptimizationMode::Minimize, false,
                  ClpSolve::StartRule::Automatic, ClpSolve::BoundRule::Rows)
    ->Arg(1000)
    ->Arg(3000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WholeQuarry, TargetBoundRows, OptimizationMode::Target, false,
                  ClpSolve::StartRule::Automatic, ClpSolve::BoundRule::Rows)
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
