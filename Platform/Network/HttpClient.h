// The kit's HTTP client: sends one request and hands back its outcome. Every
// backend behaves the same way:
//
// - each exchange stands alone: no cookies, no cache, no stored credentials,
//   no redirects followed (a 3xx answer is the outcome), no retry;
// - the headers go out exactly as given, but a request whose header name is
//   not an HTTP token, or whose header value holds CR, LF or NUL, is refused
//   before anything is sent (error kBadURL), so no header line or second
//   request can be smuggled into it;
// - a failure is an HttpError with one of its codes; an HTTP answer with any
//   status is an outcome with a response and no error.
//
// `sendSynchronously` blocks the calling thread until the exchange ends.
// `send` returns at once: the exchange runs on a worker queue of the current
// scheduler, and the outcome is posted once to the main queue, where the
// completion runs. `sendInBackground` returns at once as well, but its
// completion runs on the worker queue right after the exchange, for callers
// that must not wait for (or run on) the main queue.
//
// The process-wide client is `current()`: a CurlHttpClient with its default
// settings until another one is installed (tests install a fake, or a client
// that trusts a test CA). Clients are shared objects; any thread.
#pragma once

#include "Platform/Network/HttpOutcome.h"
#include "Platform/Network/HttpRequest.h"

#include <functional>
#include <memory>
#include <string_view>

namespace platform {

class HttpClient : public std::enable_shared_from_this<HttpClient> {
public:
    using Completion = std::function<void(HttpOutcome)>;

    virtual ~HttpClient();

    HttpOutcome sendSynchronously(const HttpRequest& request);
    void send(HttpRequest request, Completion completion);
    void sendInBackground(HttpRequest request, Completion completion);

    static std::shared_ptr<HttpClient> current();
    // Null goes back to the default client.
    static void setCurrent(std::shared_ptr<HttpClient> client);

    // RFC 9110 token: one or more of the letters, digits and !#$%&'*+-.^_`|~.
    static bool isValidHeaderName(std::string_view name);
    // No CR, LF or NUL.
    static bool isValidHeaderValue(std::string_view value);

protected:
    // One exchange of a request whose headers passed the checks. Blocking;
    // may run on any thread, several at once.
    virtual HttpOutcome exchange(const HttpRequest& request) = 0;
};

}  // namespace platform
