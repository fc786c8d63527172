// `kalvera-cli optimize blasts` on a whole quarry, run in-process as the command line runs it: the request
// read, the names checked, the blasts read, built, solved and the report printed to a string, so that no
// terminal is timed. BM_CliOptimizeBlastsPhases times the steps of that run outside the solve one by one,
// since the solve's own variation is larger than they are.
#include "Cli.h"
#include "CliRequest.h"
#include "database/Transaction.h"
#include "optimize/ConstraintList.h"
#include "optimize/blast/BlastOptimization.h"
#include "optimize/blast/BlastOptimizationDialogRules.h"
#include "project/ParameterRequests.h"

#include "WholeQuarry.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace kalvera {
namespace {

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_CliOptimizeBlasts(benchmark::State& state, OptimizationMode mode, bool json) {
    bench::WholeQuarry& quarry = bench::QuarryOf(static_cast<size_t>(state.range(0)));
    const bench::QuarryRequest request = bench::RequestFor(quarry);
    nlohmann::json body;
    body["blasts"] = quarry.parameters.selected;
    body["mode"] = ModeLabel(mode);
    body["element"] = ElementLabel(request.element);
    body["target"] = request.target;
    body["tonnage"] = request.tonnage;
    body["constraints"] = nlohmann::json::array();
    for (const bench::QuarryRequest::Bound& bound : request.bounds)
        body["constraints"].push_back(
            {{"element", ElementLabel(bound.element)}, {"min", bound.min}, {"max", bound.max}});
    const std::string requestPath = bench::TempPath("cli-optimize-blasts.json");
    std::ofstream(requestPath) << body.dump();
    std::vector<std::string> words{"optimize", "blasts", "--db", quarry.file.path, "--request", requestPath};
    if (json)
        words.emplace_back("--json");

    size_t outputBytes = 0;
    for (auto _ : state) {
        std::ostringstream out, err;
        const int status = cli::Run(words, out, err);
        outputBytes = out.str().size();
        if (status != 0) {
            state.SkipWithError(("the command failed: " + err.str()).c_str());
            break;
        }
    }
    std::filesystem::remove(requestPath);
    state.counters["blasts"] = static_cast<double>(state.range(0));
    state.counters["output_bytes"] = static_cast<double>(outputBytes);
}

// The command's steps outside the solve, each timed on its own in milliseconds: the request file parsed
// ("request_ms"), the names checked ("check_ms"), the blasts read ("read_ms"), the model and its programs
// built ("model_ms"), the report ("report_ms") and, with --json only, the result object printed
// ("json_ms"); "outside_solve_ms" is their sum but the last.
void BM_CliOptimizeBlastsPhases(benchmark::State& state, OptimizationMode mode) {
    bench::WholeQuarry& quarry = bench::QuarryOf(static_cast<size_t>(state.range(0)));
    auto [request, parameters, list] = bench::PressFor(quarry, mode);
    nlohmann::json body;
    body["blasts"] = quarry.parameters.selected;
    const std::string requestPath = bench::TempPath("cli-optimize-blasts-phases.json");
    std::ofstream(requestPath) << body.dump();
    const BlastOptimizationRequest typed = RequestOf(parameters);
    const std::vector<BLAST> blasts = ReadSelectedBlasts(quarry.file.db, typed.blasts);
    const OptimizationResult result = RunOptimization(BlastModelInput(typed, blasts));
    if (!result.Succeeded()) {
        state.SkipWithError("the request has no optimum");
        return;
    }
    std::map<std::string, double> sums;
    auto start = std::chrono::steady_clock::now();
    auto phase = [&](const char* name) {
        sums[name] += MillisecondsSince(start);
        start = std::chrono::steady_clock::now();
    };
    for (auto _ : state) {
        start = std::chrono::steady_clock::now();
        const cli::Json parsed = cli::ReadRequestFile(requestPath);
        benchmark::DoNotOptimize(parsed.size());
        phase("request_ms");
        {
            const ReadTransaction read(quarry.file.db);
            cli::RequireKnownNames(quarry.file.db, "Blast", typed.blasts, "blast");
            phase("check_ms");
            const BlastOptimizeOutcome outcome = ReadBlastsToOptimize(quarry.file.db, typed.blasts);
            benchmark::DoNotOptimize(outcome.blasts.data());
            phase("read_ms");
        }
        const BuildResult built = BuildPrograms(BlastModelInput(typed, blasts));
        benchmark::DoNotOptimize(built.programs.p1.rows.data());
        phase("model_ms");
        const std::string report = BlastReport(typed, blasts, list.Lines(), result);
        benchmark::DoNotOptimize(report.data());
        phase("report_ms");
        const std::string json =
            cli::ResultJson(cli::OutcomeOf(result), report, typed.blasts, result).dump(2);
        benchmark::DoNotOptimize(json.data());
        phase("json_ms");
    }
    std::filesystem::remove(requestPath);
    const double runs = static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
    double outside = 0.0;
    for (const auto& [name, sum] : sums) {
        state.counters[name] = sum / runs;
        if (name != "json_ms")
            outside += sum / runs;
    }
    state.counters["outside_solve_ms"] = outside;
    state.counters["blasts"] = static_cast<double>(state.range(0));
}

BENCHMARK_CAPTURE(BM_CliOptimizeBlasts, Minimize, OptimizationMode::Minimize, false)
    ->Arg(3000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CliOptimizeBlasts, Target, OptimizationMode::Target, false)
    ->Arg(3000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CliOptimizeBlastsPhases, Target, OptimizationMode::Target)
    ->Arg(3000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CliOptimizeBlasts, TargetJson, OptimizationMode::Target, true)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kalvera

namespace kalvera {
namespace {

// Every blast of a whole quarry read by name, as a press and the running total of a select-all read them.
void BM_ReadSelectedBlasts(benchmark::State& state) {
    bench::WholeQuarry& quarry = bench::QuarryOf(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        const std::vector<BLAST> blasts = ReadSelectedBlasts(quarry.file.db, quarry.parameters.selected);
        if (blasts.size() != quarry.parameters.selected.size() || blasts.back().Name.empty()) {
            state.SkipWithError("a blast was not read");
            break;
        }
    }
}
BENCHMARK(BM_ReadSelectedBlasts)->Arg(3000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kalvera
