// The blast combination analysis on synthetic quarries of 1 000 and 2 000 blasts: every pair is solved,
// so the time should grow as n^2 (a ratio near 4 between the two sizes).

#include "chemistry/ChemistryCoefficients.h"
#include "chemistry/DerivedElements.h"
#include "combine/CombinationAnalysis.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

using namespace kalvera;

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

// SiO2 on target, each blast at least 42 % of the pair, ranked by the combined SiO2 deviation.
CombinationSetup Setup() {
    CombinationSetup s;
    s.tonnage = 2500.0;
    s.targetElement = SiO2;
    s.targetValue = 14.0;
    s.targetLabel = "SiO2";
    s.quantityOn = true;
    s.quantityPercent = 42.0;
    s.ranking = 2;
    s.stdElement = SiO2;
    s.stdLabel = "SiO2";
    return s;
}

void BM_AnalyseCombinations(benchmark::State& state) {
    CurrentCoefficients() = ChemistryCoefficients{};
    const int n = static_cast<int>(state.range(0));
    const std::vector<CombinationBlast> blasts = SyntheticQuarry(n);
    const CombinationSetup setup = Setup();
    size_t successes = 0, reportBytes = 0;
    for (auto _ : state) {
        const CombinationOutcome outcome = AnalyseCombinations(blasts, setup, 1);
        successes = outcome.successes.size();
        reportBytes = outcome.report.size();
        benchmark::DoNotOptimize(outcome.best.rankingValue);
    }
    const double pairs = static_cast<double>(n) * (n - 1) / 2.0;
    state.counters["pairs"] = pairs;
    state.counters["success%"] = 100.0 * static_cast<double>(successes) / pairs;
    state.counters["reportMB"] = static_cast<double>(reportBytes) / 1e6;
}

BENCHMARK(BM_AnalyseCombinations)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);

} // namespace

namespace {
// The same quarries with no pair passing: the pair loop alone, without the report of the successes.
void BM_PairLoopOnly(benchmark::State& state) {
    CurrentCoefficients() = ChemistryCoefficients{};
    const int n = static_cast<int>(state.range(0));
    const std::vector<CombinationBlast> blasts = SyntheticQuarry(n);
    CombinationSetup setup = Setup();
    setup.quantityPercent = 101.0;
    for (auto _ : state) {
        const CombinationOutcome outcome = AnalyseCombinations(blasts, setup, 1);
        benchmark::DoNotOptimize(outcome.best.rankingValue);
    }
}
BENCHMARK(BM_PairLoopOnly)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);
} // namespace
