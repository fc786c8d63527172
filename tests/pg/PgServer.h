#pragma once

#include "TestServer.h"
#include "database/PgDatabase.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include <unistd.h>

namespace kalvera::test {

// A test on a database of its own on the test server, dropped afterwards; skipped without a server.
class PgServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string reason;
        serverUri_ = TestServerUri(reason);
        if (serverUri_.empty())
            GTEST_SKIP() << reason;
        static std::atomic<int> counter{0};
        name_ = "kv_test_" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
        // A server that went away is no fault of the code under test: the test skips, and says why.
        try {
            admin_.Open(serverUri_);
            admin_.Execute("CREATE DATABASE " + name_);
        } catch (const DatabaseError& e) {
            admin_.Close();
            GTEST_SKIP() << "the PostgreSQL test server does not answer: " << e.what();
        }
        uri_ = WithDatabase(serverUri_, name_);
    }
    void TearDown() override {
        if (!admin_.IsOpen())
            return;
        try {
            admin_.Execute("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
        } catch (const DatabaseError&) {
            // The server goes with the test run.
        }
    }

    std::string serverUri_;
    std::string uri_; // the test's own database
    std::string name_;
    PgDatabase admin_;
};

} // namespace kalvera::test
