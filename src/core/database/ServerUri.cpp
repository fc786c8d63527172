/*
 * Takes PostgreSQL connection URIs apart, puts them together and hides their passwords.
 * DisplayedDatabaseName and KeptDatabaseName edit the text in place through WithPasswordReplaced
 * and return names that are not server URIs unchanged. ParseServerUri and ComposeServerUri convert
 * between a URI and ServerFields, with no password passed on from the user information or a
 * password parameter. The schema has no URI part of its own, so it travels inside the options
 * parameter under three layers: search path quoting, option escaping and percent encoding.
 * Composing applies them in that order and parsing undoes them in reverse, so a change to one side
 * needs its match on the other.
 */
#include "database/ServerUri.h"

#include <algorithm>
#include <cctype>
#include <cstddef>

namespace kalvera {

namespace {

// The prefix must be given in lower case, since only the text is folded.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    }
    return true;
}

// Gives 0 to 15, or -1 for a character that is no hex digit, which callers use to tell a real
// escape from a stray percent sign.
int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// Whether a URI parameter sets the password; libpq decodes the keyword's percent escapes first.
bool IsPasswordParameter(std::string_view param) {
    // Decodes the keyword up to the first "=", so "p%61ssword=x" is recognised too: 6 * 16 + 1 is
    // 97, the letter a. Comparing the raw text would let such a parameter be shown in full.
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
    // The length test turns the prefix test into equality, so "passwordfile" does not match. A
    // parameter without "=" has no value to hide.
    return key.size() == 8 && StartsWithNoCase(key, "password") && param.find('=') != std::string_view::npos;
}

} // namespace

bool IsServerUri(std::string_view name) {
    return StartsWithNoCase(name, "postgresql://") || StartsWithNoCase(name, "postgres://");
}

namespace {

// The URI with its password marked "***" (shown) or left out (kept).
std::string WithPasswordReplaced(std::string_view name, bool remove) {
    // Any other name, such as a file path, passes through untouched.
    if (!IsServerUri(name))
        return std::string(name);
    // IsServerUri has already matched a scheme with "://", so find cannot fail here.
    const size_t schemeEnd = name.find("://") + 3;
    // The authority may be followed by a path, directly by parameters, or by nothing.
    const size_t authorityEnd = name.find_first_of("/?", schemeEnd);
    const std::string_view authority = name.substr(
        schemeEnd, (authorityEnd == std::string_view::npos ? name.size() : authorityEnd) - schemeEnd);
    std::string shown(name.substr(0, schemeEnd));
    // The user information ends at the last "@" of the authority; its password follows the first ":".
    const size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
        const std::string_view userInfo = authority.substr(0, at);
        const size_t colon = userInfo.find(':');
        // For "u:p@h" this gives "u:***" when shown and "u" when kept; a user without a colon is
        // copied whole. The "@" and the host follow from the authority.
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
    // When there is no "?", query is npos and substr takes the whole path.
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
            // The separator depends on what has been kept, not on the position, so a removed first
            // parameter leaves no stray "&": "?password=q&sslmode=require" becomes
            // "?sslmode=require".
            kept += kept.empty() ? "" : "&";
            kept += password ? std::string(param.substr(0, param.find('=') + 1)) + "***" : std::string(param);
        }
        if (amp == std::string_view::npos)
            break;
        params.remove_prefix(amp + 1);
    }
    // If the password was the sole parameter, the "?" goes with it.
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

// The values libpq accepts for sslmode, from no encryption up to a checked certificate and host
// name. The list is static, so the reference stays valid.
const std::vector<std::string>& SslModes() {
    static const std::vector<std::string> modes = {"disable", "allow",     "prefer",
                                                   "require", "verify-ca", "verify-full"};
    return modes;
}

namespace {

// Every byte but the unreserved ones escaped: libpq decodes each part before it reads it, so no
// character of a field can end the part or start another.
std::string PercentEncoded(std::string_view text) {
    static const char* const hex = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        // Unsigned, so the shift below gives an index from 0 to 15 for bytes above 127 as well. A
        // space, 0x20, becomes "%20".
        const auto byte = static_cast<unsigned char>(c);
        // isalnum follows the locale and may accept bytes above 127; the second test sends those
        // to the escape branch.
        if (std::isalnum(byte) && byte < 0x80) {
            out += c;
        } else if (c == '-' || c == '.' || c == '_' || c == '~') {
            out += c;
        } else {
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 0x0F];
        }
    }
    return out;
}

// The reverse of PercentEncoded. "%2B" gives 2 * 16 + 11 = 43, a plus sign, while an incomplete or
// malformed escape is copied as it stands. A plus sign is not turned into a space.
std::string PercentDecoded(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
            HexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// A name the server reads unquoted as itself: it folds other names to lower case, and a comma or space
// would split the search path.
bool IsPlainName(std::string_view name) {
    // The first character is held to a stricter rule: a digit or "$" may follow but not lead.
    if (name.empty() || !(std::islower(static_cast<unsigned char>(name[0])) || name[0] == '_'))
        return false;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (!(std::islower(byte) || std::isdigit(byte) || c == '_' || c == '$') || byte >= 0x80)
            return false;
    }
    return true;
}

// The search path naming just the schema.
std::string SearchPathOf(std::string_view schema) {
    if (IsPlainName(schema))
        return std::string(schema);
    // Anything else goes in double quotes with inner quotes doubled, which keeps capitals, commas
    // and spaces as part of one name.
    std::string quoted = "\"";
    for (const char c : schema) {
        quoted += c;
        if (c == '"')
            quoted += c;
    }
    return quoted + '"';
}

// The server splits its options at white space; a backslash keeps the next character in the option.
std::string OptionEscaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '\\' || std::isspace(static_cast<unsigned char>(c)))
            out += '\\';
        out += c;
    }
    return out;
}

// The options split as the server splits them.
std::vector<std::string> SplitOptions(std::string_view options) {
    // Leading white space is skipped first, so runs of it yield no empty parts.
    std::vector<std::string> parts;
    size_t i = 0;
    while (i < options.size()) {
        while (i < options.size() && std::isspace(static_cast<unsigned char>(options[i])))
            ++i;
        if (i == options.size())
            break;
        std::string part;
        for (; i < options.size() && !std::isspace(static_cast<unsigned char>(options[i])); ++i) {
            // The character after a backslash is taken literally, even if it is white space. A
            // backslash at the very end has nothing to protect and is kept.
            if (options[i] == '\\' && i + 1 < options.size())
                ++i;
            part += options[i];
        }
        parts.push_back(std::move(part));
    }
    return parts;
}

// The schema of options that set nothing but a search path of one schema; nullopt for any other.
std::optional<std::string> SchemaOfOptions(std::string_view options) {
    // The switch may be joined to its setting or stand apart: "-csearch_path=a" is one part and
    // "-c search_path=a" is two. A further option makes the count wrong and gives nullopt, so the
    // caller keeps the text whole.
    const std::vector<std::string> parts = SplitOptions(options);
    std::string setting;
    if (parts.size() == 1 && parts[0].rfind("-c", 0) == 0)
        setting = parts[0].substr(2);
    else if (parts.size() == 2 && parts[0] == "-c")
        setting = parts[1];
    else
        return std::nullopt;
    constexpr std::string_view kKey = "search_path=";
    if (setting.rfind(kKey, 0) != 0)
        return std::nullopt;
    const std::string_view path = std::string_view(setting).substr(kKey.size());
    if (path.size() >= 2 && path.front() == '"' && path.back() == '"') {
        std::string schema;
        // Walks the characters between the outer quotes.
        for (size_t i = 1; i + 1 < path.size(); ++i) {
            if (path[i] == '"') {
                // A quote inside the name must be followed by its double, and that double must not
                // be the closing quote. In "a","b" the quote after a is followed by a comma, so
                // this is a list and not one schema.
                if (path[i + 1] != '"' || i + 2 == path.size())
                    return std::nullopt; // a second name or a stray quote
                ++i;
            }
            schema += path[i];
        }
        return schema;
    }
    std::string schema;
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == ',' || c == '"' || std::isspace(byte))
            return std::nullopt;
        // The server folds an unquoted name to lower case, so Abc is reported as abc, the schema
        // it really selects.
        schema += byte < 0x80 ? static_cast<char>(std::tolower(byte)) : c;
    }
    if (schema.empty())
        return std::nullopt;
    return schema;
}

} // namespace

std::string ComposeServerUri(const ServerFields& fields) {
    std::string host = fields.host;
    // Brackets around an address belong to URI syntax, so they are taken off; what is left has
    // colons and goes into the parameters.
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    // A host name goes into the authority; a socket folder, an address with colons or no host at all
    // goes into the parameters, where libpq reads it whole.
    const bool inAuthority = !host.empty() && host.find_first_of("/:@") == std::string::npos;
    std::string uri = "postgresql://";
    std::vector<std::pair<std::string, std::string>> parameters;
    if (inAuthority) {
        if (!fields.user.empty())
            uri += PercentEncoded(fields.user) + '@';
        uri += PercentEncoded(host);
        if (!fields.port.empty())
            uri += ':' + PercentEncoded(fields.port);
    } else {
        if (!host.empty())
            parameters.emplace_back("host", host);
        if (!fields.port.empty())
            parameters.emplace_back("port", fields.port);
        if (!fields.user.empty())
            parameters.emplace_back("user", fields.user);
    }
    uri += '/' + PercentEncoded(fields.database);
    // Other options and the schema share one parameter, so they are joined into one text, with a
    // space where the server will split them.
    std::string options;
    for (const auto& [key, value] : fields.otherParameters)
        if (key == "options")
            options = value;
    if (!fields.schema.empty())
        options +=
            (options.empty() ? "" : " ") + OptionEscaped("-csearch_path=" + SearchPathOf(fields.schema));
    if (!options.empty())
        parameters.emplace_back("options", options);
    if (!fields.sslmode.empty())
        parameters.emplace_back("sslmode", fields.sslmode);
    // options was merged above and would otherwise appear twice. A password parameter is dropped
    // here, so it does not enter the URI by this way; the "=" is added because the test requires
    // one.
    for (const auto& [key, value] : fields.otherParameters)
        if (key != "options" && !IsPasswordParameter(key + '='))
            parameters.emplace_back(key, value);
    for (size_t i = 0; i < parameters.size(); ++i)
        uri += (i == 0 ? '?' : '&') + PercentEncoded(parameters[i].first) + '=' +
               PercentEncoded(parameters[i].second);
    return uri;
}

// Gives nullopt for a name without a server scheme. Past that point it does not reject anything:
// malformed escapes are kept as text and parameters without "=" are skipped.
std::optional<ServerFields> ParseServerUri(std::string_view uri) {
    if (!IsServerUri(uri))
        return std::nullopt;
    ServerFields fields;
    std::string_view rest = uri.substr(uri.find("://") + 3);
    // As libpq reads it: user information up to an "@" met before any "/", then hosts with ports,
    // separated by commas, then the database, then the parameters.
    if (const size_t at = rest.find_first_of("@/"); at != std::string_view::npos && rest[at] == '@') {
        const std::string_view userInfo = rest.substr(0, at);
        // Takes the part before the first colon, or everything if there is none; the password
        // behind the colon is left out of the fields.
        fields.user = PercentDecoded(userInfo.substr(0, userInfo.find(':')));
        rest.remove_prefix(at + 1);
    }
    std::string hosts;
    std::string ports;
    // Tells "no port given" from a list of empty ports: two hosts without ports leave ports as
    // ",", which should not reach the port field.
    bool anyPort = false;
    for (bool first = true;; first = false) {
        std::string_view host;
        if (!rest.empty() && rest.front() == '[') {
            const size_t close = rest.find(']');
            // In "[::1]" the closing bracket is at 4, so three characters from position 1 give
            // "::1". The colons within do not start a port. Without a closing bracket the rest of
            // the text is the host.
            host = rest.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
            rest.remove_prefix(close == std::string_view::npos ? rest.size() : close + 1);
        } else {
            // find_first_of gives npos when no delimiter follows; min turns that into the end of
            // the text.
            const size_t end = std::min(rest.find_first_of(":/?,"), rest.size());
            host = rest.substr(0, end);
            rest.remove_prefix(end);
        }
        std::string_view port;
        if (!rest.empty() && rest.front() == ':') {
            const size_t end = std::min(rest.find_first_of("/?,"), rest.size());
            port = rest.substr(1, end - 1);
            rest.remove_prefix(end);
            anyPort = true;
        }
        // Hosts and ports grow in step, empty entries included, so the nth port belongs to the nth
        // host: "h1:1,h2" gives "h1,h2" and "1,".
        hosts += (first ? "" : ",") + PercentDecoded(host);
        ports += (first ? "" : ",") + PercentDecoded(port);
        if (rest.empty() || rest.front() != ',')
            break;
        rest.remove_prefix(1);
    }
    fields.host = std::move(hosts);
    if (anyPort)
        fields.port = ports;
    if (!rest.empty() && rest.front() == '/') {
        const size_t end = std::min(rest.find('?'), rest.size());
        fields.database = PercentDecoded(rest.substr(1, end - 1));
        rest.remove_prefix(end);
    }
    if (!rest.empty() && rest.front() == '?') {
        rest.remove_prefix(1);
        while (!rest.empty()) {
            // Each round consumes one parameter and its "&", so the loop ends even on empty
            // parameters. Named parameters are applied after the authority and the path, so a
            // host, port, user or dbname here replaces the value found there.
            const size_t amp = std::min(rest.find('&'), rest.size());
            const std::string_view parameter = rest.substr(0, amp);
            rest.remove_prefix(amp == rest.size() ? amp : amp + 1);
            const size_t equals = parameter.find('=');
            if (equals == std::string_view::npos)
                continue;
            // Split at "=" before decoding, so an escaped "=" or "&" inside a name or value does
            // not divide it.
            const std::string key = PercentDecoded(parameter.substr(0, equals));
            std::string value = PercentDecoded(parameter.substr(equals + 1));
            if (key == "options") {
                // Options that only choose the schema fill the schema field; any others are kept whole.
                if (std::optional<std::string> schema = SchemaOfOptions(value))
                    fields.schema = std::move(*schema);
                else
                    fields.otherParameters.emplace_back(key, std::move(value));
            } else if (key == "host")
                fields.host = std::move(value);
            else if (key == "port")
                fields.port = std::move(value);
            else if (key == "user")
                fields.user = std::move(value);
            else if (key == "dbname")
                fields.database = std::move(value);
            else if (key == "sslmode")
                fields.sslmode = std::move(value);
            else if (key != "password")
                fields.otherParameters.emplace_back(key, std::move(value));
        }
    }
    return fields;
}

} // namespace kalvera
