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

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// Whether a URI parameter sets the password; libpq decodes the keyword's percent escapes first.
bool IsPasswordParameter(std::string_view param) {
    std::string key;
    for (size_t i = 0; i < param.size() && param[i] != '='; ++i) {
        if (param[i] == '%' && i + 2 < param.size() && HexValue(param[i + 1]) >= 0 &&
            HexValue(param[i + 2]) >= 0) {
            key += static_cast<char>(HexValue(param[i + 1]) * 16 + HexValue(param[i + 2]));
            i += 2;
        } else {
            key += param[i];
        }
    }
    return key.size() == 8 && StartsWithNoCase(key, "password") && param.find('=') != std::string_view::npos;
}

} // namespace

bool IsServerUri(std::string_view name) {
    return StartsWithNoCase(name, "postgresql://") || StartsWithNoCase(name, "postgres://");
}

namespace {

// The URI with its password marked "***" (shown) or left out (kept).
std::string WithPasswordReplaced(std::string_view name, bool remove) {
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
        shown += colon == std::string_view::npos
                     ? std::string(userInfo)
                     : std::string(userInfo.substr(0, colon)) + (remove ? "" : ":***");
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
    std::string kept;
    while (true) {
        const size_t amp = params.find('&');
        const std::string_view param = params.substr(0, amp);
        const bool password = IsPasswordParameter(param);
        if (!(password && remove)) {
            kept += kept.empty() ? "" : "&";
            kept += password ? std::string(param.substr(0, param.find('=') + 1)) + "***" : std::string(param);
        }
        if (amp == std::string_view::npos)
            break;
        params.remove_prefix(amp + 1);
    }
    if (!kept.empty())
        shown += '?' + kept;
    return shown;
}

} // namespace

std::string DisplayedDatabaseName(std::string_view name) {
    return WithPasswordReplaced(name, false);
}

std::string KeptDatabaseName(std::string_view name) {
    return WithPasswordReplaced(name, true);
}

} // namespace kalvera
