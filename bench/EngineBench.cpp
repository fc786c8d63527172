// The database layer on both engines side by side, in one run: SQLite files, and a PostgreSQL server over
// its Unix socket. Every case runs on SQLite first, then on the server, which gives its time also as a
// multiple of SQLite's (x_sqlite). The server is the one KALVERA_PG_TEST_URI names
// (scripts/bench-engines.sh starts a throwaway one); without it the server cases are skipped.
#include "chemistry/Elements.h"
#include "database/Database.h"
#include "database/DatabaseCopy.h"
#include "database/PgDatabase.h"
#include "database/RecordAppend.h"
#include "database/Schema.h"
#include "database/TableBrowse.h"
#include "database/Transaction.h"
#include "import/ImportSpec.h"
#include "import/TextImport.h"
#include "messages/ScriptedUserInterface.h"
#include "optimize/ConstraintList.h"
#include "optimize/blast/BlastOptimizationDialogRules.h"
#include "optimize/blast/BlastStockpileSave.h"
#include "project/ParameterRequests.h"

#include "BenchFiles.h"
#include "WholeQuarry.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace kalvera {
namespace {

enum class Engine { SQLite, Server };

std::string ServerUri() {
    const char* uri = std::getenv("KALVERA_PG_TEST_URI");
    return uri ? uri : "";
}

// The URI with its database name replaced (postgresql:///NAME?... or postgresql://host/NAME?...).
std::string WithDatabase(const std::string& uri, const std::string& name) {
    const size_t scheme = uri.find("://");
    const size_t slash = scheme == std::string::npos ? std::string::npos : uri.find('/', scheme + 3);
    if (slash == std::string::npos)
        return uri;
    const size_t end = uri.find('?', slash);
    return uri.substr(0, slash + 1) + name + (end == std::string::npos ? "" : uri.substr(end));
}

// A new, empty database of this run on an engine, removed when it goes: a file, or a database of its
// own on the server.
class EngineDatabase {
public:
    EngineDatabase(Engine engine, const std::string& name) : engine_(engine) {
        if (engine == Engine::SQLite) {
            name_ = bench::TempPath(name + ".kvdb");
            bench::RemoveDatabase(name_);
            return;
        }
        admin_.Open(ServerUri());
        database_ = "kv_bench_" + std::to_string(::getpid()) + "_" + name;
        admin_.Execute("CREATE DATABASE " + database_);
        name_ = WithDatabase(ServerUri(), database_);
    }
    ~EngineDatabase() {
        if (engine_ == Engine::SQLite) {
            bench::RemoveDatabase(name_);
            return;
        }
        try {
            admin_.Execute("DROP DATABASE IF EXISTS " + database_ + " WITH (FORCE)");
        } catch (const DatabaseError&) {
            // The throwaway server goes with the run.
        }
    }
    EngineDatabase(const EngineDatabase&) = delete;
    EngineDatabase& operator=(const EngineDatabase&) = delete;
    // The path or URI to open.
    const std::string& Name() const { return name_; }

private:
    Engine engine_;
    std::string name_;
    std::string database_;
    PgDatabase admin_;
};

// False (the case skipped) for the server when there is none.
bool EngineAvailable(benchmark::State& state, Engine engine) {
    if (engine == Engine::Server && ServerUri().empty()) {
        state.SkipWithError("no PostgreSQL server: set KALVERA_PG_TEST_URI (scripts/bench-engines.sh)");
        return false;
    }
    return true;
}

// Milliseconds of each part of the cases on SQLite (each part's name is one case's own), for the
// server's ratio.
std::map<std::string, double>& SqliteTimes() {
    static std::map<std::string, double> times;
    return times;
}

// Sets the part's mean milliseconds as a counter; on the server also as a multiple of SQLite's.
void Report(benchmark::State& state, Engine engine, const std::string& part, double totalMs) {
    const double ms = totalMs / static_cast<double>(state.iterations());
    state.counters[part + "_ms"] = ms;
    const std::string& key = part;
    if (engine == Engine::SQLite) {
        SqliteTimes()[key] = ms;
    } else if (const auto found = SqliteTimes().find(key);
               found != SqliteTimes().end() && found->second > 0) {
        state.counters[part + "_x_sqlite"] = ms / found->second;
    }
}

// Runs a case where its engine is there; a database failure ends the case with the engine's text
// rather than the run.
void Guarded(benchmark::State& state, Engine engine, void (*run)(benchmark::State&, Engine)) {
    if (!EngineAvailable(state, engine))
        return;
    try {
        run(state, engine);
    } catch (const DatabaseError& e) {
        state.SkipWithError(e.what());
    }
}

double Milliseconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

constexpr int kBlasts = 100000;
constexpr int kRecordsPerWrite = 5000;

// Appends the blasts and their deviations in one transaction, in writes of several thousand records as
// the imports make them.
void AppendBlasts(Database& db) {
    Transaction transaction(db);
    // Every field: the tables on a server have their row order column besides, which is none.
    const auto firstFields = [](size_t count) {
        std::vector<int> fields(count);
        for (size_t i = 0; i < count; ++i)
            fields[i] = static_cast<int>(i);
        return fields;
    };
    RecordAppend blasts(db, "Blast", firstFields(5 + kElementCount));
    RecordAppend deviations(db, "stdBlast", firstFields(14));
    std::vector<Variant> blast, deviation;
    char name[32];
    for (int i = 0; i < kBlasts; ++i) {
        // Names in an order other than insertion order, so that the list's order by name is a real sort.
        std::snprintf(name, sizeof name, "B%06d", (i * 7919) % kBlasts);
        blast.clear();
        blast.emplace_back(name);
        blast.emplace_back(1000.0 + i % 400 * 10.0);
        blast.emplace_back(2000.0 + i / 400 * 10.0);
        blast.emplace_back(300.0 + i % 5 * 15.0);
        blast.emplace_back(10000.0 + i % 1000);
        for (int e = 0; e < kElementCount; ++e)
            blast.emplace_back(1.0f + 0.37f * static_cast<float>(e) + 0.001f * static_cast<float>(i % 97));
        deviation.clear();
        deviation.emplace_back(name);
        for (int e = 1; e < 14; ++e)
            deviation.emplace_back(0.05f * static_cast<float>(e));
        blasts.Add(blast);
        deviations.Add(deviation);
        if ((i + 1) % kRecordsPerWrite == 0) {
            blasts.Write();
            deviations.Write();
        }
    }
    blasts.Write();
    deviations.Write();
    transaction.Commit();
}

void BM_EngineAppendBlastsRun(benchmark::State& state, Engine engine) {
    double total = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        auto target = std::make_unique<EngineDatabase>(engine, "append");
        Database db;
        db.Create(target->Name());
        CreateProjectSchema(db);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        AppendBlasts(db);
        total += Milliseconds(std::chrono::steady_clock::now() - start);
        state.PauseTiming();
        db.Close();
        target.reset();
        state.ResumeTiming();
    }
    Report(state, engine, "append", total);
}
void BM_EngineAppendBlasts(benchmark::State& state, Engine engine) {
    Guarded(state, engine, BM_EngineAppendBlastsRun);
}
BENCHMARK_CAPTURE(BM_EngineAppendBlasts, sqlite, Engine::SQLite)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK_CAPTURE(BM_EngineAppendBlasts, postgresql, Engine::Server)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

// Lines of the default blast layout, names out of order: a 6-character name, East 8, North, Elevation
// and Quantity 10 each, then twelve elements and the cost factor in columns of 10.
std::string WriteBlastTextFile(const std::string& path, int lines) {
    std::ofstream out(path, std::ios::binary);
    const auto field = [](double value, int width) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%-*.*f", width, 2, value);
        return std::string(buffer).substr(0, static_cast<size_t>(width));
    };
    char name[16];
    for (int i = 0; i < lines; ++i) {
        std::snprintf(name, sizeof name, "%06d", (i * 7919) % lines);
        std::string line = name;
        line += field(1000 + i % 400, 8) + field(2000 + i / 400, 10) + field(300, 10) + field(5000, 10);
        for (int e = 0; e < 12; ++e)
            line += field(e == 1 ? 14 + i % 7 : 1 + e, 10);
        line += field(1.5, 10);
        out << line << "\r\n";
    }
    return path;
}

// "Import" of a laboratory's file of 100 000 blast lines into a new project database: the import's
// checks and formulas besides the writes of the blasts and their deviations.
void BM_EngineImportBlastsRun(benchmark::State& state, Engine engine) {
    const std::string file = WriteBlastTextFile(bench::TempPath("engine-blasts.rsv"), kBlasts);
    double total = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        auto target = std::make_unique<EngineDatabase>(engine, "import");
        Database db;
        db.Create(target->Name());
        CreateProjectSchema(db);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(ImportTextFile(db, ImportTarget::Blasts, file, DefaultBlastImportSpec()));
        total += Milliseconds(std::chrono::steady_clock::now() - start);
        state.PauseTiming();
        db.Close();
        target.reset();
        state.ResumeTiming();
    }
    std::filesystem::remove(file);
    Report(state, engine, "import", total);
}
void BM_EngineImportBlasts(benchmark::State& state, Engine engine) {
    Guarded(state, engine, BM_EngineImportBlastsRun);
}
BENCHMARK_CAPTURE(BM_EngineImportBlasts, sqlite, Engine::SQLite)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK_CAPTURE(BM_EngineImportBlasts, postgresql, Engine::Server)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

// "db copy" of a project file of 100 000 blasts and their deviations to a new database on each engine:
// the read of the file besides the writes, every record with its place in the stored order.
void BM_EngineCopyBlastsRun(benchmark::State& state, Engine engine) {
    EngineDatabase source(Engine::SQLite, "copy-source");
    {
        Database db;
        db.Create(source.Name());
        CreateProjectSchema(db);
        AppendBlasts(db);
    }
    double total = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        auto target = std::make_unique<EngineDatabase>(engine, "copy");
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        CopyProjectDatabase(source.Name(), target->Name());
        total += Milliseconds(std::chrono::steady_clock::now() - start);
        state.PauseTiming();
        target.reset();
        state.ResumeTiming();
    }
    Report(state, engine, "copy", total);
}
void BM_EngineCopyBlasts(benchmark::State& state, Engine engine) {
    Guarded(state, engine, BM_EngineCopyBlastsRun);
}
BENCHMARK_CAPTURE(BM_EngineCopyBlasts, sqlite, Engine::SQLite)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(BM_EngineCopyBlasts, postgresql, Engine::Server)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

// What a browse dialog does when it opens on a table of 100 000 blasts: the keys of every record in
// list order, then the first block of rows that comes into view.
void BM_EngineOpenBlastListRun(benchmark::State& state, Engine engine) {
    EngineDatabase target(engine, "list");
    Database db;
    db.Create(target.Name());
    CreateProjectSchema(db);
    AppendBlasts(db);
    double total = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const std::vector<std::int64_t> keys = ListKeys(db, ListTable::Blast);
        const std::vector<std::int64_t> shown(keys.begin(), keys.begin() + 256);
        benchmark::DoNotOptimize(ReadListRows(db, ListTable::Blast, shown).data());
        total += Milliseconds(std::chrono::steady_clock::now() - start);
        state.counters["rows"] = static_cast<double>(keys.size());
    }
    Report(state, engine, "open", total);
}
void BM_EngineOpenBlastList(benchmark::State& state, Engine engine) {
    Guarded(state, engine, BM_EngineOpenBlastListRun);
}
BENCHMARK_CAPTURE(BM_EngineOpenBlastList, sqlite, Engine::SQLite)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EngineOpenBlastList, postgresql, Engine::Server)->Unit(benchmark::kMillisecond);

// A press of "Optimize" over every blast of a 3 000-blast quarry (LSF to its target under twelve
// constraints), then "Stockpile" with the tonnes subtracted. Both engines start from copies of one
// quarry and do the same presses, each taking from what the one before left.
void BM_EngineWholeQuarryRun(benchmark::State& state, Engine engine) {
    bench::WholeQuarry& quarry = bench::QuarryOf(3000);
    EngineDatabase target(engine, "quarry");
    CopyProjectDatabase(quarry.file.path, target.Name());
    Database db;
    db.Open(target.Name());
    auto [request, parameters, list] = bench::PressFor(quarry, OptimizationMode::Target);
    double optimizeMs = 0.0, saveMs = 0.0;
    int press = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const BlastOptimizeOutcome outcome =
            RunBlastOptimization(db, RequestOf(parameters), list.Lines(), "");
        const auto optimized = std::chrono::steady_clock::now();
        if (!outcome.run.result.Succeeded()) {
            state.SkipWithError("the whole-quarry request has no optimum");
            return;
        }
        ScriptedUserInterface ui;
        ui.promptValues.push_back("Q" + std::to_string(++press));
        ui.answers.push_back(true); // subtract the tonnes
        const BlastStockpileSaveResult saved = SaveBlastStockpile(
            db, ui, {parameters.selected, outcome.run.result.tonnes, outcome.run.result.blend.values});
        if (saved.refused || saved.blastsReduced + saved.blastsDeleted == 0) {
            state.SkipWithError("the save was refused or took from no blast");
            return;
        }
        optimizeMs += Milliseconds(optimized - start);
        saveMs += Milliseconds(std::chrono::steady_clock::now() - optimized);
    }
    state.counters["blasts"] = static_cast<double>(parameters.selected.size());
    Report(state, engine, "optimize", optimizeMs);
    Report(state, engine, "save", saveMs);
}
void BM_EngineWholeQuarry(benchmark::State& state, Engine engine) {
    Guarded(state, engine, BM_EngineWholeQuarryRun);
}
BENCHMARK_CAPTURE(BM_EngineWholeQuarry, sqlite, Engine::SQLite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_EngineWholeQuarry, postgresql, Engine::Server)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace
} // namespace kalvera
