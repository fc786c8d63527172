#pragma once

#include "database/DatabaseError.h"
#include "database/PgDatabase.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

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

// Whether the running suite keeps its project databases on the test server (KALVERA_TEST_ENGINE set to
// postgresql, as a suite's second registration does) rather than in files.
inline bool OnServer() {
    const char* engine = std::getenv("KALVERA_TEST_ENGINE");
    return engine && std::string(engine) == "postgresql";
}

// Fresh databases on the test server, each dropped (its connections too) by DropAll or when the maker
// goes. Names carry the process, so that suites run at once never meet.
class TestServerDatabases {
public:
    TestServerDatabases() = default;
    TestServerDatabases(const TestServerDatabases&) = delete;
    TestServerDatabases& operator=(const TestServerDatabases&) = delete;
    ~TestServerDatabases() { DropAll(); }

    // A new, empty database on the server at serverUri, named after prefix; its URI. Throws DatabaseError
    // where the server does not answer.
    std::string Make(const std::string& serverUri, const std::string& prefix) {
        static std::atomic<int> made{0};
        try {
            if (!admin_.IsOpen())
                admin_.Open(serverUri);
            const std::string name = prefix + "_" + std::to_string(::getpid()) + "_" + std::to_string(++made);
            admin_.Execute("CREATE DATABASE " + name);
            names_.push_back(name);
            return WithDatabase(serverUri, name);
        } catch (const DatabaseError&) {
            admin_.Close();
            throw;
        }
    }

    void DropAll() {
        for (const std::string& name : names_) {
            try {
                admin_.Execute("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
            } catch (const DatabaseError&) {
                // The server goes with the test run.
            }
        }
        names_.clear();
    }

private:
    PgDatabase admin_;
    std::vector<std::string> names_;
};

} // namespace kalvera::test
