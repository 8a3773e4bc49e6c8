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
//   the system's store. Verification itself cannot be switched off.
//
// Any thread.
#pragma once

#include "Platform/Dispatch/SchedulerTime.h"
#include "Platform/Network/HttpClient.h"

#include <chrono>
#include <string>

namespace platform {

class CurlHttpClient : public HttpClient {
public:
    struct Settings {
        Duration timeout = std::chrono::seconds(60);
        std::string trustedCertificates;
    };

    CurlHttpClient();
    explicit CurlHttpClient(Settings settings);
    ~CurlHttpClient() override;

    const Settings& settings() const { return settings_; }

    // The kit's error for a libcurl result code (CURLcode) of a failed
    // exchange.
    static HttpError errorForCurlCode(int curlCode);

protected:
    HttpOutcome exchange(const HttpRequest& request) override;

private:
    Settings settings_;
};

}  // namespace platform
