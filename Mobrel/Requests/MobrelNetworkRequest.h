// The platform client's network transport: sends one HTTPS request to the
// platform and hands back its raw outcome, unjudged (the resource request
// decides what a status, an empty body or a failure means).
//
// Every request carries "Content-Type: text/json; charset=UTF-8" and exactly
// one credential from the settings as they are when the call is made: "APIKEY"
// when an API key is set (even an empty one), else "SESSIONKEY" when a session
// key is set, else none. The caller's headers are merged over these (names
// compared exactly), so a custom "Content-Type" replaces the default one. A
// key changed after the call does not reach it.
//
// The exchange goes through the process-wide platform HTTP client
// (`platform::HttpClient::current()`): a worker queue sends it, with the
// client's time-out and trusted certificates, no cookies, cache, stored
// credentials, redirects or retries; the completion runs once on the main
// queue, after the call has returned. Header names and values go out as
// given; one the HTTP client refuses (a name that is not an HTTP token, a
// value with CR, LF or NUL) fails the call with a transfer error and nothing
// is sent.
//
// Console: an upload writes its URL and its body's size, nothing else; no
// header value, key or body is ever written.
//
// Class operations only; called on the main thread.
#pragma once

#include "Platform/Network/HttpError.h"
#include "Platform/Network/HttpResponse.h"
#include "Platform/Records/Hex.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace mobrel {

class MobrelNetworkRequest {
public:
    // The HTTP method. `delete_` stands for DELETE (delete is a C++ keyword).
    enum class HTTPRequestType { get, post, put, delete_ };

    using HttpHeaders = std::map<std::string, std::string>;
    using Completion = std::function<void(std::optional<platform::Bytes> data,
                                          std::optional<platform::HttpResponse> response,
                                          std::optional<platform::HttpError> error)>;

    static std::string_view methodText(HTTPRequestType method);

    // The headers a request made now carries: the defaults from the current
    // settings with `withHttpHeaders` merged over them.
    static HttpHeaders configureURLSession(const std::optional<HttpHeaders>& withHttpHeaders);

    // Sends `dataToUpload` as the body. Returns at once.
    static void netUpload(const std::string& url, HTTPRequestType httpMethod, platform::Bytes dataToUpload,
                          const std::optional<HttpHeaders>& customHttpHeaders, Completion completion);
    // Sends no body. Returns at once.
    static void netDownload(const std::string& url, HTTPRequestType httpMethod,
                            const std::optional<HttpHeaders>& customHttpHeaders, Completion completion);

    MobrelNetworkRequest() = delete;
};

}  // namespace mobrel
