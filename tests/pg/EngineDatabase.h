#pragma once

#include "PgServer.h"

#include "database/Database.h"
#include "database/PgDatabase.h"
#include "database/Schema.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace kalvera::test {

enum class Engine { File, Server };

// The engine of the running suite: the server when KALVERA_TEST_ENGINE is postgresql, as the suites'
// second registrations set it, so that one set of file-based cases runs on the server too.
inline Engine EngineOfTheRun() {
    return OnServer() ? Engine::Server : Engine::File;
}

inline std::string EngineName(const ::testing::TestParamInfo<Engine>& info) {
    return info.param == Engine::File ? "File" : "Server";
}

// A place for a fresh project database on one engine: a file in a folder of its own, or a database of
// its own on the test server. Its --db text names it for the command line and Database::Open alike; the
// place is removed when it goes.
class EngineDatabasePlace {
public:
    EngineDatabasePlace() = default;
    EngineDatabasePlace(const EngineDatabasePlace&) = delete;
    EngineDatabasePlace& operator=(const EngineDatabasePlace&) = delete;
    ~EngineDatabasePlace() { Remove(); }

    // Makes the place; false with the reason when the engine is not at hand (no test server).
    bool Make(Engine engine, std::string& reason) {
        static std::atomic<int> counter{0};
        const std::string name = "kv_engine_" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
        if (engine == Engine::File) {
            folder_ = std::filesystem::temp_directory_path() / name;
            std::filesystem::create_directories(folder_);
            dbText_ = (folder_ / "project.kvdb").string();
            return true;
        }
        const std::string server = TestServerUri(reason);
        if (server.empty())
            return false;
        try {
            dbText_ = server_.Make(server, "kv_engine");
        } catch (const DatabaseError& e) {
            reason = std::string("the PostgreSQL test server does not answer: ") + e.what();
            return false;
        }
        return true;
    }

    // What --db takes: the file's path or the server database's URI.
    const std::string& DbText() const { return dbText_; }

    void Remove() {
        if (!folder_.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(folder_, ec);
            folder_.clear();
        }
        server_.DropAll();
    }

private:
    std::filesystem::path folder_;
    std::string dbText_;
    TestServerDatabases server_;
};

// Makes a project database (the schema with the Actual stockpiles) at the place.
inline void CreateProjectDatabaseAt(const std::string& dbText) {
    Database db;
    db.Create(dbText);
    CreateProjectSchema(db);
}

// A test run once on each engine from one set of cases, with an open project database; the server
// variant skips, saying why, where there is no test server.
class EngineTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        std::string reason;
        if (!place_.Make(GetParam(), reason))
            GTEST_SKIP() << reason;
        db_.Create(place_.DbText());
        CreateProjectSchema(db_);
    }
    void TearDown() override {
        db_.Close();
        place_.Remove();
    }
    double Number(const std::string& sql, const std::vector<Variant>& values = {}) {
        return db_.QueryValue(sql, values).ToDouble();
    }

    EngineDatabasePlace place_;
    Database db_;
};

} // namespace kalvera::test
