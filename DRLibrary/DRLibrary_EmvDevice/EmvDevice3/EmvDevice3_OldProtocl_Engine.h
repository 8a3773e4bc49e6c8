// EmvDevice3_OldProtocl_Engine: the part of the send, resend and timeout
// engine both legacy controllers run the same way, as a base of each
// controller (`Derived`), over its per-command record (`Record`) and for its
// delegate interface (`Delegate`): the delegate reference and the main-queue
// reports, the command table look-ups, the command in flight, the reply timer
// on the channel's timer thread (arming, checks, resends, stop) and the reset
// of an exchange.
//
// `Derived` provides `namedTasks()` (with the timer's names),
// `commandTable()`, `timerCancelledTasks()` (the delayed sends a stopped
// timer cancels), `GenerateCommandUsingTempDataWithIsResendStatus(bool)`,
// `handleTimeout()`, and may hide `willResend(count, max)` and
// `willTimeOut()`, run before a resend and before the timeout outcome.
//
// Delayed self-calls are named tasks on the calling thread's queue: the
// controllers are process-wide and never destroyed, so tasks hold them by
// reference. The delegate is held weakly, under its own lock.
#pragma once

#include "DRLibrary/DRLibrary_Channel/CH3/CH3_GenericChannelController.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_MainController.h"
#include "DRLibrary/DRLibrary_EmvDevice/EmvDevice3/EmvDevice3_OldProtocl_Common.h"
#include "Platform/Dispatch/Scheduler.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovix {

template <class Derived, class Record, class Delegate>
class EmvDevice3_OldProtocl_Engine {
public:
    using Dictionary = platform::Dictionary;
    using TimerCheck = EmvDevice3_OldProtocl_CmdTempData::TimerCheck;

    std::shared_ptr<Delegate> delegate() const {
        std::lock_guard lock(delegateMutex_);
        return delegate_.lock();
    }

    // ---- Command table
    std::optional<std::uint8_t> getCmdIdByCmdName(const std::string& name) const {
        return Derived::commandTable().getCmdIdByCmdName(name);
    }
    std::string getCmdNameByCmdID(std::uint8_t cmdID) const { return Derived::commandTable().getCmdNameByCmdID(cmdID); }
    // Fills the command in flight from the table (`currCmdID`) and the payload.
    void setCommandInFlight(const std::string& cmdName, const platform::Bytes& payload) {
        std::lock_guard lock(record().mutex());
        record().setCurrCmdName(cmdName);
        record().setCurrCmdID(Derived::commandTable().getCmdIdByCmdName(cmdName).value_or(0));
        record().setCurrCmdData(payload);
    }

    // ---- Reply timer (on "timerThread")
    void Timer_StartTimerWithMaxResendCount() {
        self().Timer_StopTimer();
        const auto wait = record().timerInfoDict().number(EmvDevice3_OldProtocl_Common::kMaxSecondToWaitKey);
        if (!wait) return;
        postAfterOnCurrentQueue(wait.value() + EmvDevice3_OldProtocl_Common::kTimerCheckMarginSeconds,
                                "Timer_CheckAndNotifyTimeout");
    }
    void Timer_CheckAndNotifyTimeout() {
        if (!self().Timer_isTimeout()) return;
        stopTimerInAllThread();
        self().handleTimeout();
    }
    bool Timer_isTimeout() {
        int resent = 0;
        int maxResends = 0;
        switch (record().checkTimer(resent, maxResends)) {
            case TimerCheck::NoTimer:
                return false;
            case TimerCheck::NotYet: {
                // A check that comes early looks again when the wait is over,
                // so that the exchange still ends.
                const Dictionary timer = record().timerInfoDict();
                const double wait = timer.number(EmvDevice3_OldProtocl_Common::kMaxSecondToWaitKey).valueOr(0.0);
                const double left = wait - EmvDevice3_OldProtocl_Common::elapsedMilliseconds(timer) / 1000.0;
                const double waitLeft = left < 0.0 ? 0.0 : left;
                postAfterOnCurrentQueue(waitLeft + EmvDevice3_OldProtocl_Common::kTimerCheckMarginSeconds,
                                        "Timer_CheckAndNotifyTimeout");
                return false;
            }
            case TimerCheck::TimedOut:
                self().willTimeOut();
                return true;
            case TimerCheck::Resend:
                break;
        }
        self().willResend(resent, maxResends);
        self().GenerateCommandUsingTempDataWithIsResendStatus(true);
        // The start time stays, so every later check finds the wait exceeded.
        const double wait =
            record().timerInfoDict().number(EmvDevice3_OldProtocl_Common::kMaxSecondToWaitKey).valueOr(0.0);
        postAfterOnCurrentQueue(wait, "Timer_CheckAndNotifyTimeout");
        return false;
    }
    // Resends to 0; the pending check and delayed sends of this thread cancelled.
    void Timer_StopTimer() {
        record().setResentCmdCount(0);
        auto queue = platform::Scheduler::current()->currentQueue();
        if (!queue) return;
        queue->cancelDelayedTask(&self(), "Timer_CheckAndNotifyTimeout");
        for (const char* name : Derived::timerCancelledTasks()) queue->cancelDelayedTask(&self(), name);
    }
    void stopTimerInAllThread() {
        self().Timer_StopTimer();
        channel()->addToThread(self(), CH3_GenericChannelController::kTimerThreadName, "Timer_StopTimer");
    }
    // Every delayed call of this controller on the calling thread cancelled,
    // the timers stopped, the exchange and the command history cleared, state 1.
    void ResetTimerAndResetTempData() {
        if (auto queue = platform::Scheduler::current()->currentQueue()) queue->cancelDelayedTasks(&self());
        stopTimerInAllThread();
        record().clearCmdTempData();
        channel()->clearCommandHistory();
        updateControllerState("ResetTimerAndResetTempData", EmvDevice3_MainController::kState_Idle);
    }

    // Hooks `Derived` may hide.
    void willResend(int, int) {}
    void willTimeOut() {}

protected:
    EmvDevice3_OldProtocl_Engine() = default;
    ~EmvDevice3_OldProtocl_Engine() = default;

    Derived& self() { return static_cast<Derived&>(*this); }
    static Record& record() { return Record::sharedInstance(); }
    static std::shared_ptr<CH3_GenericChannelController> channel() { return CH3_GenericChannelController::sharedController(); }
    static void updateControllerState(const std::string& callFrom, int newState) {
        EmvDevice3_MainController::sharedController()->updateControllerState(callFrom, newState);
    }
    void storeDelegate(std::weak_ptr<Delegate> delegate) {
        std::lock_guard lock(delegateMutex_);
        delegate_ = std::move(delegate);
    }
    // Stores the timer record of a wait and starts it on the timer thread.
    void armReplyTimer(double secondsToWait, int maxResendCount) {
        record().armTimer(secondsToWait, maxResendCount);
        channel()->addToThread(self(), CH3_GenericChannelController::kTimerThreadName, "Timer_StartTimerWithMaxResendCount");
    }
    void postAfterOnCurrentQueue(double seconds, std::string_view taskName) {
        auto queue = platform::Scheduler::current()->currentQueue();
        if (!queue) queue = channel()->sendAndDecodeThread();
        queue->postNamedAfter(platform::durationFromSeconds(seconds), self(), taskName);
    }
    // One block on the main queue that calls `call` when the delegate
    // answers `op`; `after` runs in the block whether or not it did. The
    // block reads what it hands over when it runs.
    void postToDelegate(typename Delegate::Operation op, std::function<void(Delegate&)> call,
                        std::function<void()> after = {}) const {
        platform::Scheduler::current()->mainQueue().post([this, op, call = std::move(call), after = std::move(after)] {
            if (auto d = delegate(); d && d->answers(op)) call(*d);
            if (after) after();
        });
    }

private:
    mutable std::mutex delegateMutex_;
    std::weak_ptr<Delegate> delegate_;
};

}  // namespace trovix
