/*
 * Merges string maps, re-indents JSON and checks whether a text has the form of a request URL. The
 * URL check cuts the text into scheme, authority, path and query and tests the characters of each
 * piece, with predicates that widen from unreserved characters to query ones. It only answers yes
 * or no: nothing is decoded or normalised.
 */
#include "Mobrel/Utility/MobrelUtilities.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace mobrel {

// On a shared key `second` wins: {a:1, b:2} with {b:3} gives {a:1, b:3}. `first` is changed in
// place and returned.
MobrelUtilities::StringMap& MobrelUtilities::concatDictionaries(StringMap& first, const StringMap& second) {
    for (const auto& [key, value] : second) first.insert_or_assign(key, value);
    return first;
}

std::string MobrelUtilities::prettyPrintJSON(const platform::Bytes& data) {
    const nlohmann::json value = nlohmann::json::parse(data.begin(), data.end(), nullptr, false);
    // Data that does not parse gives an empty string, not an exception.
    if (value.is_discarded()) return {};
    // The reader refuses texts that are not UTF-8, so writing cannot fail.
    return value.dump(4);
}

namespace {

bool isUnreserved(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

bool isSubDelimiter(char c) {
    return c == '!' || c == '$' || c == '&' || c == '\'' || c == '(' || c == ')' || c == '*' || c == '+' ||
           c == ',' || c == ';' || c == '=';
}

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Every character of `part` is `allowed` or a "%" escape.
template <class Allowed>
bool consistsOf(std::string_view part, Allowed allowed) {
    for (std::size_t i = 0; i < part.size(); ++i) {
        if (part[i] == '%') {
            // Both digits must lie inside `part`: "%2F" passes, "%2" and "%zz" do not. An empty
            // part passes, so callers that need content check for it themselves.
            if (i + 2 >= part.size()) return false;
            if (!isHex(part[i + 1]) || !isHex(part[i + 2])) return false;
            i += 2;
        } else if (!allowed(part[i])) {
            return false;
        }
    }
    return true;
}

bool isRegName(char c) { return isUnreserved(c) || isSubDelimiter(c); }
bool isPathCharacter(char c) { return isRegName(c) || c == ':' || c == '@' || c == '/'; }
bool isQueryCharacter(char c) { return isPathCharacter(c) || c == '?' || c == '[' || c == ']'; }

bool isValidHost(std::string_view host) {
    if (host.empty()) return false;
    if (host.front() == '[') {
        // The size check refuses "[]". Between the brackets only the characters are tested, not
        // the structure of the address.
        if (host.size() < 3 || host.back() != ']') return false;
        for (const char c : host.substr(1, host.size() - 2))
            if (!isHex(c) && c != ':' && c != '.') return false;
        return true;
    }
    return consistsOf(host, isRegName);
}

}  // namespace

bool MobrelUtilities::isValidRequestURL(std::string_view url) {
    const std::size_t colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    const std::string_view scheme = url.substr(0, colon);
    if (!((scheme[0] >= 'a' && scheme[0] <= 'z') || (scheme[0] >= 'A' && scheme[0] <= 'Z'))) return false;
    for (const char c : scheme)
        if (!isUnreserved(c) && c != '+') return false;
    // The colon was found, so this substr starts at most at the end of the text; once both slashes
    // match, `colon + 3` is in range too.
    if (url.substr(colon + 1, 2) != "//") return false;
    const std::string_view rest = url.substr(colon + 3);
    if (rest.find('#') != std::string_view::npos) return false;
    // The minimum turns "not found" into the full length, so "example.com" is all authority, while
    // "example.com?x=1" is cut at the question mark.
    const std::size_t authorityEnd = std::min(rest.find_first_of("/?"), rest.size());
    std::string_view authority = rest.substr(0, authorityEnd);
    // Splits at the last "@"; an earlier one stays in the user part, where the character test
    // refuses it.
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        if (!consistsOf(authority.substr(0, at), [](char c) { return isRegName(c) || c == ':'; })) return false;
        authority = authority.substr(at + 1);
    }
    // A port follows the last ":" outside an IP literal.
    const std::size_t portColon = authority.rfind(':');
    // In "[::1]" a bracket follows the last colon, so there is no port; in "[::1]:80" none does,
    // and "80" is tested. An empty port, as in "host:", passes.
    if (portColon != std::string_view::npos && authority.find(']', portColon) == std::string_view::npos) {
        for (const char c : authority.substr(portColon + 1))
            if (c < '0' || c > '9') return false;
        authority = authority.substr(0, portColon);
    }
    if (!isValidHost(authority)) return false;
    const std::string_view pathAndQuery = rest.substr(authorityEnd);
    const std::size_t question = pathAndQuery.find('?');
    // Without a question mark, `question` is npos and the substr covers the whole path.
    if (!consistsOf(pathAndQuery.substr(0, question), isPathCharacter)) return false;
    return question == std::string_view::npos || consistsOf(pathAndQuery.substr(question + 1), isQueryCharacter);
}

}  // namespace mobrel
