// One whole "Optimize" press of the blast dialog, as `kalvera-cli optimize blasts` runs it: read the
// selected blasts by name, build both programs, solve them and write the report. On the demo plant with
// 60 blasts selected, and on the demo quarry grown to thousands of blasts with every blast selected.
#include "chemistry/BlendComposition.h"
#include "database/Database.h"
#include "database/DemoPlant.h"
#include "database/RecordEdit.h"
#include "database/Recordset.h"
#include "database/Schema.h"
#include "database/Transaction.h"
#include "optimize/BlastOptimizationDialogRules.h"
#include "optimize/ConstraintList.h"

#include "BenchFiles.h"

#include <benchmark/benchmark.h>

#include <filesystem>

#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>

namespace kalvera {
namespace {

// A project database holding the demo plant, in a file of this run removed at the end.
struct DemoPlantFile {
    std::string path;
    Database db;

    explicit DemoPlantFile(const std::string& name) : path(bench::TempPath(name)) {
        bench::RemoveDatabase(path);
        db.Create(path);
        CreateProjectSchema(db);
        BuildDemoPlant(db);
    }
    ~DemoPlantFile() {
        db.Close();
        bench::RemoveDatabase(path);
    }
};

// The timed presses, and the outcome of the last one; a request without an optimum skips the case, so
// that a broken case cannot pass.
BlastOptimizeOutcome TimePresses(benchmark::State& state, Database& db,
                                 const COptimizationParameters& parameters,
                                 const std::vector<std::string>& lines,
                                 const std::string& debugFilePath = {}) {
    BlastOptimizeOutcome outcome;
    for (auto _ : state) {
        outcome = RunBlastOptimization(db, parameters, lines, debugFilePath);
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
    DemoPlantFile file{"blast-optimization.kvdb"};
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

// Grows the demo quarry to `count` blasts with copies of its blasts, in one transaction. A copy has a
// name of its own, lies on a pit of its own east of the demo pit (about 500 m wide), and has each
// measured grade within 5 % of its original; missing values stay missing, and storing the record
// recomputes its derived elements.
void GrowQuarry(Database& db, size_t count) {
    std::vector<EditRecord> demo;
    for (Recordset rs = Recordset::OpenTable(db, "Blast"); !rs.IsEOF(); rs.MoveNext())
        demo.push_back(LoadRecord(db, RecordTable::Blast, rs.GetBookmark()).value());
    const auto field = [](std::string_view name) {
        return static_cast<size_t>(EditFieldIndex(RecordTable::Blast, name));
    };
    std::vector<size_t> grades;
    for (int e = Titration; e <= P2O5; ++e)
        grades.push_back(field(ElementFieldName(e)));
    grades.push_back(field(ElementFieldName(Cl)));
    std::mt19937 rng(16);
    std::uniform_real_distribution<double> vary(0.95, 1.05);
    Transaction transaction(db);
    for (size_t i = demo.size(); i < count; ++i) {
        const size_t copy = i / demo.size();
        EditRecord blast = demo[i % demo.size()];
        std::get<std::string>(blast.values.at(0)) += "-" + std::to_string(copy);
        std::get<double>(blast.values.at(field("East"))) += 600.0 * static_cast<double>(copy);
        for (size_t grade : grades) {
            double& value = std::get<double>(blast.values.at(grade));
            if (value != kMissing)
                value = static_cast<float>(value * vary(rng));
        }
        AddRecord(db, RecordTable::Blast, blast);
    }
    transaction.Commit();
}

// The demo quarry grown to a given number of blasts, every one of them selected, with their blend.
struct WholeQuarry {
    DemoPlantFile file;
    COptimizationParameters parameters;
    Blend blend;

    explicit WholeQuarry(size_t blasts) : file("quarry-" + std::to_string(blasts) + ".kvdb") {
        GrowQuarry(file.db, blasts);
        parameters.selected = ListBlastNames(file.db, false, {});
        const std::vector<BLAST> read = ReadSelectedBlasts(file.db, parameters.selected);
        std::vector<BlendPart> parts;
        for (const BLAST& blast : read)
            parts.push_back({&blast.Values, blast.Quantity});
        blend = BlendComposition(parts);
    }
};

// Each quarry is built once per process, at its first case.
WholeQuarry& QuarryOf(size_t blasts) {
    static std::map<size_t, std::unique_ptr<WholeQuarry>> quarries;
    std::unique_ptr<WholeQuarry>& quarry = quarries[blasts];
    if (!quarry)
        quarry = std::make_unique<WholeQuarry>(blasts);
    return *quarry;
}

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

// Every blast of a 1 000- or 3 000-blast quarry: LSF minimized, or brought to the quarry's own LSF
// rounded to 0.01 (two programs, solved side by side), under twelve constraints within 10 % of the
// quarry's blend, with 30 % of the quarry's tonnes asked for.
void BM_WholeQuarry(benchmark::State& state, OptimizationMode mode, bool debugFile) {
    WholeQuarry& quarry = QuarryOf(static_cast<size_t>(state.range(0)));
    COptimizationParameters parameters = quarry.parameters;
    parameters.mode = CodeOf(mode);
    parameters.element = ElementLabel(LSF);
    parameters.target = std::round(100.0 * quarry.blend.values[LSF]) / 100.0;
    parameters.tonnage = std::round(0.3 * quarry.blend.tonnes);
    ConstraintList list;
    const ConstraintList::OptimizeSelection optimize{mode, LSF};
    for (int e : {Titration, SiO2, Al2O3, Fe2O3, CaO, MgO, LOI, SO3, K2O, Na2O, MS, MA})
        list.Add(e, 0.9 * quarry.blend.values[e], 1.1 * quarry.blend.values[e], optimize);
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
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WholeQuarry, Target, OptimizationMode::Target, false)
    ->Arg(1000)
    ->Arg(3000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WholeQuarry, TargetWithDebugFile, OptimizationMode::Target, true)
    ->Arg(1000)
    ->Arg(3000)
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kalvera
