// Combination analyses with write-back beside saves that subtract and imports, all as programs of their
// own on one database at the same time, round after round. Afterwards every blast holds exactly its
// starting tonnes less what the successful saves and write-backs took from it, and every imported blast
// is there as imported.
#include "CliTestSupport.h"

#include "database/Database.h"
#include "database/Statement.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace kalvera::cli {
namespace {

namespace fs = std::filesystem;
using test::Outcome;

// Only quantity enters the final balance; siO2 serves to sort the starting blasts for the savers.
struct Blast {
    double quantity = 0.0;
    double siO2 = 0.0;
};

// Keyed by name, so rows sharing a name would collapse into the last one read.
std::map<std::string, Blast> ReadBlasts(const std::string& path) {
    Database db;
    db.Open(path);
    Statement s(db, "SELECT [Name], [Quantity], [SiO2] FROM [Blast]");
    std::map<std::string, Blast> blasts;
    while (s.Step())
        blasts[s.ColumnText(0)] = {s.ColumnDouble(1), s.ColumnDouble(2)};
    return blasts;
}

// The names of the blasts in stored order, as the dump lists them on either engine.
std::vector<std::string> StoredNames(const std::string& path) {
    const Outcome dump = test::RunCli({"db", "dump", path, "Blast"});
    // ASSERT_EQ returns without a value and cannot be used in a function that returns one, hence
    // EXPECT_EQ.
    EXPECT_EQ(dump.status, 0) << dump.err;
    std::vector<std::string> names;
    std::istringstream lines(dump.out);
    std::string line;
    std::getline(lines, line); // the field names
    while (std::getline(lines, line))
        names.push_back(line.substr(0, line.find('\t')));
    return names;
}

// Looks for the message number followed by a colon and a space anywhere in standard error, so a
// bare figure with the same digits does not count.
bool Told(const Outcome& run, const char* id) {
    return run.err.find(std::string(id) + ": ") != std::string::npos;
}

TEST(CliStress, CombinesSavesAndImportsAtOnceLoseNoTonne) {
    const fs::path folder = test::TestFolder("stress");
    const std::string db = test::ProjectDatabase(folder, "plant.kvdb");
    // The skip is raised inside a lambda in ServerDatabases and does not leave this body by
    // itself.
    if (::testing::Test::IsSkipped())
        return;
    ASSERT_EQ(test::RunCli({"db", "demo", db}).status, 0);
    std::vector<std::string> names = StoredNames(db);
    // The baseline for the final balance, so it has to be read before the first process changes a
    // blast.
    const std::map<std::string, Blast> start = ReadBlasts(db);
    // The runs share a part of the quarry, small enough for short reports.
    ASSERT_GE(names.size(), 160u);
    names.resize(160);
    std::vector<std::string> low, high; // on either side of the savers' target
    // The savers aim at 6, so each needs blasts from below and above it. Blasts from 4 to 8
    // inclusive go in neither list.
    for (const std::string& name : names) {
        if (start.at(name).siO2 < 4)
            low.push_back(name);
        else if (start.at(name).siO2 > 8)
            high.push_back(name);
    }
    // The savers read up to low[i + 3] with i = 2, which is low[5], so six names are the least
    // that will do.
    ASSERT_GE(low.size(), 6u);
    ASSERT_GE(high.size(), 6u);

    // Three analyses over overlapping selections.
    const auto selection = [&](size_t from, size_t to) {
        nlohmann::json list = nlohmann::json::array();
        for (size_t i = from; i < to; ++i)
            list.push_back(names[i]);
        return list;
    };
    std::vector<std::string> combineRequests;
    // The middle selection shares 40 blasts with each neighbour, while the first and last share
    // none. These overlaps make the analyses compete for the same tonnes.
    for (const nlohmann::json& blasts : {selection(0, 80), selection(40, 120), selection(80, 160)}) {
        const fs::path path = folder / ("combine-" + std::to_string(combineRequests.size()) + ".json");
        test::WriteFile(
            path, R"({"tonnage": 5000, "target": {"element": "SiO2", "value": 10}, "quantityPercent": 20,
                                  "ranking": 2, "stdElement": "SiO2", "blasts": )" +
                      blasts.dump() + "}");
        combineRequests.push_back(path.string());
    }
    // Three savers taking 3 000 t of three blasts each, blasts the analyses also take from.
    std::vector<std::string> saveRequests;
    // Saver 0 takes low[0], high[0] and low[3], saver 1 takes low[1], high[1] and low[4], and so
    // on. No position is used twice, so savers compete with the analyses and not with each other.
    for (size_t i = 0; i < 3; ++i) {
        const fs::path path = folder / ("save-" + std::to_string(i) + ".json");
        const nlohmann::json blasts = {low[i], high[i], low[i + 3]};
        test::WriteFile(path,
                        R"({"mode": "Target", "element": "SiO2", "target": 6, "tonnage": 3000, "blasts": )" +
                            blasts.dump() + "}");
        saveRequests.push_back(path.string());
    }

    // These three tallies run across all rounds; the balance is struck only once, after the last.
    std::map<std::string, double> taken;              // by every successful save and write-back
    std::map<std::string, double> imported;           // name: tonnes in its file
    std::vector<std::vector<std::string>> importedBy; // the names of each import that reported success
    // Commands are queued as analyses, then saves, then imports. The outcomes come back in that
    // order and are picked out by position below, so a new kind of command must shift those
    // offsets too.
    for (int round = 0; round < 4; ++round) {
        std::vector<std::vector<std::string>> commands;
        for (const std::string& request : combineRequests)
            commands.push_back(
                {"combine", "--db", db, "--request", request, "--periods", "3", "--write-back", "--json"});
        std::vector<std::string> stockpiles;
        for (const std::string& request : saveRequests) {
            // The size before the push is the saver's index, giving R2S1 for the second saver of
            // the third round. A fresh name per round lets the later count tell this round's save
            // from earlier ones.
            stockpiles.push_back("R" + std::to_string(round) + "S" + std::to_string(stockpiles.size()));
            commands.push_back({"optimize", "blasts", "--db", db, "--request", request, "--save",
                                stockpiles.back(), "--subtract", "--json"});
        }
        std::vector<std::vector<std::string>> files;
        for (int i = 0; i < 2; ++i) {
            std::string text;
            files.emplace_back();
            for (int k = 0; k < 3; ++k) {
                char line[128];
                const std::string name =
                    "I" + std::to_string(round) + std::to_string(i) + "-0" + std::to_string(k);
                // Each imported blast gets its own tonnage, from 1000 for the first to 1000 + 100
                // * (18 + 3 + 2) = 3300 for the last. Whole hundreds survive the one-decimal text
                // exactly.
                const double tonnes = 1000.0 + 100.0 * (round * 6 + i * 3 + k);
                // The import text has fixed column widths. A name such as I31-02 fills its six
                // characters exactly, so a longer name would push every later column out of place.
                // A line is 64 characters and a newline, well inside the buffer.
                std::snprintf(line, sizeof line, "%-6s%-8s%-10s%-10s%-10.1f%-10s%-10s\n", name.c_str(), "100",
                              "200", "300", tonnes, "80", "12");
                text += line;
                // Noted before the import runs, so this also holds the names of imports that fail;
                // importedBy tells which must be present.
                imported[name] = tonnes;
                files.back().push_back(name);
            }
            const fs::path path = folder / ("import-" + std::to_string(round) + std::to_string(i) + ".rsv");
            test::WriteFile(path, text);
            commands.push_back({"import", "text", "blasts", "--db", db, path.string()});
        }

        // Returns only when all the processes have ended, so the checks below see a settled
        // database.
        const std::vector<Outcome> runs = test::RunProcessesAtOnce(commands, folder);
        for (size_t c = 0; c < combineRequests.size(); ++c) {
            const Outcome& run = runs[c];
            SCOPED_TRACE("combine " + std::to_string(c) + ": " + run.err);
            if (run.status == 0) {
                const nlohmann::json result = nlohmann::json::parse(run.out);
                // A blast can supply several periods, so its tonnes are added up, not assigned.
                for (const nlohmann::json& period : result["periods"])
                    for (const nlohmann::json& source : period["sources"])
                        taken[source["name"].get<std::string>()] += source["tonnes"].get<double>();
            } else {
                // Refused whole (a blast another program took from), no pair left, or the file's lock
                // not had in time: nothing written.
                EXPECT_TRUE(
                    (run.status == 3 && (Told(run, "29400") || Told(run, "29401") || Told(run, "29301"))) ||
                    run.status == 4);
            }
        }
        Database check;
        check.Open(db);
        for (size_t s = 0; s < saveRequests.size(); ++s) {
            const Outcome& run = runs[combineRequests.size() + s];
            SCOPED_TRACE("save " + stockpiles[s] + ": " + run.err);
            // Whether the save happened is asked of the database and then compared with the exit
            // status: a failed run must leave no stockpile, and a successful one must leave its
            // own.
            const bool saved =
                check
                    .QueryValue("SELECT count(*) FROM [Stockpile] WHERE [Name] = ?", {Variant(stockpiles[s])})
                    .ToDouble() == 1;
            EXPECT_EQ(saved, run.status == 0);
            if (saved) {
                const nlohmann::json result = nlohmann::json::parse(run.out);
                for (const nlohmann::json& source : result["sources"])
                    taken[source["name"].get<std::string>()] += source["tonnes"].get<double>();
            }
        }
        for (size_t i = 0; i < files.size(); ++i) {
            // With three analyses and three saves ahead of them, the imports are runs 6 and 7.
            const Outcome& run = runs[combineRequests.size() + saveRequests.size() + i];
            if (run.status == 0)
                importedBy.push_back(files[i]);
            else
                EXPECT_EQ(run.status, 4) << run.err; // only the file's lock not had in time
        }
    }

    const std::map<std::string, Blast> end = ReadBlasts(db);
    // Must come before the loop below, whose taken[name] adds a zero entry for every blast nobody
    // took from.
    EXPECT_FALSE(taken.empty());
    for (const auto& [name, blast] : start) {
        const double expected = blast.quantity - taken[name];
        const auto found = end.find(name);
        // A blast may vanish only when at most 0.1 t should be left in it; the 1e-6 allows for
        // rounding in the summed tonnes.
        if (found == end.end())
            EXPECT_LE(expected, 0.1 + 1e-6) << name << " deleted while holding more";
        else
            EXPECT_NEAR(found->second.quantity, expected, 1e-6) << name;
    }
    // If no import had succeeded, the loop below would pass without checking anything.
    EXPECT_FALSE(importedBy.empty());
    for (const std::vector<std::string>& file : importedBy)
        for (const std::string& name : file) {
            // Stops the test before at() would throw on a missing name. The request files list
            // only starting blasts, so nothing takes from an imported one and its tonnage must
            // match.
            ASSERT_TRUE(end.contains(name)) << name << " was imported and is gone";
            EXPECT_DOUBLE_EQ(end.at(name).quantity, imported.at(name)) << name;
        }
    for (const auto& [name, blast] : end)
        EXPECT_TRUE(start.contains(name) || imported.contains(name)) << name << " came from nowhere";
    {
        // Imports and deletions must keep the two tables at the same number of rows.
        Database check;
        check.Open(db);
        EXPECT_EQ(check.QueryValue("SELECT count(*) FROM [Blast]").ToDouble(),
                  check.QueryValue("SELECT count(*) FROM [stdBlast]").ToDouble());
    }
    // A failed ASSERT returns earlier and leaves the folder, with the requests and process
    // outputs, for inspection.
    fs::remove_all(folder);
}

} // namespace
} // namespace kalvera::cli
