#include "database/ServerUri.h"

#include <cctype>

namespace kalvera {

namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    }
    return true;
}

} // namespace

bool IsServerUri(std::string_view name) {
    return StartsWithNoCase(name, "postgresql://") || StartsWithNoCase(name, "postgres://");
}

std::string DisplayedDatabaseName(std::string_view name) {
    if (!IsServerUri(name))
        return std::string(name);
    const size_t schemeEnd = name.find("://") + 3;
    const size_t authorityEnd = name.find_first_of("/?", schemeEnd);
    const std::string_view authority = name.substr(
        schemeEnd, (authorityEnd == std::string_view::npos ? name.size() : authorityEnd) - schemeEnd);
    std::string shown(name.substr(0, schemeEnd));
    // The user information ends at the last "@" of the authority; its password follows the first ":".
    const size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
        const std::string_view userInfo = authority.substr(0, at);
        const size_t colon = userInfo.find(':');
        shown += colon == std::string_view::npos ? std::string(userInfo)
                                                 : std::string(userInfo.substr(0, colon)) + ":***";
        shown += authority.substr(at);
    } else {
        shown += authority;
    }
    if (authorityEnd == std::string_view::npos)
        return shown;
    const std::string_view rest = name.substr(authorityEnd);
    const size_t query = rest.find('?');
    shown += rest.substr(0, query);
    if (query == std::string_view::npos)
        return shown;
    // Parameters are separated by "&"; a password parameter keeps its name only.
    std::string_view params = rest.substr(query + 1);
    shown += '?';
    bool first = true;
    while (true) {
        const size_t amp = params.find('&');
        const std::string_view param = params.substr(0, amp);
        shown += first ? "" : "&";
        first = false;
        if (StartsWithNoCase(param, "password="))
            shown += std::string(param.substr(0, 9)) + "***";
        else
            shown += param;
        if (amp == std::string_view::npos)
            break;
        params.remove_prefix(amp + 1);
    }
    return shown;
}

} // namespace kalvera
