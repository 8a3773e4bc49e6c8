/*
 * Keeps one armed record and lets delayed checks act on it. Arming fills the record and posts a
 * check; the check carries no data of its own, so it reads the record when it runs and then
 * retries, gives up or does nothing. A retry moves the start on and posts the next check, and this
 * chain goes on until the retries are used up or the timer is stopped.
 */
#include "DRLibrary_ZAZezovaOTA/derovOTA_Timer.h"

#include "Platform/Dispatch/Scheduler.h"

#include <chrono>

namespace trovix {

namespace {

platform::Duration secondsToDuration(double seconds) {
    return std::chrono::duration_cast<platform::Duration>(std::chrono::duration<double>(seconds));
}

}  // namespace

derovOTA_Timer& derovOTA_Timer::sharedInstance() {
    static derovOTA_Timer instance;
    return instance;
}

// Needs mutex_ held, since the creation on first use has no guard of its own.
std::shared_ptr<platform::TaskQueue> derovOTA_Timer::timerThread() {
    if (!timerThread_) timerThread_ = platform::Scheduler::current()->makeRunLoopThread("derovOTA_Timer");
    return timerThread_;
}

void derovOTA_Timer::scheduleCheckLocked(double seconds) {
    // Handles of checks that have run are dropped as new ones come.
    std::erase_if(pendingChecks_, [](const platform::TaskHandle& h) { return !h.isPending(); });
    pendingChecks_.push_back(timerThread()->postAfter(secondsToDuration(seconds), [this] { checkExpiry(); }));
}

void derovOTA_Timer::startTimeoutTimer(const std::weak_ptr<derovOTA_TimerTarget>& target, float timeout,
                                       int numberOfRetry, const std::optional<std::string>& retrySelector,
                                       const std::optional<std::string>& timeoutSelector) {
    std::lock_guard lock(mutex_);
    retryCount_ = 0;
    timerInfo_ = Armed{target, platform::Scheduler::current()->now(), static_cast<double>(timeout), numberOfRetry,
                       retrySelector, timeoutSelector};
    scheduleCheckLocked(timeout);
}

void derovOTA_Timer::stopTimeoutTimer() {
    std::lock_guard lock(mutex_);
    retryCount_ = 0;
    // A check already waiting for the lock may be too late to cancel; it finds no record and
    // returns.
    timerInfo_.reset();
    for (auto& check : pendingChecks_) check.cancel();
    pendingChecks_.clear();
}

double derovOTA_Timer::getCurrentTimeout() const {
    std::lock_guard lock(mutex_);
    return timerInfo_ ? timerInfo_->timeout : -1.0;
}

int derovOTA_Timer::retryCount() const {
    std::lock_guard lock(mutex_);
    return retryCount_;
}

void derovOTA_Timer::checkExpiry() {
    std::shared_ptr<derovOTA_TimerTarget> target;
    std::optional<std::string> operation;
    {
        std::lock_guard lock(mutex_);
        if (!timerInfo_) return;  // disarmed: nothing is left to run
        // A check runs once the timeout has passed; one due exactly at the
        // end of the current arming counts as run out.
        const auto elapsed = platform::Scheduler::current()->now() - timerInfo_->start;
        // Armed at 0 s for 10 s and again at 4 s, the check at 10 s sees 6 s and returns; the one
        // at 14 s acts.
        if (elapsed < secondsToDuration(timerInfo_->timeout)) return;
        target = timerInfo_->target.lock();
        // With a timeout of 5 s and 2 retries, the retry operation is due at 5 and 10 s and the
        // timeout operation at 15 s.
        if (retryCount_ < timerInfo_->numberOfRetry) {
            ++retryCount_;
            operation = timerInfo_->retrySelector;
            timerInfo_->start = platform::Scheduler::current()->now();
            scheduleCheckLocked(timerInfo_->timeout);
        } else {
            operation = timerInfo_->timeoutSelector;
            retryCount_ = 0;
            timerInfo_.reset();
        }
    }
    // The mutex is not recursive, so an operation that arms or stops the timer would deadlock if
    // it were called under the lock.
    if (target && operation) target->performTimerOperation(*operation);
}

}  // namespace trovix
