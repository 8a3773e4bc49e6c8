// The loopback platform's own writer of the platform's answer envelope, made
// from the envelope's wire description (not from the client's classes):
//
//     {"response": {"data": [...], "details": {"requestID": ...,
//                   "page": {"current": n, "last": n}}, "errors": [...]},
//      "errors": [...]}
//
// with error objects {"code": n, "severity": n, "msg": text, "field": text}.
// Every member is left out until it is set. Resource objects are given as
// JSON texts (later issues add writers for the resources). A plain value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace simulators {

class SimulatedPlatformEnvelope {
public:
    struct Error {
        std::optional<std::int64_t> code;
        std::optional<std::int64_t> severity;
        std::optional<std::string> msg;
        std::optional<std::string> field;
    };

    // Each text one JSON object of the resource.
    SimulatedPlatformEnvelope& data(std::vector<std::string> resourceObjects);
    SimulatedPlatformEnvelope& requestID(std::string requestID);
    SimulatedPlatformEnvelope& page(std::int64_t current, std::int64_t last);
    // The "errors" list inside "response".
    SimulatedPlatformEnvelope& responseErrors(std::vector<Error> errors);
    // The top-level "errors" list.
    SimulatedPlatformEnvelope& errors(std::vector<Error> errors);

    std::string json() const;

    // {"errors": [...]}: the answer of a refused request.
    static std::string errorList(std::vector<Error> errors);

private:
    std::optional<std::vector<std::string>> data_;
    std::optional<std::string> requestID_;
    std::optional<std::pair<std::int64_t, std::int64_t>> page_;
    std::optional<std::vector<Error>> responseErrors_;
    std::optional<std::vector<Error>> errors_;
};

}  // namespace simulators
