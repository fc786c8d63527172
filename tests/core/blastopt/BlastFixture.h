/*
 * Gives a test a project database with the schema in place, on the test server or in a temporary
 * file, and takes it away afterwards. SetUp picks the place and creates the tables, and the
 * helpers then insert blasts and read values back through the same connection. A derived fixture
 * must call this SetUp before it adds rows.
 */
#pragma once

#include "EngineDatabase.h"
#include "chemistry/DerivedElements.h"
#include "chemistry/Elements.h"
#include "database/Database.h"
#include "database/Schema.h"
#include "database/ServerUri.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace kalvera::testing {

// A fresh project database in its own temporary file, removed afterwards.
class BlastDatabase : public ::testing::Test {
protected:
    void SetUp() override {
        static std::atomic<int> counter{0};
        // On the test server when the suite runs there; a file otherwise, and also when it skips for
        // want of a server, so that a derived fixture's set-up finds a database.
        std::string skipped;
        // Make is tried only in a server run; if it fails, the file branch is taken and the text
        // in skipped decides about the skip below.
        if (kalvera::test::EngineOfTheRun() == kalvera::test::Engine::Server &&
            place_.Make(kalvera::test::Engine::Server, skipped)) {
            path_ = place_.DbText();
        } else {
            // The process id separates concurrent runs, and the counter separates the tests of one
            // run.
            path_ =
                std::filesystem::temp_directory_path() / ("kalvera-blastopt-" + std::to_string(::getpid()) +
                                                          "-" + std::to_string(counter++) + ".kvdb");
            std::filesystem::remove(path_);
        }
        db.Create(path_.string());
        CreateProjectSchema(db);
        // Comes last because GTEST_SKIP returns from this function only: a derived SetUp carries
        // on and may insert rows.
        if (!skipped.empty())
            GTEST_SKIP() << skipped;
    }
    void TearDown() override {
        // The connection is closed before its database is removed from under it.
        db.Close();
        place_.Remove();
        // The suffixes are SQLite's side files; removing one that does not exist is no error.
        if (!IsServerUri(path_.string()))
            for (const char* suffix : {"", "-wal", "-shm"})
                std::filesystem::remove(path_.string() + suffix);
    }
    kalvera::test::EngineDatabasePlace place_;

    // Tests fill this by position, so the order of the members matters: {"NoCl", 400, 10, 0, 0, 0,
    // -1} sets the chlorine last.
    struct BlastRow {
        std::string name;
        double quantity = 0.0;
        float siO2 = 14.0f;
        double east = 0.0, north = 0.0, elevation = 0.0;
        float cl = 0.01f;
    };

    // A blast with plausible chemistry and its standard deviations.
    void AddBlast(const BlastRow& row) {
        Composition v{};
        v[Titration] = 80;
        v[SiO2] = row.siO2;
        v[Al2O3] = 3;
        v[Fe2O3] = 2;
        v[CaO] = 44;
        v[MgO] = 1;
        v[CostFactor] = 1;
        v[Cl] = row.cl;
        // Runs after the oxides are set, since the derived values are computed from them.
        ComputeDerivedElements(v, 0.0);
        std::string fields = "[Name], [East], [North], [Elevation], [Quantity]";
        std::string marks = "?, ?, ?, ?, ?";
        std::vector<Variant> values;
        values.emplace_back(row.name);
        values.emplace_back(row.east);
        values.emplace_back(row.north);
        values.emplace_back(row.elevation);
        values.emplace_back(row.quantity);
        // Column, placeholder and value are added together, so the three stay in the same order.
        for (int e = 0; e < kElementCount; ++e) {
            fields += ", " + QuoteName(ElementFieldName(e));
            marks += ", ?";
            values.emplace_back(v[static_cast<size_t>(e)]);
        }
        db.Execute("INSERT INTO [Blast] (" + fields + ") VALUES (" + marks + ")", values);
        db.Execute("INSERT INTO [stdBlast] ([Name], [SiO2]) VALUES (?, ?)",
                   {Variant(row.name), Variant(0.5)});
    }

    double Count(const std::string& sql, const std::vector<Variant>& values = {}) {
        return db.QueryValue(sql, values).ToDouble();
    }
    // Null when no blast has the name, which is how tests see that one was deleted.
    Variant QuantityOf(const std::string& name) {
        return db.QueryValue("SELECT [Quantity] FROM [Blast] WHERE [Name] = ?", {Variant(name)});
    }

    Database db;
    // Holds either a file path or the server's address text; TearDown tells them apart with
    // IsServerUri.
    std::filesystem::path path_;
};

} // namespace kalvera::testing
