// ClpSolve, GLPK and COIN-OR Clp side by side on identical blend programs, model building included.
// Arguments of every case: sources n, constrained elements k.

#include "../tests/core/lp/BlendProblems.h"
#include "lp/ClpSolve.h"

#include <ClpSimplex.hpp>
#include <benchmark/benchmark.h>

#include <map>
#include <random>
#include <utility>
#include <vector>

namespace {

using kalvera::ClpSolve;
using kalvera::blendlp::Program;

// One feasible Minimize program per size, the same for all three solvers.
const Program& BlendProgram(int n, int k) {
    static std::map<std::pair<int, int>, Program> cache;
    auto found = cache.find({n, k});
    if (found != cache.end())
        return found->second;
    for (unsigned seed = 1;; ++seed) {
        std::mt19937 rng(seed * 7919u + static_cast<unsigned>(n * 31 + k));
        Program p = kalvera::blendlp::MakeBlendPrograms(rng, n, k, kalvera::blendlp::Mode::Minimize,
                                                        kalvera::blendlp::Kind::Random)[0];
        ClpSolve lp;
        kalvera::blendlp::LoadClpSolve(lp, p);
        if (lp.Solve() == ClpSolve::Optimal &&
            kalvera::blendlp::SolveWithGlpk(p).outcome == ClpSolve::Optimal)
            return cache.emplace(std::make_pair(n, k), std::move(p)).first->second;
    }
}

void Label(benchmark::State& state, const Program& p) {
    state.counters["m"] = p.m();
}

void BM_ClpSolve(benchmark::State& state) {
    const Program& p = BlendProgram(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    int pivots = 0;
    for (auto _ : state) {
        ClpSolve lp;
        kalvera::blendlp::LoadClpSolve(lp, p);
        const int outcome = lp.Solve();
        if (outcome != ClpSolve::Optimal) {
            state.SkipWithError("ClpSolve did not reach the optimum");
            break;
        }
        pivots = lp.PivotCount();
        double x = 0;
        lp.GetValue(1, x);
        benchmark::DoNotOptimize(x);
    }
    Label(state, p);
    state.counters["pivots"] = pivots;
    // Seconds per pivot and per m^2 entry of the inverse (shown with an SI prefix, "n" = ns).
    const double m2 = static_cast<double>(p.m()) * p.m();
    state.counters["t/pivot/m2"] = benchmark::Counter(
        pivots * m2, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Glpk(benchmark::State& state) {
    const Program& p = BlendProgram(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        const kalvera::blendlp::PeerResult result = kalvera::blendlp::SolveWithGlpk(p);
        if (result.outcome != ClpSolve::Optimal) {
            state.SkipWithError("GLPK did not reach the optimum");
            break;
        }
        benchmark::DoNotOptimize(result.objective);
    }
    Label(state, p);
}

void BM_Clp(benchmark::State& state) {
    const Program& p = BlendProgram(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const int m = p.m();
    for (auto _ : state) {
        // Column-wise sparse matrix and bounds, as a caller would build them from the rows.
        std::vector<CoinBigIndex> start(p.n + 1, 0);
        std::vector<int> index;
        std::vector<double> value;
        for (int j = 0; j < p.n; ++j) {
            for (int i = 0; i < m; ++i) {
                if (p.At(i, j) != 0.0) {
                    index.push_back(i);
                    value.push_back(p.At(i, j));
                }
            }
            start[j + 1] = static_cast<CoinBigIndex>(index.size());
        }
        std::vector<double> rowLower(m), rowUpper(m);
        for (int i = 0; i < m; ++i) {
            rowLower[i] = p.type[i] == ClpSolve::LessEqual ? -COIN_DBL_MAX : p.rhs[i];
            rowUpper[i] = p.type[i] == ClpSolve::GreaterEqual ? COIN_DBL_MAX : p.rhs[i];
        }
        std::vector<double> colLower(p.n, 0.0), colUpper(p.n, COIN_DBL_MAX);
        ClpSimplex model;
        model.setLogLevel(0);
        model.loadProblem(p.n, m, start.data(), index.data(), value.data(), colLower.data(), colUpper.data(),
                          p.objective.data(), rowLower.data(), rowUpper.data());
        model.setOptimizationDirection(p.sense > 0 ? -1.0 : 1.0);
        model.dual();
        if (!model.isProvenOptimal()) {
            state.SkipWithError("Clp did not reach the optimum");
            break;
        }
        benchmark::DoNotOptimize(model.objectiveValue());
    }
    Label(state, p);
}

// The yardstick for a pivot: one product-form pass over an m x m inverse.
void BM_InversePass(benchmark::State& state) {
    const Program& p = BlendProgram(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const int m = p.m();
    std::vector<double> inverse(static_cast<std::size_t>(m) * m, 1.0), eta(m, 1e-3);
    for (auto _ : state) {
        const double* pivotRow = inverse.data();
        for (int i = 1; i < m; ++i) {
            double* row = inverse.data() + static_cast<std::size_t>(i) * m;
            const double e = eta[i];
            for (int k = 0; k < m; ++k)
                row[k] += e * pivotRow[k];
        }
        benchmark::DoNotOptimize(inverse.data());
        benchmark::ClobberMemory();
    }
    Label(state, p);
    state.counters["t/m2"] =
        benchmark::Counter(static_cast<double>(m) * m,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void Sizes(benchmark::internal::Benchmark* b) {
    for (int n : {5, 20, 60, 150})
        for (int k : {4, 12, 22})
            b->Args({n, k});
    b->ArgNames({"n", "k"});
}

BENCHMARK(BM_ClpSolve)->Apply(Sizes);
BENCHMARK(BM_Glpk)->Apply(Sizes);
BENCHMARK(BM_Clp)->Apply(Sizes);
BENCHMARK(BM_InversePass)->Apply(Sizes);

} // namespace
