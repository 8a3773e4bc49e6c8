// The loopback terminal-management service the reader update talks to:
// cpp-httplib's TLS server on an ephemeral port of 127.0.0.1, with a
// certificate from a test CA made when it starts. A client reaches it at
// `baseURL()` ("https://127.0.0.1:PORT"), each method one path component
// below it ("/Login", "/GetToken", ...), trusting `trustedCertificatePem()`
// only.
//
// It reads the request bodies with its own JSON coding, never the update
// controller's. Replies come from a script per method, used in order (the
// last one stays): a JSON object of members (with "ResponseCode": "0000"
// unless told otherwise), any bytes (an HTML error page), after a delay, a
// dropped connection (headers promise a body that never comes whole), or a
// reply that never ends (the first byte, then nothing until a stop). A
// method without a script gets {"ResponseCode": "0000"}. Every request that
// reached the server is recorded as it came: method, headers and body.
//
// Owned by the test. Serves on threads of its own (real time; a stop cuts
// delays and never-ending replies short); the record and the script are
// guarded.
#pragma once

#include "Simulators/SimulatedCertificateAuthority.h"

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace simulators {

class SimulatedTerminalManagement {
public:
    struct Request {
        std::string method;  // the path's last component
        std::string httpMethod;
        std::string path;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
        std::optional<std::string> header(std::string_view name) const;
        // A member of the body's JSON object as text (numbers in their JSON
        // form); none when absent, null, or the body is not an object.
        std::optional<std::string> member(std::string_view name) const;
        // The number of members of the body's JSON object; -1 when the body
        // is not one.
        int memberCount() const;
        // The pairs of a JSON object in the order written, each value as
        // member() gives it: the object is the member itself or the JSON
        // text a text member holds ("DeviceInfo"). None when it is neither.
        using Pairs = std::vector<std::pair<std::string, std::string>>;
        std::optional<Pairs> objectPairs(std::string_view name) const;
        // The objects of an array member, each as its pairs; none when the
        // member is not an array of objects.
        std::optional<std::vector<Pairs>> arrayOfObjects(std::string_view name) const;
    };
    struct Reply {
        enum class Form { Whole, Dropped, NeverEnding };
        int status = 200;
        std::string body;
        std::string contentType = "application/json";
        std::chrono::milliseconds delay{0};
        Form form = Form::Whole;
        // {"ResponseCode": "0000", members...}; text values.
        static Reply members(const std::map<std::string, std::string>& members);
        // The members without "ResponseCode".
        static Reply withoutResponseCode(const std::map<std::string, std::string>& members);
        // Any bytes with any status and type.
        static Reply bytes(std::string body, int status = 200, std::string contentType = "text/html");
        static Reply dropped();
        static Reply neverEnding();
        Reply late(std::chrono::milliseconds after) &&;
    };

    explicit SimulatedTerminalManagement(std::shared_ptr<SimulatedCertificateAuthority> authority = nullptr);
    ~SimulatedTerminalManagement();
    SimulatedTerminalManagement(const SimulatedTerminalManagement&) = delete;
    SimulatedTerminalManagement& operator=(const SimulatedTerminalManagement&) = delete;

    int port() const;
    std::string baseURL() const;
    const std::string& trustedCertificatePem() const;

    void onMethod(std::string method, Reply reply);
    std::vector<Request> requests() const;
    // Stops serving (idempotent); the port is then closed.
    void stop();

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace simulators
