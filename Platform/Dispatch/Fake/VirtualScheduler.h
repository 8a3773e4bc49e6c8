// The scheduler for tests: every queue it makes (the main queue, the serial
// queues, the threads with run loops) runs on one simulated clock, on the
// thread that made the scheduler, only while that thread drives it. Nothing
// sleeps: driving jumps the clock straight to the next due task.
//
// Deterministic: the earliest due task of all queues runs first; tasks due at
// the same time run in the order they were posted, across queues; a task that
// posts more work due within the drive's limit sees it run in the same drive.
// Exceptions thrown by tasks leave the drive call (the test sees them).
//
// The clock starts at zero and moves only when a drive call moves it. Posting
// and cancelling work from other threads is safe; driving is for the thread
// that made the scheduler (SchedulerUsageError otherwise). Drives nest: a task
// that waits (`waitUntil`, or a drive call of the main queue) drives the whole
// world from inside, as a run loop runs inside a handler.
//
// Install it with `VirtualScheduler::install()` before making the objects
// under test.
//
// Queues outlive the scheduler that made them where a process-wide object
// holds them (the reader stack's threads, made once per process). As the
// threads of a replaced real scheduler keep running, such queues are taken
// over by the next virtual scheduler made, so that the next test of the same
// process drives them on its clock; the tasks left in them are dropped with
// the old clock.
#pragma once

#include "Platform/Text/Date.h"
#include "Platform/Dispatch/Scheduler.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace platform {

class TaskList;
class VirtualMainQueue;

class VirtualScheduler : public Scheduler {
public:
    VirtualScheduler();
    ~VirtualScheduler() override;
    VirtualScheduler(const VirtualScheduler&) = delete;
    VirtualScheduler& operator=(const VirtualScheduler&) = delete;

    // Makes a virtual scheduler and installs it as `Scheduler::current()`
    // until the last copy of the pointer answered here goes.
    static std::shared_ptr<VirtualScheduler> install();

    TimePoint now() const override;
    MainQueue& mainQueue() override;
    std::shared_ptr<TaskQueue> makeSerialQueue(std::string name) override;
    std::shared_ptr<TaskQueue> makeRunLoopThread(std::string name) override;
    std::shared_ptr<TaskQueue> currentQueue() override;
    // Drives every queue until `condition` holds or `timeout` of virtual time
    // has passed.
    bool waitUntil(std::function<bool()> condition, Duration timeout) override;

    // Runs every task due now, and what those post for now; the clock stays.
    // Each of the drive calls answers how many tasks ran.
    std::size_t runUntilIdle();
    // Runs every task due within `duration`, moving the clock to each one's
    // due time, and leaves the clock at now + duration.
    std::size_t runFor(Duration duration);
    // The same up to `time` (a time already past only runs what is due).
    std::size_t runUntil(TimePoint time);
    // Runs tasks in due order until `condition` holds (checked first and after
    // every task) or `timeout` has passed (the clock then stands at the
    // timeout). Answers whether it held; the clock stays where it held.
    bool runUntil(std::function<bool()> condition, Duration timeout);

    // Virtual time since the scheduler was made.
    Duration elapsed() const;
    // Tasks waiting on all queues.
    std::size_t pendingTaskCount() const;

    // Makes `platform::Date::now()` read `start` plus the virtual time elapsed
    // from this call on, until the scheduler goes away.
    void setWallClockStart(Date start);

private:
    friend class VirtualMainQueue;

    std::shared_ptr<TaskList> makeList(std::string name);
    void setClock(TimePoint time);
    void checkDriver() const;
    std::optional<TimePoint> nextDue() const;
    bool onDriverThread() const { return std::this_thread::get_id() == driver_; }
    // Runs the earliest task of all queues, due at or before `limit`, again
    // and again; see the public drive calls.
    std::size_t drive(TimePoint limit, const std::function<bool()>* until, bool* held,
                      const std::atomic<bool>* stop);

    const std::thread::id driver_;
    const std::shared_ptr<std::atomic<Duration::rep>> clock_;  // shared with every list's clock
    // The clocks of the queues taken over from schedulers that have gone, kept
    // equal to clock_.
    std::vector<std::shared_ptr<std::atomic<Duration::rep>>> adoptedClocks_;
    const TaskList* mainList_ = nullptr;
    mutable std::mutex listsMutex_;
    std::vector<std::weak_ptr<TaskList>> lists_;
    std::shared_ptr<VirtualMainQueue> main_;
    bool ownsWallClock_ = false;
};

}  // namespace platform
