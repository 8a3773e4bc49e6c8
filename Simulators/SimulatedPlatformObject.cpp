/*
 * Builds a JSON object by hand as a list of keys with values already encoded as JSON text. The
 * typed setters encode their value and pass it to `set`, which keeps keys unique; `json` then
 * joins the pairs in list order. Keys are escaped at that last step, text values when they are
 * set.
 */
#include "Simulators/SimulatedPlatformObject.h"

#include <algorithm>
#include <cstdio>

namespace simulators {

namespace {

// A JSON string: quotes, backslashes and control characters escaped.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        // Where `char` is signed, UTF-8 bytes from 0x80 up would be negative and pass the test for
        // less than 0x20; as unsigned bytes they are copied unchanged.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            // A newline gives a backslash and u000a, six characters that with the ending null take
            // seven of the eight.
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", byte);
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

}  // namespace

SimulatedPlatformObject& SimulatedPlatformObject::set(const std::string& key, std::string json) {
    const auto found =
        std::find_if(members_.begin(), members_.end(), [&](const auto& member) { return member.first == key; });
    if (found != members_.end())
        found->second = std::move(json);
    else
        members_.emplace_back(key, std::move(json));
    return *this;
}

SimulatedPlatformObject& SimulatedPlatformObject::text(const std::string& key, const std::string& value) {
    return set(key, quoted(value));
}

SimulatedPlatformObject& SimulatedPlatformObject::integer(const std::string& key, std::int64_t value) {
    return set(key, std::to_string(value));
}

SimulatedPlatformObject& SimulatedPlatformObject::null(const std::string& key) { return set(key, "null"); }

SimulatedPlatformObject& SimulatedPlatformObject::object(const std::string& key, const SimulatedPlatformObject& value) {
    // The nested object is encoded now, so it must be complete: later changes to `value` do not
    // show here.
    return set(key, value.json());
}

SimulatedPlatformObject& SimulatedPlatformObject::raw(const std::string& key, const std::string& json) {
    // Nothing checks the text here; if it is not valid JSON, the envelope's parse throws when it
    // is given the object.
    return set(key, json);
}

SimulatedPlatformObject& SimulatedPlatformObject::remove(const std::string& key) {
    // Removing an absent key does nothing; a key set again after its removal goes to the end.
    std::erase_if(members_, [&](const auto& member) { return member.first == key; });
    return *this;
}

std::string SimulatedPlatformObject::json() const {
    std::string out = "{";
    for (std::size_t i = 0; i < members_.size(); ++i) {
        if (i) out += ",";
        out += quoted(members_[i].first) + ":" + members_[i].second;
    }
    return out + "}";
}

SimulatedPlatformObject SimulatedPlatformObject::login(const std::string& id) {
    SimulatedPlatformObject login;
    login.text("id", id)
        .text("created", "2019-04-02T08:30:00.250Z")
        .text("modified", "2019-04-03T09:45:10Z")
        .text("creator", "creator-" + id)
        .text("modifier", "modifier-" + id)
        .text("login", "parent-" + id)
        .text("username", "user-" + id)
        .integer("roles", 4)
        .integer("confirmed", 1)
        .integer("inactive", 0)
        .integer("frozen", 0);
    return login;
}

}  // namespace simulators
