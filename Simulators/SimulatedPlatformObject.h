// The loopback platform's own writer of one resource object, made from the
// resources' wire description (not from the client's classes): members in
// the order they are set, each a text, a whole number, null, a nested object
// or any JSON text given as is (wrong kinds, fractions, booleans). Setting a
// member again replaces its value in place; `remove` leaves it out.
//
// `login(id)` is a login as the platform sends it: "id", "created" and
// "modified" in RFC 3339 form, "login" and "creator" and "modifier" as id
// texts, a user name and the flags. A plain value; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace simulators {

class SimulatedPlatformObject {
public:
    SimulatedPlatformObject& text(const std::string& key, const std::string& value);
    SimulatedPlatformObject& integer(const std::string& key, std::int64_t value);
    SimulatedPlatformObject& null(const std::string& key);
    SimulatedPlatformObject& object(const std::string& key, const SimulatedPlatformObject& value);
    // `json` goes into the object unchanged.
    SimulatedPlatformObject& raw(const std::string& key, const std::string& json);
    SimulatedPlatformObject& remove(const std::string& key);

    std::string json() const;

    // A login with creator and modifier given by id.
    static SimulatedPlatformObject login(const std::string& id);

private:
    SimulatedPlatformObject& set(const std::string& key, std::string json);
    std::vector<std::pair<std::string, std::string>> members_;  // key, JSON text
};

}  // namespace simulators
