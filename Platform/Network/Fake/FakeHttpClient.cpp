#include "Platform/Network/Fake/FakeHttpClient.h"

namespace platform {

void FakeHttpClient::answerWith(HttpOutcome outcome) {
    setResponder([outcome = std::move(outcome)](const HttpRequest&) { return outcome; });
}

void FakeHttpClient::setResponder(Responder responder) {
    std::lock_guard lock(mutex_);
    responder_ = std::move(responder);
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
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
        responder = responder_;
    }
    return responder ? responder(request) : HttpOutcome::answered(200, {});
}

}  // namespace platform
