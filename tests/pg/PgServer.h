#pragma once

#include "database/PgDatabase.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <string>

#include <unistd.h>

namespace kalvera::test {

// The URI of the test run's server: KALVERA_PG_TEST_URI, or the uri file the server script wrote into
// KALVERA_PG_STATE. Empty (with the reason) when there is none.
inline std::string TestServerUri(std::string& reason) {
    if (const char* uri = std::getenv("KALVERA_PG_TEST_URI"); uri && *uri)
        return uri;
    const char* state = std::getenv("KALVERA_PG_STATE");
    if (!state || !*state) {
        reason = "no PostgreSQL test server (set KALVERA_PG_TEST_URI or run through ctest)";
        return "";
    }
    std::string uri;
    std::getline(std::ifstream(std::string(state) + "/uri"), uri);
    if (uri.empty()) {
        std::getline(std::ifstream(std::string(state) + "/reason"), reason);
        reason =
            "no PostgreSQL test server: " + (reason.empty() ? std::string("it was not started") : reason);
    }
    return uri;
}

// The URI with its database name replaced (the server's URIs name one as postgresql:///NAME?...).
inline std::string WithDatabase(const std::string& uri, const std::string& name) {
    const size_t start = uri.find("///");
    const size_t end = uri.find('?');
    if (start == std::string::npos || end == std::string::npos || end < start)
        return uri;
    return uri.substr(0, start + 3) + name + uri.substr(end);
}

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
