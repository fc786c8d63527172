// The blast combination analysis on synthetic quarries of 1 000, 2 000 and 4 000 blasts: every pair is
// solved, so the time grows as n^2. The pair loop is set beside a tight loop doing the same 2x2 solves
// and tests, and the whole run is measured with its peak memory, the report handed on as it is formed
// and, for comparison, held whole.

#include "chemistry/ChemistryCoefficients.h"
#include "chemistry/DerivedElements.h"
#include "combine/CombinationAnalysis.h"

#include "BenchFiles.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace kalvera;
using kalvera::bench::PeakResidentMegabytes;
using kalvera::bench::ResetPeakResidentMemory;

std::vector<CombinationBlast> SyntheticQuarry(int n) {
    std::mt19937 rng(4242u + static_cast<unsigned>(n));
    std::uniform_real_distribution<float> silica(8.0f, 20.0f), oxide(0.5f, 4.0f), lime(38.0f, 50.0f),
        deviation(0.1f, 2.0f);
    std::uniform_real_distribution<double> quantity(200.0, 3000.0);
    std::vector<CombinationBlast> blasts(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        CombinationBlast& b = blasts[static_cast<size_t>(i)];
        b.name = "B-" + std::to_string(i + 1);
        b.quantity = quantity(rng);
        b.values[Titration] = 80.0f;
        b.values[SiO2] = silica(rng);
        b.values[Al2O3] = oxide(rng);
        b.values[Fe2O3] = oxide(rng);
        b.values[CaO] = lime(rng);
        b.values[MgO] = 1.0f;
        b.values[CostFactor] = 1.0f;
        ComputeDerivedElements(b.values, 0.0);
        for (float& s : b.std)
            s = deviation(rng);
    }
    return blasts;
}

// SiO2 on target, each blast at least 42 % of the pair (101 %: no pair passes), ranked by the combined
// SiO2 deviation.
CombinationSetup Setup(double quantityPercent = 42.0) {
    CombinationSetup s;
    s.tonnage = 2500.0;
    s.targetElement = SiO2;
    s.targetValue = 14.0;
    s.targetLabel = "SiO2";
    s.quantityOn = true;
    s.quantityPercent = quantityPercent;
    s.ranking = 2;
    s.stdElement = SiO2;
    s.stdLabel = "SiO2";
    return s;
}

struct ReferenceResult {
    long successes = 0;
    long best = -1;
    double bestSigma = 1e39;
};

// The tight loop: the same elimination on the target and tonnage rows (so the same bits), the same
// bounds and quantity test and the same ranking, on plain arrays, with nothing formed or written.
ReferenceResult ReferenceLoop(const std::vector<CombinationBlast>& blasts, const CombinationSetup& s) {
    const size_t n = blasts.size();
    std::vector<double> a(n), q(n), sd(n);
    for (size_t k = 0; k < n; ++k) {
        a[k] = static_cast<double>(blasts[k].values[SiO2]) - s.targetValue;
        q[k] = blasts[k].quantity;
        sd[k] = static_cast<double>(blasts[k].std[SiO2]);
    }
    const double T = s.tonnage, share = s.quantityPercent;
    constexpr double tolerance = kTonnageTolerance;
    ReferenceResult result;
    for (size_t i = 0; i + 1 < n; ++i) {
        if (std::fabs(a[i]) <= 1e-10)
            continue;
        const double inverse = 1.0 / a[i];
        for (size_t j = i + 1; j < n; ++j) {
            const double r = a[j] * inverse;
            const double p = 1.0 - r;
            if (std::fabs(p) <= 1e-10)
                continue;
            double x1 = T * (1.0 / p);
            double x0 = 0.0 - r * x1;
            if (x0 < -tolerance || x0 > q[i] + tolerance || x1 < -tolerance || x1 > q[j] + tolerance)
                continue;
            x0 = std::fmin(std::fmax(x0, 0.0), q[i]);
            x1 = std::fmin(std::fmax(x1, 0.0), q[j]);
            const double total = x0 + x1;
            if (!(100.0 * x0 / total >= share) || !(100.0 * x1 / total >= share))
                continue;
            const double d0 = sd[i] * x0 / total, d1 = sd[j] * x1 / total;
            const double sigma = std::sqrt(d0 * d0 + d1 * d1);
            if (sigma < result.bestSigma) {
                result.bestSigma = sigma;
                result.best = result.successes;
            }
            ++result.successes;
        }
    }
    return result;
}

double Seconds(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// The report handed on and dropped, as a writer to a file or a pipe would.
CombinationOutput CountingOutput(size_t& bytes) {
    CombinationOutput output;
    output.write = [&bytes](std::string_view piece) { bytes += piece.size(); };
    return output;
}

// The pair loop alone (no pair passes, so nothing is formed or written) beside the tight loop on the same
// setup; the time shown is the pair loop's, `ratio` is pair loop / reference.
void BM_PairLoopVsReference(benchmark::State& state) {
    CurrentCoefficients() = ChemistryCoefficients{};
    const int n = static_cast<int>(state.range(0));
    const std::vector<CombinationBlast> blasts = SyntheticQuarry(n);
    const CombinationSetup setup = Setup(101.0);
    double loopSeconds = 0.0, referenceSeconds = 0.0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        const CombinationOutcome outcome = AnalyseCombinations(blasts, setup, 1);
        const double loop = Seconds(start);
        start = std::chrono::steady_clock::now();
        const ReferenceResult reference = ReferenceLoop(blasts, setup);
        referenceSeconds += Seconds(start);
        loopSeconds += loop;
        state.SetIterationTime(loop);
        if (reference.successes != outcome.successCount) {
            state.SkipWithError("the reference loop and the analysis disagree");
            return;
        }
    }
    state.counters["reference_ms"] = 1e3 * referenceSeconds / static_cast<double>(state.iterations());
    state.counters["ratio"] = loopSeconds / referenceSeconds;
}
BENCHMARK(BM_PairLoopVsReference)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The whole analysis with its report, handed on as formed or held whole, with peak memory; `ratio` is the
// whole run / the tight loop on the same setup (which forms no report).
void BM_CombinationWholeRun(benchmark::State& state, bool streamed) {
    CurrentCoefficients() = ChemistryCoefficients{};
    const int n = static_cast<int>(state.range(0));
    const std::vector<CombinationBlast> blasts = SyntheticQuarry(n);
    const CombinationSetup setup = Setup();
    const ReferenceResult reference = ReferenceLoop(blasts, setup);
    auto start = std::chrono::steady_clock::now();
    const ReferenceResult timed = ReferenceLoop(blasts, setup);
    const double referenceSeconds = Seconds(start);
    benchmark::DoNotOptimize(timed.best);

    ResetPeakResidentMemory();
    size_t reportBytes = 0;
    long successes = 0, best = -1;
    double runSeconds = 0.0;
    for (auto _ : state) {
        size_t bytes = 0;
        start = std::chrono::steady_clock::now();
        const CombinationOutcome outcome =
            streamed ? AnalyseCombinations(blasts, setup, 1, {}, {}, CountingOutput(bytes))
                     : AnalyseCombinations(blasts, setup, 1);
        runSeconds += Seconds(start);
        reportBytes = streamed ? bytes : outcome.report.size();
        successes = outcome.successCount;
        best = outcome.best.position;
    }
    state.counters["peak_MB"] = PeakResidentMegabytes();
    if (successes != reference.successes || best != reference.best) {
        state.SkipWithError("the reference loop and the analysis disagree");
        return;
    }
    const double pairs = static_cast<double>(n) * (n - 1) / 2.0;
    state.counters["pairs"] = pairs;
    state.counters["success%"] = 100.0 * static_cast<double>(successes) / pairs;
    state.counters["reportMB"] = static_cast<double>(reportBytes) / 1e6;
    state.counters["reference_ms"] = 1e3 * referenceSeconds;
    state.counters["ratio"] = runSeconds / static_cast<double>(state.iterations()) / referenceSeconds;
}
// Streamed first: the held runs leave the allocator larger, which would count in the next case's peak.
BENCHMARK_CAPTURE(BM_CombinationWholeRun, streamed, true)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CombinationWholeRun, held, false)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Unit(benchmark::kMillisecond);

} // namespace
