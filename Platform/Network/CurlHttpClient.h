// The real HTTP client, on libcurl: HTTPS only (HTTP/1.1), the server's
// certificate chain and host name always checked, no redirects followed,
// no cookies, cache, stored credentials or proxy authentication, libcurl's
// own tracing off.
//
// Connections are kept: an exchange borrows an easy handle from the client's
// pool (a new one when all are busy, so exchanges may run at once) and gives
// it back when it has ended well, with the connection it used still open, so
// the next request to the same server reuses the connection and its TLS
// session. Only the connection is kept: every option is set afresh for each
// exchange, and a kept connection is checked as a fresh one would be (the
// same trust and host name) before it is used. A handle whose exchange
// failed is dropped with its connection, and so is one whose connection the
// server has closed while it sat idle (a request then goes out on a new
// connection). A request goes out at most once: where a kept connection
// still turns out dead after the request was written to it, the exchange
// fails as a lost connection rather than being sent again on a new one. A
// connection idle for longer than `kMaxIdle` is not reused.
//
// Settings, fixed when the client is made:
// - `timeout`: the longest one exchange may take, connection included
//   (60 s by default) unless the request gives its own limit; when it
//   passes the exchange fails with kTimedOut;
// - `trustedCertificates`: PEM text of the certificate authorities to trust
//   in place of the system's store (a test CA, a pinned private CA); empty:
//   the system's store. Verification itself cannot be switched off;
// - `maxBodyBytes`: the most body bytes one answer may have (8 MiB by
//   default); `maxHeaderBytes`: the most bytes of all its header lines
//   together, status line included (64 KiB by default). An answer that
//   announces or sends more is cut off at the cap: the transfer stops, no
//   more than the cap is kept, and the exchange fails with
//   kCannotParseResponse and nothing of the answer. libcurl holds a header
//   line whole before the client sees it and has limits of its own: a
//   single line over 100 KiB fails the same way, and header lines over
//   300 KiB in all fail as a lost connection, whatever the setting.
//
// `statistics()` tells how much the client took in at most, so that tests
// can check that a hostile answer was cut off where it should be.
//
// Any thread.
#pragma once

#include "Platform/Dispatch/SchedulerTime.h"
#include "Platform/Network/HttpClient.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

namespace platform {

class CurlHttpClient : public HttpClient {
public:
    struct Settings {
        Duration timeout = std::chrono::seconds(60);
        std::string trustedCertificates;
        std::size_t maxBodyBytes = 8 * 1024 * 1024;
        std::size_t maxHeaderBytes = 64 * 1024;
    };

    // The most any single exchange of this client has held so far: body
    // bytes held in memory (the buffer's reserved size, not only its
    // length) and header bytes taken in.
    struct Statistics {
        std::size_t mostBodyBytesHeld = 0;
        std::size_t mostHeaderBytesTaken = 0;
    };

    // The most idle handles the pool keeps, and how long a kept connection
    // may stay idle and still be reused.
    static constexpr std::size_t kMaxIdleHandles = 4;
    static constexpr std::chrono::seconds kMaxIdle{20};

    CurlHttpClient();
    explicit CurlHttpClient(Settings settings);
    ~CurlHttpClient() override;

    const Settings& settings() const { return settings_; }
    Statistics statistics() const;

    // The kit's error for a libcurl result code (CURLcode) of a failed
    // exchange.
    static HttpError errorForCurlCode(int curlCode);

protected:
    HttpOutcome exchange(const HttpRequest& request) override;

private:
    class HandlePool;

    Settings settings_;
    std::unique_ptr<HandlePool> pool_;
    std::atomic<std::size_t> mostBodyBytesHeld_{0};
    std::atomic<std::size_t> mostHeaderBytesTaken_{0};
};

}  // namespace platform
