/*
 * Supplies real queues and steady-clock time, and waits in the way that suits the calling thread.
 * A thread already running a list keeps running that list nested, the main thread between drives
 * starts a drive of the main queue, and any other thread polls.
 */
#include "Platform/Dispatch/RealScheduler.h"

#include "Platform/Dispatch/RealMainQueue.h"
#include "Platform/Dispatch/RealTaskQueue.h"
#include "Platform/Dispatch/TaskList.h"

#include <thread>

namespace platform {

RealScheduler::RealScheduler() : main_(RealMainQueue::make()) {}

RealScheduler::~RealScheduler() = default;

TimePoint RealScheduler::now() const { return std::chrono::steady_clock::now(); }

MainQueue& RealScheduler::mainQueue() { return *main_; }

std::shared_ptr<TaskQueue> RealScheduler::makeSerialQueue(std::string name) {
    return RealTaskQueue::start(std::move(name));
}

std::shared_ptr<TaskQueue> RealScheduler::makeRunLoopThread(std::string name) {
    return RealTaskQueue::start(std::move(name));
}

std::shared_ptr<TaskQueue> RealScheduler::currentQueue() {
    // The running list is asked first, because the main queue's check only knows which thread
    // drove it last or created it.
    if (TaskList* running = TaskList::current()) return running->owner();
    if (main_->isCurrent()) return main_;
    return nullptr;
}

bool RealScheduler::waitUntil(std::function<bool()> condition, Duration timeout) {
    if (!condition) condition = [] { return false; };
    const TimePoint deadline = saturatingAdd(now(), timeout);
    // On a queue's thread: run that queue nested while waiting.
    if (TaskList* running = TaskList::current())
        return running->runLoop(deadline, &condition, nullptr, kPollInterval);
    // Reached on the main thread outside any drive, so runUntil() has to set one up.
    if (main_->isCurrent()) return main_->runUntil(std::move(condition), timeout);
    // A thread of no queue has nothing to run: it only polls.
    for (;;) {
        if (condition()) return true;
        const TimePoint n = now();
        if (n >= deadline) return false;
        // The last sleep is cut to the time left: with 0.5 ms to go it asks for 0.5 ms, not the
        // full poll interval.
        std::this_thread::sleep_for(std::min<Duration>(kPollInterval, deadline - n));
    }
}

}  // namespace platform
