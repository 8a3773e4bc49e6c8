/*
 * Forwards the main queue's drive calls to the virtual scheduler, which runs the tasks of all its
 * queues.
 */
#include "Platform/Dispatch/Fake/VirtualMainQueue.h"

#include "Platform/Dispatch/TaskList.h"
#include "Platform/Dispatch/Fake/VirtualScheduler.h"

namespace platform {

VirtualMainQueue::VirtualMainQueue(std::shared_ptr<TaskList> list, VirtualScheduler* scheduler)
    : MainQueue(std::move(list)), scheduler_(scheduler) {}

bool VirtualMainQueue::isCurrent() const {
    // A running task decides first: inside another queue's task the answer is false, even on the
    // driver thread.
    TaskList* running = TaskList::current();
    if (running) return running == list().get();
    return scheduler_ && scheduler_->onDriverThread();
}

std::size_t VirtualMainQueue::runOnce(Duration maxWait) {
    if (!scheduler_) return 0;
    if (const std::size_t ran = scheduler_->runUntilIdle()) return ran;
    // Nothing due now: wait (in virtual time) for the first task within
    // `maxWait` and run it with everything due at the same time.
    const auto next = scheduler_->nextDue();
    // With the clock at 0 and maxWait 10, a task due at 15 stays queued and the clock moves to 10;
    // one due at 4 runs with the clock at 4.
    if (!next || *next > saturatingAdd(scheduler_->now(), maxWait)) {
        scheduler_->runFor(maxWait);
        return 0;
    }
    return scheduler_->runUntil(*next);
}

void VirtualMainQueue::runFor(Duration duration) {
    if (scheduler_) scheduler_->runFor(duration);
}

bool VirtualMainQueue::runUntil(std::function<bool()> condition, Duration timeout) {
    return scheduler_ && scheduler_->runUntil(std::move(condition), timeout);
}

void VirtualMainQueue::run() {
    if (scheduler_) scheduler_->drive(TimePoint::max(), nullptr, nullptr, &stopRequested_);
    // Cleared after the drive, not before it, so that a stop requested before run() still ends it,
    // while the next run() starts fresh.
    stopRequested_ = false;
}

void VirtualMainQueue::stop() { stopRequested_ = true; }

}  // namespace platform
