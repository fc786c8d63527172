// One whole "Optimize" press of the blast dialog on the demo plant: read 60 selected blasts by name,
// build both programs, solve them and write the report.
#include "database/Database.h"
#include "database/DemoPlant.h"
#include "database/Schema.h"
#include "optimize/BlastOptimizationDialogRules.h"
#include "optimize/ConstraintList.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include <unistd.h>

namespace kalvera {
namespace {

struct DemoQuarry {
    std::filesystem::path path;
    Database db;
    COptimizationParameters parameters;
    std::vector<std::string> lines;

    DemoQuarry() {
        path = std::filesystem::temp_directory_path() /
               ("kalvera-blast-bench-" + std::to_string(::getpid()) + ".kvdb");
        std::filesystem::remove(path);
        db.Create(path.string());
        CreateProjectSchema(db);
        BuildDemoPlant(db);
        const std::vector<std::string> names = ListBlastNames(db, false, {});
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
    ~DemoQuarry() {
        db.Close();
        for (const char* suffix : {"", "-wal", "-shm"})
            std::filesystem::remove(path.string() + suffix);
    }
};

void BM_BlastOptimization60(benchmark::State& state) {
    static DemoQuarry quarry;
    for (auto _ : state) {
        BlastOptimizeOutcome outcome = RunBlastOptimization(quarry.db, quarry.parameters, quarry.lines, {});
        if (outcome.run.result.message) {
            state.SkipWithError("the benchmark request has no optimum");
            break;
        }
        benchmark::DoNotOptimize(outcome.run.report.data());
    }
    state.counters["blasts"] = static_cast<double>(quarry.parameters.selected.size());
}
BENCHMARK(BM_BlastOptimization60)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kalvera
