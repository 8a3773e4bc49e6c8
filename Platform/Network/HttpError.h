// A failed HTTP exchange: a numeric code and a description for people. The
// codes are the ones the kit has always used for transfer failures; an
// exchange that got an HTTP answer never fails, whatever its status. A plain
// value; any thread.
#pragma once

#include <string>

namespace platform {

struct HttpError {
    static constexpr int kUnknown = -1;
    // The URL does not parse, or the request holds a header that cannot be
    // sent; nothing went out.
    static constexpr int kBadURL = -1000;
    static constexpr int kTimedOut = -1001;
    // Not an https URL.
    static constexpr int kUnsupportedURL = -1002;
    static constexpr int kCannotFindHost = -1003;
    static constexpr int kCannotConnectToHost = -1004;
    static constexpr int kNetworkConnectionLost = -1005;
    // The server answered with something that is not HTTP.
    static constexpr int kBadServerResponse = -1011;
    // The answer could not be read: larger than the client's caps.
    static constexpr int kCannotParseResponse = -1017;
    // The device has no network connection.
    static constexpr int kNotConnectedToInternet = -1009;
    // The TLS handshake failed for another reason than the certificate.
    static constexpr int kSecureConnectionFailed = -1200;
    static constexpr int kServerCertificateUntrusted = -1202;

    int code = kUnknown;
    std::string description;

    // The error of `code` with its standard description.
    static HttpError withCode(int code);

    // Whether the request may have reached the server before the exchange
    // failed (a time-out, a lost connection, an answer cut off or too large,
    // an answer that is not HTTP, a failure of unknown kind): the server may
    // have acted on it. False for the failures that stop a request before
    // it goes out.
    bool mayHaveReachedServer() const {
        return code == kTimedOut || code == kNetworkConnectionLost || code == kCannotParseResponse ||
               code == kBadServerResponse || code == kUnknown;
    }

    bool operator==(const HttpError&) const = default;
};

}  // namespace platform
