#pragma once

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

// A new project database, open.
class ProjectDbTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        path_ = PathOf("project.kvdb");
        db_.Create(path_);
        CreateProjectSchema(db_);
    }
    void TearDown() override {
        db_.Close();
        TempDirTest::TearDown();
    }
    double Number(const std::string& sql, const std::vector<Variant>& values = {}) {
        return db_.QueryValue(sql, values).ToDouble();
    }

    std::string path_;
    Database db_;
};

} // namespace kalvera::test
