// The loopback payment platform: an HTTPS server on an ephemeral port of
// 127.0.0.1 with a "localhost" certificate from a test CA made when it starts.
// A client reaches it with test mode off and the host name `hostName()`
// ("localhost:PORT"), trusting `trustedCertificatePem()` only.
//
// It records every request as it came (method, raw path and query as sent,
// every header with its name as written, the body) and answers from a script
// per method and path: any status and body (an envelope written by
// SimulatedPlatformEnvelope, an error list, nothing, garbage bytes), after a
// delay, or a connection closed in the middle of the answer; or a hostile
// answer, written piece by piece and never held whole: a huge body, a flood
// of header lines, a body that drips one byte at a time. A path without
// a script gets a 404 with an empty body. After `maxRequests` requests it
// answers 503 and stops; it stops at the latest when it goes away.
//
// It reads requests itself (HTTP/1.1 over OpenSSL, one request per
// connection, bodies by Content-Length) rather than through an HTTP server
// library, because the recorded headers must be the bytes as sent: a library
// that decodes percent escapes in header values or drops empty headers would
// hide exactly what the client's tests check.
//
// Owned by the test. Serves on threads of its own (one per connection; real
// time: its delays are real, and a stop cuts them short); the record and the
// script are guarded, so any thread may use it.
#pragma once

#include "Simulators/SimulatedCertificateAuthority.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace simulators {

class SimulatedPlatform {
public:
    struct Options {
        std::size_t maxRequests = 64;
        // The CA that issues the server's certificate; null: a fresh one.
        std::shared_ptr<SimulatedCertificateAuthority> authority;
    };

    // One request as it came in.
    struct Request {
        std::string method;
        std::string target;  // path and query exactly as sent
        std::string path;    // before the "?", not decoded
        std::optional<std::string> query;  // after the "?", not decoded
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;

        // The values of the headers named exactly `name` (letter case too).
        std::vector<std::string> headerValues(std::string_view name) const;
        std::optional<std::string> header(std::string_view name) const;
    };

    // One scripted answer.
    struct Reply {
        int status = 200;
        std::string body;
        std::string contentType = "application/json";
        std::chrono::milliseconds delay{0};
        // Headers go out promising the whole body, then the connection closes
        // after a few bytes of it.
        bool closeEarly = false;
        // `body` goes out as it is, with no status line or headers: a TLS
        // peer that does not speak HTTP.
        bool raw = false;

        // How the answer goes out: `body` whole; or, in place of it, `size`
        // filler bytes that read as an approving JSON object (`Huge`: with
        // their Content-Length, or chunked without one when `chunked`);
        // `size` bytes of filler header lines, each with a value of
        // `lineBytes`, before a small body (`HeaderFlood`); `size` filler
        // bytes with their Content-Length, one every `interval` (`Drip`).
        // A stop cuts each short.
        enum class Form { Whole, Huge, HeaderFlood, Drip };
        Form form = Form::Whole;
        std::size_t size = 0;
        bool chunked = false;
        std::size_t lineBytes = 1000;
        std::chrono::milliseconds interval{1000};

        static Reply json(int status, std::string body);
        static Reply empty(int status = 200);
        // Bytes that are not JSON (nor UTF-8).
        static Reply garbage(int status = 200);
        static Reply closedEarly();
        static Reply notHttp(std::string bytes = "SSH-2.0-OpenSSH_9.2\r\n");
        static Reply huge(std::size_t bytes, bool chunked = false);
        static Reply headerFlood(std::size_t bytes, std::size_t lineBytes = 1000);
        static Reply drip(std::size_t bytes, std::chrono::milliseconds interval = std::chrono::seconds(1));
        Reply after(std::chrono::milliseconds wait) const;
    };

    explicit SimulatedPlatform(Options options);
    SimulatedPlatform();
    ~SimulatedPlatform();
    SimulatedPlatform(const SimulatedPlatform&) = delete;
    SimulatedPlatform& operator=(const SimulatedPlatform&) = delete;

    int port() const;
    // "localhost:PORT".
    std::string hostName() const;
    // "https://localhost:PORT".
    std::string baseURL() const;
    const std::string& trustedCertificatePem() const;

    // Answers requests of `method` for `path` (raw, without query). Several
    // replies for one method and path are used in order, the last one for
    // every later request.
    void onRequest(std::string method, std::string path, Reply reply);

    // Asked first for every request (on a connection's thread, one request
    // at a time, under the platform's lock: it must not call back into the
    // platform); a reply it gives wins over the script. Null: the script
    // only.
    using Responder = std::function<std::optional<Reply>(const Request&)>;
    void setResponder(Responder responder);

    std::vector<Request> requests() const;
    std::size_t requestCount() const;

    void stop();

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace simulators
