#pragma once

#include "EngineDatabase.h"
#include "database/Database.h"
#include "database/Schema.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

namespace kalvera::test {

// A fresh temporary folder per test, removed afterwards.
class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        dir_ = std::filesystem::temp_directory_path() /
               ("kalvera-db-" + std::to_string(rd()) + "-" + std::to_string(rd()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }

    std::filesystem::path dir_;
};

// A new project database, open: a file, or a database of its own on the test server when the suite
// runs on the server (skipped, saying why, without one; the fixture then still has a file, so that the
// set-up of a derived fixture finds a database).
class ProjectDbTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        std::string skipped;
        if (EngineOfTheRun() == Engine::Server && place_.Make(Engine::Server, skipped))
            path_ = place_.DbText();
        else
            path_ = PathOf("project.kvdb");
        db_.Create(path_);
        CreateProjectSchema(db_);
        if (!skipped.empty())
            GTEST_SKIP() << skipped;
    }
    void TearDown() override {
        db_.Close();
        place_.Remove();
        TempDirTest::TearDown();
    }
    EngineDatabasePlace place_;
    double Number(const std::string& sql, const std::vector<Variant>& values = {}) {
        return db_.QueryValue(sql, values).ToDouble();
    }

    std::string path_;
    Database db_;
};

} // namespace kalvera::test
