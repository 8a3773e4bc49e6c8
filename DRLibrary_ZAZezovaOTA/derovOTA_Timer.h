// derovOTA_Timer: the reader update's one action timer. Arming stores the
// timer (target, start, timeout, retries, the names of the retry and the
// timeout operations) and schedules an expiry check on the timer's own
// thread after the timeout; the caller does not wait. A check finds the
// timer expired when it is disarmed or its timeout has passed since the
// start of the arming in force, so a check left from an earlier arming acts
// only once the current arming has run out as well. An expired timer with
// retries left counts one, has the target run the retry operation and
// checks again after the timeout; otherwise the target runs the timeout
// operation and the timer is disarmed. Arming replaces the armed timer;
// disarming cancels the checks still to come.
//
// The target runs an operation by name (`performTimerOperation`) and says
// whether it has one of that name; it is held weakly.
//
// One instance for the process (`sharedInstance`); its thread is a run-loop
// thread of the scheduler, made on first use. Any thread: the armed timer
// is guarded, and the target is called without the lock.
#pragma once

#include "DRLibrary_ZAZezovaOTA/derovOTA_TimerTarget.h"
#include "Platform/Dispatch/SchedulerTime.h"
#include "Platform/Dispatch/TaskHandle.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class TaskQueue;
}

namespace trovix {

class derovOTA_Timer {
public:
    static derovOTA_Timer& sharedInstance();

    // Operation names are none where the target has nothing to run.
    void startTimeoutTimer(const std::weak_ptr<derovOTA_TimerTarget>& target, float timeout, int numberOfRetry,
                           const std::optional<std::string>& retrySelector,
                           const std::optional<std::string>& timeoutSelector);
    void stopTimeoutTimer();
    // The armed timeout in seconds; -1 when disarmed.
    double getCurrentTimeout() const;
    int retryCount() const;

    derovOTA_Timer(const derovOTA_Timer&) = delete;
    derovOTA_Timer& operator=(const derovOTA_Timer&) = delete;

private:
    derovOTA_Timer() = default;
    struct Armed {
        std::weak_ptr<derovOTA_TimerTarget> target;
        platform::TimePoint start;
        double timeout = 0;
        int numberOfRetry = 0;
        std::optional<std::string> retrySelector;
        std::optional<std::string> timeoutSelector;
    };
    std::shared_ptr<platform::TaskQueue> timerThread();
    // Schedules one expiry check (with the lock held).
    void scheduleCheckLocked(double seconds);
    void checkExpiry();

    mutable std::mutex mutex_;
    std::shared_ptr<platform::TaskQueue> timerThread_;
    std::optional<Armed> timerInfo_;
    int retryCount_ = 0;
    std::vector<platform::TaskHandle> pendingChecks_;
};

}  // namespace trovix
