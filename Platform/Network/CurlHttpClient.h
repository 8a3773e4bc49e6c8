// The real HTTP client, on libcurl: HTTPS only (HTTP/1.1), the server's
// certificate chain and host name always checked, no redirects followed,
// no cookies, cache, stored credentials or proxy authentication, libcurl's
// own tracing off. Each exchange has an easy handle of its own, released when
// the exchange ends, so exchanges share nothing and may run at once.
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
    Settings settings_;
    std::atomic<std::size_t> mostBodyBytesHeld_{0};
    std::atomic<std::size_t> mostHeaderBytesTaken_{0};
};

}  // namespace platform
