// Opening the list of a table of 100 000 blasts: reading every record into list rows at once, against
// reading the keys and only the rows in view, which is what a browse dialog does.
#include "database/Database.h"
#include "database/Schema.h"
#include "database/Statement.h"
#include "database/TableBrowse.h"
#include "database/Transaction.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace kalvera {
namespace {

constexpr int kRecords = 100000;

class LargeQuarry {
public:
    LargeQuarry() {
        path_ = (std::filesystem::temp_directory_path() /
                 ("kalvera-bench-list-" + std::to_string(getpid()) + ".kvdb"))
                    .string();
        Remove();
        db.Create(path_);
        CreateProjectSchema(db);
        Transaction transaction(db);
        Statement& insert =
            db.Cached("INSERT INTO [Blast] ([Name], [Quantity], [SiO2], [CaO]) VALUES (?, ?, ?, ?)");
        char name[32];
        for (int i = 0; i < kRecords; ++i) {
            std::snprintf(name, sizeof name, "B%06d", (i * 7919) % kRecords); // not in insertion order
            insert.Reset();
            insert.BindAll({Variant(name), Variant(1000.0 + i % 400), Variant(14.0f), Variant(44.0f)});
            insert.Step();
        }
        transaction.Commit();
    }
    ~LargeQuarry() {
        db.Close();
        Remove();
    }
    Database db;

private:
    void Remove() {
        for (const char* suffix : {"", "-wal", "-shm"})
            std::filesystem::remove(path_ + suffix);
    }
    std::string path_;
};

LargeQuarry& Quarry() {
    static LargeQuarry quarry;
    return quarry;
}

void BM_ListAllBlasts(benchmark::State& state) {
    Database& db = Quarry().db;
    for (auto _ : state) {
        TableList list;
        FillAllRecords(db, ListTable::Blast, list);
        benchmark::DoNotOptimize(list.rows.data());
        state.counters["rows"] = static_cast<double>(list.rows.size());
    }
}
BENCHMARK(BM_ListAllBlasts)->Unit(benchmark::kMillisecond);

// What a browse dialog does when it opens: the keys of every record in list order, then the first
// block of rows that comes into view.
void BM_OpenBlastList(benchmark::State& state) {
    Database& db = Quarry().db;
    for (auto _ : state) {
        const std::vector<std::int64_t> keys = ListKeys(db, ListTable::Blast);
        const std::vector<std::int64_t> shown(keys.begin(), keys.begin() + 256);
        benchmark::DoNotOptimize(ReadListRows(db, ListTable::Blast, shown).data());
        state.counters["rows"] = static_cast<double>(keys.size());
    }
}
BENCHMARK(BM_OpenBlastList)->Unit(benchmark::kMillisecond);

void BM_SelectedBlastsTotal(benchmark::State& state) {
    Database& db = Quarry().db;
    std::vector<std::string> names;
    char name[32];
    for (int i = 0; i < 1000; ++i) {
        std::snprintf(name, sizeof name, "B%06d", i * 97);
        names.emplace_back(name);
    }
    for (auto _ : state) {
        TableList list;
        FillSelectedBlasts(db, names, false, list);
        benchmark::DoNotOptimize(list.rows.data());
    }
}
BENCHMARK(BM_SelectedBlastsTotal)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kalvera
