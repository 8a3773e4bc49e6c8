/*
 * Puts every way of sending through sendSynchronously, so the header checks stand in front of each
 * exchange started here. The two asynchronous ways run it as a task on a new serial queue, and
 * that task owns the request and completion and keeps the client alive until it has run. The
 * process-wide client sits in one slot behind one mutex.
 */
#include "Platform/Network/HttpClient.h"

#include "Platform/Dispatch/Scheduler.h"
#include "Platform/Network/CurlHttpClient.h"

#include <algorithm>
#include <mutex>

namespace platform {

namespace {

std::mutex& currentMutex() {
    // Built on first use, so the lock is ready even for a caller that runs during static
    // initialisation.
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<HttpClient>& installedClient() {
    static std::shared_ptr<HttpClient> client;
    return client;
}

bool isTokenCharacter(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

}  // namespace

HttpClient::~HttpClient() = default;

bool HttpClient::isValidHeaderName(std::string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), isTokenCharacter);
}

bool HttpClient::isValidHeaderValue(std::string_view value) {
    // The length is spelled out because a plain literal would end at its NUL, which would then go
    // unchecked.
    return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

HttpOutcome HttpClient::sendSynchronously(const HttpRequest& request) {
    for (const auto& [name, value] : request.headers) {
        if (!isValidHeaderName(name) || !isValidHeaderValue(value))
            return HttpOutcome::failed(HttpError::withCode(HttpError::kBadURL));
    }
    return exchange(request);
}

void HttpClient::send(HttpRequest request, Completion completion) {
    std::shared_ptr<Scheduler> scheduler = Scheduler::current();
    // A queue per exchange, as each exchange stands alone; the task keeps its
    // queue until it has run, and a queue let go by its own task ends itself.
    std::shared_ptr<TaskQueue> worker = scheduler->makeSerialQueue("HttpClient");
    // shared_from_this needs a client already owned by a shared_ptr.
    worker->post([worker, scheduler, self = shared_from_this(), request = std::move(request),
                  completion = std::move(completion)]() mutable {
        HttpOutcome outcome = self->sendSynchronously(request);
        // Uses the scheduler captured at the call, so a later change of the current one does not
        // move the completion.
        scheduler->mainQueue().post([completion = std::move(completion), outcome = std::move(outcome)]() mutable {
            if (completion) completion(std::move(outcome));
        });
        worker.reset();
    });
}

void HttpClient::sendInBackground(HttpRequest request, Completion completion) {
    std::shared_ptr<TaskQueue> worker = Scheduler::current()->makeSerialQueue("HttpClient");
    worker->post([worker, self = shared_from_this(), request = std::move(request),
                  completion = std::move(completion)]() mutable {
        HttpOutcome outcome = self->sendSynchronously(request);
        if (completion) completion(std::move(outcome));
        worker.reset();
    });
}

std::shared_ptr<HttpClient> HttpClient::current() {
    std::lock_guard lock(currentMutex());
    auto& client = installedClient();
    // Tested under the lock, so threads racing for the first client get the same one; a null left
    // by setCurrent is replaced here too.
    if (!client) client = std::make_shared<CurlHttpClient>();
    return client;
}

void HttpClient::setCurrent(std::shared_ptr<HttpClient> client) {
    std::lock_guard lock(currentMutex());
    installedClient() = std::move(client);
}

}  // namespace platform
