// The explanation of a run: every limit ranged on a 60-source and a 300-source request, and the conflict
// and relaxations of an infeasible 300-source request. The runs themselves are made once, outside the
// timing.
#include "chemistry/DerivedElements.h"
#include "optimize/Explanation.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace kalvera {
namespace {

// The generator is seeded from the number of sources, so a given size yields the same quarry on
// every run and times stay comparable. Each source may give from nothing up to its whole quantity,
// and the tonnage is a fraction of the sum of those quantities. An infeasible request therefore
// fails on its element limits, not for lack of material.
ModelInput Request(int sources, bool infeasible) {
    std::mt19937 random(60 + sources);
    std::uniform_real_distribution<double> siO2(8.0, 22.0), al2O3(2.0, 6.0), fe2O3(1.0, 3.5), caO(35.0, 50.0),
        quantity(2000.0, 9000.0);
    ModelInput input;
    double total = 0.0;
    for (int j = 0; j < sources; ++j) {
        Composition v{};
        v[SiO2] = static_cast<float>(siO2(random));
        v[Al2O3] = static_cast<float>(al2O3(random));
        v[Fe2O3] = static_cast<float>(fe2O3(random));
        v[CaO] = static_cast<float>(caO(random));
        // Runs after the four oxides are set, because the LSF limit below needs a value derived
        // from them.
        ComputeDerivedElements(v, 0.0);
        const double q = std::round(quantity(random));
        total += q;
        input.sources.push_back(BoundedSource("B" + std::to_string(j + 1), q, v, 0.0, q));
    }
    input.request.mode = OptimizationMode::Minimize;
    input.request.element = SiO2;
    // The infeasible form must use half of the quarry instead of 0.3 of it, which leaves less room
    // to pick good sources, while the lower LSF limit rises from 0.85 to 1.2.
    input.request.tonnage = infeasible ? 0.5 * total : 0.3 * total;
    input.constraints.push_back(ElementLimit{CaO, 42.0, infeasible ? 55.0 : 46.0, "CaO"});
    input.constraints.push_back(ElementLimit{LSF, infeasible ? 1.2 : 0.85, 1.3, "LSF"});
    return input;
}

void Explaining(benchmark::State& state, int sources, bool infeasible) {
    const ModelInput input = Request(sources, infeasible);
    const OptimizationResult result = RunOptimization(input);
    // True in both wrong cases: an optimum where none was meant to exist, or none where one was
    // expected.
    if (result.Succeeded() == infeasible) {
        state.SkipWithError(infeasible ? "the request was meant to be infeasible"
                                       : "the request has no optimum");
        return;
    }
    const RunOutcome outcome = OutcomeOf(result, "", &input, false);
    Explanation explanation;
    for (auto _ : state) {
        // Assigned to a variable outside the loop so that the checks and counters below can read
        // the last explanation.
        explanation = Explain(outcome);
        benchmark::DoNotOptimize(explanation.limits.data());
    }
    if (infeasible && explanation.conflict.empty())
        state.SkipWithError("no conflict found");
    state.counters["sources"] = sources;
    state.counters["limits"] = static_cast<double>(explanation.limits.size());
    state.counters["conflict"] = static_cast<double>(explanation.conflict.size());
}

void BM_Explain60Sources(benchmark::State& state) {
    Explaining(state, 60, false);
}
void BM_Explain300Sources(benchmark::State& state) {
    Explaining(state, 300, false);
}
void BM_ExplainInfeasible300Sources(benchmark::State& state) {
    Explaining(state, 300, true);
}

BENCHMARK(BM_Explain60Sources)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Explain300Sources)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ExplainInfeasible300Sources)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kalvera
