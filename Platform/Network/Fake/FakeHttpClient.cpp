/*
 * Records each request, then answers it from a script held under the same mutex. A delayed or
 * missing answer is played out by waiting on the current scheduler, so the time that counts is the
 * scheduler's own.
 */
#include "Platform/Network/Fake/FakeHttpClient.h"

#include "Platform/Dispatch/Scheduler.h"

namespace platform {

void FakeHttpClient::answerWith(HttpOutcome outcome) {
    setResponder([outcome = std::move(outcome)](const HttpRequest&) { return outcome; });
}

void FakeHttpClient::setResponder(Responder responder) {
    std::lock_guard lock(mutex_);
    responder_ = std::move(responder);
    answerDelay_.reset();
    unanswered_ = false;
}

void FakeHttpClient::answerAfter(Duration delay, HttpOutcome outcome) {
    // Must come before the lock below: setResponder takes the mutex itself and clears any delay.
    setResponder([outcome = std::move(outcome)](const HttpRequest&) { return outcome; });
    std::lock_guard lock(mutex_);
    answerDelay_ = delay;
}

void FakeHttpClient::leaveUnanswered() {
    std::lock_guard lock(mutex_);
    unanswered_ = true;
}

std::vector<HttpRequest> FakeHttpClient::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void FakeHttpClient::clear() {
    std::lock_guard lock(mutex_);
    requests_.clear();
}

HttpOutcome FakeHttpClient::exchange(const HttpRequest& request) {
    Responder responder;
    std::optional<Duration> delay;
    bool unanswered = false;
    {
        // The script is copied out so that waiting and the responder run without the lock.
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
        responder = responder_;
        delay = answerDelay_;
        unanswered = unanswered_;
    }
    if (delay || unanswered) {
        auto scheduler = Scheduler::current();
        const TimePoint start = scheduler->now();
        const Duration limit = request.timeout.value_or(kDefaultLimit);
        // Testing unanswered first keeps an empty delay from being dereferenced. A 40 s delay
        // against the 30 s default limit ends as kTimedOut.
        const bool answered = scheduler->waitUntil(
            [&] { return !unanswered && scheduler->now() - start >= *delay; }, limit);
        if (!answered) return HttpOutcome::failed(HttpError::withCode(HttpError::kTimedOut));
    }
    return responder ? responder(request) : HttpOutcome::answered(200, {});
}

}  // namespace platform
