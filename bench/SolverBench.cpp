// ClpSolve, GLPK and COIN-OR Clp side by side on identical blend programs, model building (loading the
// nonzeros into the solver) included. Arguments of every case: sources n, constrained elements k.
//
// With KALVERA_BENCH_PROGRAMS set to a folder, every program is also written there, one file each, for
// bench/highs_ratio.py, which solves them with HiGHS and sets its times beside these (run the benchmark
// with --benchmark_out=FILE --benchmark_out_format=json and pass FILE to the script).

#include "../tests/core/lp/BlendProblems.h"
#include "lp/ClpSolve.h"

#include <ClpSimplex.hpp>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using kalvera::ClpSolve;
using kalvera::blendlp::Mode;
using kalvera::blendlp::Program;

// A program by its nonzeros, as a caller holds it before loading it into a solver.
struct SparseProgram {
    int n = 0, m = 0, sense = 1, ge = 0, eq = 0, le = 0;
    std::vector<int> row, col; // 0-based, row by row
    std::vector<double> value;
    std::vector<double> rhs;
    std::vector<int> type;
    std::vector<double> objective;
};

SparseProgram Sparse(const Program& p) {
    SparseProgram s{p.n, p.m(), p.sense, p.ge, p.eq, p.le, {}, {}, {}, p.rhs, p.type, p.objective};
    for (int i = 0; i < p.m(); ++i)
        for (int j = 0; j < p.n; ++j)
            if (p.At(i, j) != 0.0) {
                s.row.push_back(i);
                s.col.push_back(j);
                s.value.push_back(p.At(i, j));
            }
    return s;
}

bool Load(ClpSolve& lp, const SparseProgram& p) {
    if (!lp.Init(p.m, p.n, p.sense, p.ge, p.eq, p.le))
        return false;
    for (std::size_t t = 0; t < p.value.size(); ++t)
        lp.SetCoefficient(p.row[t] + 1, p.col[t] + 1, p.value[t]);
    for (int i = 0; i < p.m; ++i)
        lp.SetConstraint(i + 1, p.rhs[i], p.type[i]);
    for (int j = 0; j < p.n; ++j)
        lp.SetObjective(j + 1, p.objective[j]);
    return true;
}

// One line per row: type, rhs, count of nonzeros, then column:value pairs (0-based).
void WriteOut(const SparseProgram& p, const std::string& name) {
    const char* folder = std::getenv("KALVERA_BENCH_PROGRAMS");
    if (folder == nullptr || *folder == '\0')
        return;
    std::filesystem::create_directories(folder);
    std::FILE* file = std::fopen((std::filesystem::path(folder) / (name + ".txt")).string().c_str(), "w");
    if (file == nullptr)
        return;
    std::fprintf(file, "%d %d %d\n", p.n, p.m, p.sense);
    for (int j = 0; j < p.n; ++j)
        std::fprintf(file, "%.17g%c", p.objective[j], j + 1 < p.n ? ' ' : '\n');
    std::size_t t = 0;
    for (int i = 0; i < p.m; ++i) {
        std::size_t end = t;
        while (end < p.value.size() && p.row[end] == i)
            ++end;
        std::fprintf(file, "%d %.17g %zu", p.type[i], p.rhs[i], end - t);
        for (; t < end; ++t)
            std::fprintf(file, " %d:%.17g", p.col[t], p.value[t]);
        std::fprintf(file, "\n");
    }
    std::fclose(file);
}

// The programs of one request per size, the same for all three solvers: Minimize (one program; P2 is
// the same) or Target (P1 and P2). Seeds are tried until ClpSolve and GLPK both find the optimum.
const std::vector<SparseProgram>& BlendPrograms(int n, int k, Mode mode) {
    static std::map<std::tuple<int, int, Mode>, std::vector<SparseProgram>> cache;
    auto found = cache.find({n, k, mode});
    if (found != cache.end())
        return found->second;
    for (unsigned seed = 1;; ++seed) {
        std::mt19937 rng(seed * 7919u + static_cast<unsigned>(n * 31 + k));
        std::vector<Program> programs =
            kalvera::blendlp::MakeBlendPrograms(rng, n, k, mode, kalvera::blendlp::Kind::Random);
        bool optimal = true;
        std::vector<SparseProgram> sparse;
        for (const Program& p : programs) {
            sparse.push_back(Sparse(p));
            ClpSolve lp;
            Load(lp, sparse.back());
            optimal = optimal && lp.Solve() == ClpSolve::Optimal &&
                      kalvera::blendlp::SolveWithGlpk(p).outcome == ClpSolve::Optimal;
        }
        if (!optimal)
            continue;
        const std::string name = std::string(mode == Mode::Target ? "target" : "minimize") + "-n" +
                                 std::to_string(n) + "-k" + std::to_string(k);
        for (std::size_t i = 0; i < sparse.size(); ++i)
            WriteOut(sparse[i], name + "-p" + std::to_string(i + 1));
        return cache.emplace(std::make_tuple(n, k, mode), std::move(sparse)).first->second;
    }
}

Mode ModeOf(const benchmark::State& state) {
    return state.range(2) == 0 ? Mode::Minimize : Mode::Target;
}

void Label(benchmark::State& state, const std::vector<SparseProgram>& programs) {
    state.counters["m"] = programs.front().m;
    state.counters["programs"] = static_cast<double>(programs.size());
}

void RunClpSolve(benchmark::State& state, ClpSolve::InverseForm form) {
    const auto& programs =
        BlendPrograms(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), ModeOf(state));
    int pivots = 0;
    std::size_t entries = 0;
    for (auto _ : state) {
        pivots = 0;
        for (const SparseProgram& p : programs) {
            ClpSolve lp(form);
            Load(lp, p);
            if (lp.Solve() != ClpSolve::Optimal) {
                state.SkipWithError("ClpSolve did not reach the optimum");
                return;
            }
            pivots += lp.PivotCount();
            entries = std::max(entries, lp.InverseEntries());
            double x = 0;
            lp.GetValue(1, x);
            benchmark::DoNotOptimize(x);
        }
    }
    Label(state, programs);
    state.counters["pivots"] = pivots;
    // Entries held by the basis inverse at the end, against m^2 of the dense form.
    state.counters["inverse"] = static_cast<double>(entries);
}

// As the optimizations run it: the inverse's form chosen by the program's size.
void BM_ClpSolve(benchmark::State& state) {
    RunClpSolve(state, ClpSolve::InverseForm::Automatic);
}

// Each form on its own, for the speed-up and the choice by size; the explicit inverses are not run
// beyond n = 300 (the dense one is m^2 doubles).
void BM_ClpSolveKernel(benchmark::State& state) {
    RunClpSolve(state, ClpSolve::InverseForm::Kernel);
}

void BM_ClpSolveSparse(benchmark::State& state) {
    RunClpSolve(state, ClpSolve::InverseForm::Sparse);
}

void BM_ClpSolveDense(benchmark::State& state) {
    RunClpSolve(state, ClpSolve::InverseForm::Dense);
}

void BM_Glpk(benchmark::State& state) {
    const auto& programs =
        BlendPrograms(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), ModeOf(state));
    for (auto _ : state) {
        for (const SparseProgram& p : programs) {
            std::vector<int> ia(1), ja(1);
            std::vector<double> ar(1);
            for (std::size_t t = 0; t < p.value.size(); ++t) {
                ia.push_back(p.row[t] + 1);
                ja.push_back(p.col[t] + 1);
                ar.push_back(p.value[t]);
            }
            const kalvera::blendlp::PeerResult result =
                kalvera::blendlp::SolveWithGlpk(p.n, p.sense, p.rhs, p.type, p.objective, ia, ja, ar);
            if (result.outcome != ClpSolve::Optimal) {
                state.SkipWithError("GLPK did not reach the optimum");
                return;
            }
            benchmark::DoNotOptimize(result.objective);
        }
    }
    Label(state, programs);
}

void BM_Clp(benchmark::State& state) {
    const auto& programs =
        BlendPrograms(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), ModeOf(state));
    for (auto _ : state) {
        for (const SparseProgram& p : programs) {
            // Column-wise sparse matrix and bounds, as a caller would build them from the nonzeros.
            std::vector<CoinBigIndex> start(p.n + 1, 0);
            for (int c : p.col)
                ++start[c + 1];
            for (int j = 0; j < p.n; ++j)
                start[j + 1] += start[j];
            std::vector<CoinBigIndex> fill(start.begin(), start.end() - 1);
            std::vector<int> index(p.value.size());
            std::vector<double> value(p.value.size());
            for (std::size_t t = 0; t < p.value.size(); ++t) {
                const CoinBigIndex at = fill[p.col[t]]++;
                index[at] = p.row[t];
                value[at] = p.value[t];
            }
            std::vector<double> rowLower(p.m), rowUpper(p.m);
            for (int i = 0; i < p.m; ++i) {
                rowLower[i] = p.type[i] == ClpSolve::LessEqual ? -COIN_DBL_MAX : p.rhs[i];
                rowUpper[i] = p.type[i] == ClpSolve::GreaterEqual ? COIN_DBL_MAX : p.rhs[i];
            }
            std::vector<double> colLower(p.n, 0.0), colUpper(p.n, COIN_DBL_MAX);
            ClpSimplex model;
            model.setLogLevel(0);
            model.loadProblem(p.n, p.m, start.data(), index.data(), value.data(), colLower.data(),
                              colUpper.data(), p.objective.data(), rowLower.data(), rowUpper.data());
            model.setOptimizationDirection(p.sense > 0 ? -1.0 : 1.0);
            model.dual();
            if (!model.isProvenOptimal()) {
                state.SkipWithError("Clp did not reach the optimum");
                return;
            }
            benchmark::DoNotOptimize(model.objectiveValue());
        }
    }
    Label(state, programs);
}

// The table: every size with one Minimize program, and the Target pair (two programs, as an
// "Optimize" press solves them) at the whole-quarry sizes with twelve elements.
void Sizes(benchmark::internal::Benchmark* b, int largest) {
    for (int n : {5, 20, 60, 300, 1000, 3000})
        for (int k : {4, 12, 22})
            if (n <= largest)
                b->Args({n, k, 0});
    for (int n : {1000, 3000})
        if (n <= largest)
            b->Args({n, 12, 1});
    b->ArgNames({"n", "k", "target"});
    b->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_ClpSolve)->Apply([](benchmark::internal::Benchmark* b) { Sizes(b, 3000); });
BENCHMARK(BM_ClpSolveKernel)->Apply([](benchmark::internal::Benchmark* b) { Sizes(b, 3000); });
BENCHMARK(BM_ClpSolveSparse)->Apply([](benchmark::internal::Benchmark* b) { Sizes(b, 300); });
BENCHMARK(BM_ClpSolveDense)->Apply([](benchmark::internal::Benchmark* b) { Sizes(b, 300); });
BENCHMARK(BM_Glpk)->Apply([](benchmark::internal::Benchmark* b) { Sizes(b, 3000); });
BENCHMARK(BM_Clp)->Apply([](benchmark::internal::Benchmark* b) { Sizes(b, 3000); });

} // namespace
