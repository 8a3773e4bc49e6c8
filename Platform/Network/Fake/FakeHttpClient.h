// An HTTP client for tests: records every request that passed the header
// checks and answers it from a script, without a network. By default every
// request gets a 200 answer with an empty body; `answerWith` sets one outcome
// for every request, `setResponder` computes each one. Install it with
// `HttpClient::setCurrent`; asynchronous sends then go through the current
// scheduler as with the real client (worker queue, then the main queue).
//
// Any thread; the record and the script are guarded.
#pragma once

#include "Platform/Network/HttpClient.h"

#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace platform {

class FakeHttpClient : public HttpClient {
public:
    using Responder = std::function<HttpOutcome(const HttpRequest&)>;

    void answerWith(HttpOutcome outcome);
    void setResponder(Responder responder);
    void answerAfter(Duration delay, HttpOutcome outcome);
    void leaveUnanswered();

    static constexpr Duration kDefaultLimit = std::chrono::seconds(30);

    std::vector<HttpRequest> requests() const;
    void clear();

protected:
    HttpOutcome exchange(const HttpRequest& request) override;

private:
    mutable std::mutex mutex_;
    std::vector<HttpRequest> requests_;
    Responder responder_;
    std::optional<Duration> answerDelay_;
    bool unanswered_ = false;
};

}  // namespace platform
