// The one source of queues, threads and time for the whole kit. Every delay,
// timeout, timer and poll reads time from here, so that tests can swap the
// real backend (`RealScheduler`: real threads, the steady clock) for the
// virtual-time one (`VirtualScheduler`: every queue on one simulated clock).
//
// The current scheduler is process-wide (Platform is a shared library, so it
// exists once however many of our libraries a host app links). Until one is
// installed, `current()` makes a RealScheduler on first use. Tests install a
// VirtualScheduler before they build the objects under test; objects take the
// scheduler (or their queues) when they are made.
//
// Run-once: `std::call_once` or a function-local static (see RunOnce.h).
//
// Any thread may call `current()`, `setCurrent()` and the error handler.
#pragma once

#include "Platform/Dispatch/MainQueue.h"
#include "Platform/Dispatch/SchedulerError.h"
#include "Platform/Dispatch/SchedulerTime.h"
#include "Platform/Dispatch/TaskQueue.h"

#include <functional>
#include <memory>
#include <string>

namespace platform {

class Scheduler {
public:
    virtual ~Scheduler();

    virtual TimePoint now() const = 0;

    virtual MainQueue& mainQueue() = 0;
    // A serial queue of its own (real backend: one thread). The name is for
    // errors and thread names; two queues may share a name.
    virtual std::shared_ptr<TaskQueue> makeSerialQueue(std::string name) = 0;
    // A thread with a run loop, running its queue forever (until its last
    // owner lets go). The worker threads of the reader channel are these.
    virtual std::shared_ptr<TaskQueue> makeRunLoopThread(std::string name) = 0;

    // The queue whose task is running on the calling thread (the main queue on
    // the main thread); null on a thread of no queue.
    virtual std::shared_ptr<TaskQueue> currentQueue() = 0;

    // Waits until `condition` holds or `timeout` passes, without blocking the
    // queue the caller runs on: that queue's own tasks keep running meanwhile
    // (nested, as a run loop runs inside a handler), so work that the awaited
    // queue posts back arrives. The condition is checked first, after every
    // task and, with the real backend, at least every couple of milliseconds
    // (post an empty task to the waiting queue to wake it sooner). With the
    // virtual backend it drives every queue in virtual time. Answers whether
    // the condition held.
    virtual bool waitUntil(std::function<bool()> condition, Duration timeout) = 0;

    // The process-wide scheduler.
    static std::shared_ptr<Scheduler> current();
    // Installs `scheduler` as the current one; null goes back to the default
    // real scheduler.
    static void setCurrent(std::shared_ptr<Scheduler> scheduler);

    // Where the scheduler's reports go (refused named tasks, tasks that threw
    // on a worker thread). Empty: dropped. The handler may run on any thread
    // and must not post to a queue synchronously waiting on it.
    using ErrorHandler = std::function<void(const SchedulerError&)>;
    static void setErrorHandler(ErrorHandler handler);
    static void reportError(const SchedulerError& error);
};

}  // namespace platform
