/*
 * Pairs a failure code with its fixed text. The code is kept exactly as given, even when it has no
 * case of its own, so callers can still compare it.
 */
#include "Platform/Network/HttpError.h"

namespace platform {

HttpError HttpError::withCode(int code) {
    switch (code) {
        case kBadURL: return {code, "The request could not be sent: its URL or one of its headers is not valid."};
        case kTimedOut: return {code, "The request timed out."};
        case kUnsupportedURL: return {code, "The URL is not an https URL."};
        case kCannotFindHost: return {code, "A server with the specified host name could not be found."};
        case kCannotConnectToHost: return {code, "Could not connect to the server."};
        case kNetworkConnectionLost: return {code, "The network connection was lost."};
        case kBadServerResponse: return {code, "The server's answer is not an HTTP answer."};
        case kCannotParseResponse: return {code, "The server's answer could not be read."};
        case kNotConnectedToInternet: return {code, "The Internet connection appears to be offline."};
        case kSecureConnectionFailed: return {code, "A secure connection to the server could not be made."};
        case kServerCertificateUntrusted: return {code, "The server's certificate is not trusted."};
        // Takes kUnknown and any number without a case: 5 comes back as code 5 with this general
        // text, not as kUnknown.
        default: return {code, "The request failed."};
    }
}

}  // namespace platform
