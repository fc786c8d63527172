#pragma once

#include <cstdlib>
#include <fstream>
#include <string>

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

} // namespace kalvera::test
