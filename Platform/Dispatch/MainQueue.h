// The main queue: the run loop of the host app's main thread. The host app
// drives it, from its own loop (`runOnce` each turn, or `runFor`), or hands it
// to a thread of its choice that calls `run()` until `stop()`. Main-thread
// timers (`postRepeating`) and everything the SDK delivers "on the main
// thread" run here, on whichever thread drives it.
//
// With the real scheduler the thread that drives the main queue is the main
// thread (until the first drive, the thread that made the scheduler);
// `isCurrent()` answers whether the caller is on it. Only one thread drives
// at a time, and never a thread that runs another queue (SchedulerUsageError):
// the main queue must not wait on a worker that may be waiting on it.
//
// With the virtual-time scheduler every drive call here drives the whole
// simulated world (all queues) on the calling thread, in virtual time.
//
// Owned by its scheduler.
#pragma once

#include "Platform/Dispatch/TaskQueue.h"

#include <functional>

namespace platform {

class MainQueue : public TaskQueue {
public:
    using TaskQueue::TaskQueue;
    ~MainQueue() override;

    // One turn: runs the tasks that are due now (not those they post); when
    // none is due, waits up to `maxWait` for one. Answers how many ran.
    virtual std::size_t runOnce(Duration maxWait = Duration::zero()) = 0;
    // Runs tasks as they come due for `duration`.
    virtual void runFor(Duration duration) = 0;
    // Runs tasks until `condition` holds (checked first and after every task)
    // or `timeout` passes. Answers whether it held. This is how code on the
    // main thread waits for another queue: the main queue keeps running
    // meanwhile, so work posted back to it is not blocked.
    virtual bool runUntil(std::function<bool()> condition, Duration timeout) = 0;
    // Runs until `stop()` (a stop requested before `run()` starts ends it at
    // once). With the virtual scheduler it also returns when no task is left.
    virtual void run() = 0;
    // Any thread.
    virtual void stop() = 0;
};

}  // namespace platform
