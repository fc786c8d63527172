// The project database layer at the size of a large quarry: 100 000 blasts with their deviations.
#include "chemistry/Elements.h"
#include "database/Backup.h"
#include "database/Connection.h"
#include "database/Database.h"
#include "database/Recordset.h"
#include "database/Schema.h"
#include "database/Statement.h"
#include "database/Transaction.h"

#include "BenchFiles.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace kalvera {
namespace {

constexpr int kBlasts = 100000;

using bench::RemoveDatabase;
using bench::TempPath;

// A new, empty project database at the path, replacing whatever an earlier run left there.
void CreateFresh(Database& db, const std::string& path) {
    RemoveDatabase(path);
    db.Create(path);
    CreateProjectSchema(db);
}

// Appends the blasts and their deviations through recordsets, in one transaction.
void AppendBlasts(Database& db) {
    Transaction transaction(db);
    Recordset blasts = Recordset::OpenTable(db, "Blast");
    Recordset deviations = Recordset::OpenTable(db, "stdBlast");
    char name[32];
    for (int i = 0; i < kBlasts; ++i) {
        // Names in an order other than insertion order, so that reading by name is a real sort.
        std::snprintf(name, sizeof name, "B%06d", (i * 7919) % kBlasts);
        blasts.AddNew();
        blasts.SetField(0, Variant(name));
        blasts.SetField(1, Variant(1000.0 + i % 400 * 10.0));
        blasts.SetField(2, Variant(2000.0 + i / 400 * 10.0));
        blasts.SetField(3, Variant(300.0 + i % 5 * 15.0));
        blasts.SetField(4, Variant(10000.0 + i % 1000));
        for (int e = 0; e < kElementCount; ++e)
            blasts.SetField(
                5 + e, Variant(1.0f + 0.37f * static_cast<float>(e) + 0.001f * static_cast<float>(i % 97)));
        blasts.Update();
        deviations.AddNew();
        deviations.SetField(0, Variant(name));
        for (int e = 1; e < 14; ++e)
            deviations.SetField(e, Variant(0.05f * static_cast<float>(e)));
        deviations.Update();
    }
    transaction.Commit();
}

double ReadByName(Database& db) {
    Recordset rs = Recordset::OpenQuery(db, "Select * From [Blast] ORDER BY [Name]");
    double total = 0.0;
    for (; !rs.IsEOF(); rs.MoveNext())
        total += rs.GetField("Quantity").ToDouble() + rs.GetField(5 + SiO2).ToDouble();
    return total;
}

double Milliseconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// The whole write of a large quarry and the name-ordered read of the blast list; the two parts are
// also given as counters (milliseconds, averaged over the iterations).
void BM_AppendAndReadBlasts(benchmark::State& state) {
    const std::string path = TempPath("append.kvdb");
    double appendMs = 0.0, readMs = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        Database db;
        CreateFresh(db, path);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        AppendBlasts(db);
        const auto appended = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(ReadByName(db));
        appendMs += Milliseconds(appended - start);
        readMs += Milliseconds(std::chrono::steady_clock::now() - appended);
    }
    RemoveDatabase(path);
    state.counters["append_ms"] = benchmark::Counter(appendMs, benchmark::Counter::kAvgIterations);
    state.counters["read_ms"] = benchmark::Counter(readMs, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_AppendAndReadBlasts)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same rows through the bare engine (prepared statements, no recordsets), on the same schema: the
// floor under the layer on this machine.
void BM_AppendBlastsBareEngine(benchmark::State& state) {
    const std::string path = TempPath("bare.kvdb");
    for (auto _ : state) {
        state.PauseTiming();
        Database db;
        CreateFresh(db, path);
        state.ResumeTiming();
        Transaction transaction(db);
        db.SetBoundValuesRounded(true); // the values are floats already: no rounding pass after each write
        std::string marks = "?";
        for (int i = 1; i < 27; ++i)
            marks += ", ?";
        Statement blast(db, "INSERT INTO [Blast] VALUES (" + marks + ")");
        Statement deviation(db, "INSERT INTO [stdBlast] VALUES (" + marks.substr(0, 3 * 13 + 1) + ")");
        char name[32];
        for (int i = 0; i < kBlasts; ++i) {
            std::snprintf(name, sizeof name, "B%06d", (i * 7919) % kBlasts);
            blast.Reset();
            blast.Bind(1, Variant(name));
            blast.Bind(2, Variant(1000.0 + i % 400 * 10.0));
            blast.Bind(3, Variant(2000.0 + i / 400 * 10.0));
            blast.Bind(4, Variant(300.0 + i % 5 * 15.0));
            blast.Bind(5, Variant(10000.0 + i % 1000));
            for (int e = 0; e < kElementCount; ++e)
                blast.Bind(6 + e, Variant(1.0f + 0.37f * static_cast<float>(e) +
                                          0.001f * static_cast<float>(i % 97)));
            blast.Step();
            deviation.Reset();
            deviation.Bind(1, Variant(name));
            for (int e = 1; e < 14; ++e)
                deviation.Bind(1 + e, Variant(0.05f * static_cast<float>(e)));
            deviation.Step();
        }
        db.SetBoundValuesRounded(false);
        transaction.Commit();
    }
    RemoveDatabase(path);
}
BENCHMARK(BM_AppendBlastsBareEngine)->Unit(benchmark::kMillisecond)->Iterations(3);

// Many small commits, each of one record, as a planner's saves are: what syncing every commit costs.
void BM_CommitOneRecordEach(benchmark::State& state) {
    const std::string path = TempPath("commits.kvdb");
    Database db;
    CreateFresh(db, path);
    int n = 0;
    for (auto _ : state) {
        Transaction transaction(db);
        db.Execute("INSERT INTO [Coal] ([Name]) VALUES (?)", {Variant("C" + std::to_string(n++))});
        transaction.Commit();
    }
    db.Close();
    RemoveDatabase(path);
}
BENCHMARK(BM_CommitOneRecordEach)->Unit(benchmark::kMillisecond)->Iterations(200);

// A save that backs up 60 blasts, with the backup tables empty or already holding many rows.
void BM_BackUpSixtyBlasts(benchmark::State& state) {
    const std::string path = TempPath("backups.kvdb");
    Database db;
    CreateFresh(db, path);
    db.Execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60) "
               "INSERT INTO [Blast] ([Name], [Quantity]) SELECT 'B' || i, 1000 FROM n; "
               "INSERT INTO [stdBlast] ([Name]) SELECT [Name] FROM [Blast]");
    db.Execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
               "INSERT INTO [backup-Blast] ([Name]) SELECT 'old' || i FROM n",
               {Variant(static_cast<double>(state.range(0)))});
    db.Execute("INSERT INTO [backup-stdBlast] ([Name]) SELECT [Name] FROM [backup-Blast]");
    for (auto _ : state) {
        Transaction transaction(db);
        for (int i = 1; i <= 60; ++i)
            BackupBlast(db, "B" + std::to_string(i));
        // Rolled back, so that every iteration starts from the same tables.
    }
    db.Close();
    RemoveDatabase(path);
}
BENCHMARK(BM_BackUpSixtyBlasts)->Arg(0)->Arg(40000)->Unit(benchmark::kMillisecond);

class SilentInterface : public UserInterface {
public:
    std::string text;
    bool Ask(int, const MessageArgs&) override { return false; }
    void Inform(int, const MessageArgs&) override {}
    void Warn(int, const MessageArgs&) override {}
    void InformText(const std::string& t) override { text = t; }
    bool PromptText(int, const std::string&, std::string&) override { return false; }
    bool PromptForFileName(const FilePrompt&, std::string&) override { return false; }
};

// What `db status` does: open the project database, check it, count the six tables.
void BM_StatusOfLargeDatabase(benchmark::State& state) {
    const std::string path = TempPath("status.kvdb");
    RemoveDatabase(path);
    {
        Database db;
        db.Create(path);
        CreateProjectSchema(db);
        AppendBlasts(db);
    }
    for (auto _ : state) {
        DatabaseLink link;
        link.path = path;
        SilentInterface ui;
        if (!OpenProjectDatabase(link, ui))
            state.SkipWithError("cannot open");
        benchmark::DoNotOptimize(ui.text);
    }
    RemoveDatabase(path);
}
BENCHMARK(BM_StatusOfLargeDatabase)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kalvera
