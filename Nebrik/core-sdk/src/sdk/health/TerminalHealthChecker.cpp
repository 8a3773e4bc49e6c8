/*
 * Polls one server from a repeating timer on the main queue and switches the terminal's offline
 * mode by the result. Each tick passes from `handleTimer` to an asynchronous request, whose reply
 * arrives in `completed`. Timer and request hold weak references, so neither keeps the checker
 * alive. The checking flag, tested at both steps, makes ticks and replies after a stop do nothing.
 */
#include "Nebrik/core-sdk/src/sdk/health/TerminalHealthChecker.h"

#include "Nebrik/common/src/CoreLogger.h"
#include "Nebrik/core-sdk/src/sdk/GDRLTerminal.h"
#include "Nebrik/rest-connector-gd/src/RestConnector.h"
#include "Platform/Dispatch/MainQueue.h"
#include "Platform/Dispatch/Scheduler.h"

#include <chrono>

namespace trovix {

namespace {

void debug(const std::string& line) { CoreLogger::singleton().log(line); }

}  // namespace

TerminalHealthChecker::TerminalHealthChecker(const std::shared_ptr<GDRLTerminal>& terminal, std::string baseUrl)
    : baseUrl_(std::move(baseUrl)), terminal_(terminal) {}

TerminalHealthChecker::~TerminalHealthChecker() {
    if (hasTimer_) timer_.cancel();
}

void TerminalHealthChecker::startTerminalHealthCheck(int timeout, int interval) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    timeout_ = timeout;
    isChecking_ = true;
    // A repeated start replaces the timer, so two never tick side by side.
    if (hasTimer_) timer_.cancel();
    // The checker must be owned by a `shared_ptr`; otherwise this reference is empty and no tick
    // does anything.
    std::weak_ptr<TerminalHealthChecker> weak = weak_from_this();
    // The interval is cut to whole seconds: 12500 gives a tick every 12 seconds.
    timer_ = platform::Scheduler::current()->mainQueue().postRepeating(std::chrono::seconds(interval / 1000), [weak] {
        if (auto self = weak.lock()) self->handleTimer();
    });
    hasTimer_ = true;
}

void TerminalHealthChecker::stopTerminalHealthCheck() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (!hasTimer_) return;
    isChecking_ = false;
    timer_.cancel();
    timer_ = platform::TaskHandle();
    hasTimer_ = false;
}

void TerminalHealthChecker::handleTimer() {
    int timeout = 0;
    {
        // The timeout is copied so that the lock is free before the request goes out.
        std::lock_guard<std::recursive_mutex> guard(lock_);
        if (!isChecking_) return;
        timeout = timeout_;
    }
    std::weak_ptr<TerminalHealthChecker> weak = weak_from_this();
    RestConnector::healthCheck(baseUrl_, timeout, [weak](bool healthy) {
        if (auto self = weak.lock()) self->completed(healthy);
    });
}

void TerminalHealthChecker::completed(bool healthy) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (!isChecking_) return;  // stopped or replaced meanwhile: a late reply changes nothing
    auto terminal = terminal_.lock();
    if (!terminal) return;
    if (terminal->getTerminalURL() != baseUrl_) {
        debug("Terminal changed its URL. Stopping");
        // Takes `lock_` again on the same thread, which is why the mutex is recursive.
        stopTerminalHealthCheck();
        return;
    }
    if (healthy) {
        debug("Terminal is online");
        terminal->setToOffline(false);
    } else {
        debug("Server " + baseUrl_ + " is not responding. Terminal  was automatically set to offline mode");
        terminal->setToOffline(true);
    }
}

bool TerminalHealthChecker::isChecking() const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return isChecking_;
}

// Changes the flag alone. With false the timer goes on, but its ticks return early until the flag
// is true again.
void TerminalHealthChecker::setIsChecking(bool checking) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    isChecking_ = checking;
}

}  // namespace trovix
