// The tasks of one queue, in the order they are to run, and the loop that runs
// them. Every queue of both scheduler backends keeps its work here; the real
// backend runs a list on its own thread with `runLoop`, the virtual-time
// backend picks the earliest task of all its lists and runs it with
// `runFront`.
//
// Order: by due time, then by posting order. Posting order is one counter for
// the whole process, so tasks of different queues due at the same time run in
// the order they were posted. An immediate task is due when it is posted.
//
// Owned by its queue (shared with the thread that runs it and, weakly, with
// task handles). Thread-safe; no lock is held while a task runs, so a task may
// post to, cancel on or wait on its own list.
//
// Internal to the scheduler: other code uses `TaskQueue`.
#pragma once

#include "Platform/Dispatch/SchedulerTime.h"
#include "Platform/Dispatch/TaskHandle.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class TaskQueue;

class TaskList : public std::enable_shared_from_this<TaskList> {
public:
    using Clock = std::function<TimePoint()>;

    struct Key {
        TimePoint due;
        std::uint64_t seq;
        auto operator<=>(const Key&) const = default;
    };

    // `clock` empty: the steady clock. `reportTaskErrors`: a task that throws
    // is reported to the scheduler's error handler and the loop goes on (the
    // worker threads); otherwise the exception leaves the drive call.
    TaskList(std::string name, Clock clock, bool reportTaskErrors);

    const std::string& name() const { return name_; }
    TimePoint now() const { return clock_ ? clock_() : std::chrono::steady_clock::now(); }

    // An immediate task, not cancellable.
    void post(Task task);
    // A delayed task (delay zero allowed) or, with `interval` above zero, a
    // repeating timer whose first run is `delay` from now. `target` and
    // `tagName` mark it for `cancelDelayed`; `tagName` must outlive the task
    // (the names come from a process-wide table).
    TaskHandle schedule(Duration delay, Duration interval, Task task, const void* target = nullptr,
                        std::string_view tagName = {});
    // Cancels the delayed tasks marked with `target` (and `tagName`, when
    // given). Answers how many were cancelled.
    std::size_t cancelDelayed(const void* target, std::optional<std::string_view> tagName);
    void remove(const TaskHandle::State* state);

    // Drops every task and makes every loop on this list return. Posts after
    // this are dropped.
    void close();
    bool isClosed() const;
    // Drops every task; the list stays open.
    void clear();
    std::size_t size() const;

    // Virtual-time driving.
    std::optional<Key> frontKey() const;
    // Runs the earliest task, whatever its due time; false when there is none.
    bool runFront();

    // Real-time driving, on the thread that owns the list. Runs tasks as they
    // come due until `until` holds (checked before the first task and after
    // every task, and at least every `poll` while waiting), `deadline` passes,
    // `stop` is set (set it, then `wake`), or the list is closed. Answers
    // whether `until` held. Nests: a task may run the loop of its own list.
    bool runLoop(std::optional<TimePoint> deadline, const std::function<bool()>* until,
                 const std::atomic<bool>* stop, Duration poll);
    // One pass: runs the tasks that are due when it starts (not those they
    // post); when there are none, waits up to `maxWait` for one. Answers how
    // many ran.
    std::size_t runOnce(Duration maxWait);
    void wake();

    void setOwner(std::weak_ptr<TaskQueue> owner) { owner_ = std::move(owner); }
    std::shared_ptr<TaskQueue> owner() const { return owner_.lock(); }

    // The list whose task runs on this thread right now (a real worker
    // thread's list for the whole life of that thread), or null.
    static TaskList* current();
    class CurrentScope {
    public:
        explicit CurrentScope(TaskList* list);
        ~CurrentScope();
        CurrentScope(const CurrentScope&) = delete;
        CurrentScope& operator=(const CurrentScope&) = delete;

    private:
        TaskList* previous_;
    };

    // The next number of the process-wide posting order.
    static std::uint64_t nextSeq();
    static std::uint64_t peekSeq();

private:
    struct Entry {
        Task task;
        std::shared_ptr<TaskHandle::State> state;  // null for immediate tasks
        const void* target = nullptr;
        std::string_view tagName;
        Duration interval{};
    };
    using Map = std::map<Key, Entry>;

    // Answers whether the task went first (a waiting loop must then be woken).
    bool insertLocked(Key key, Entry entry);
    void runEntry(const Key& key, Entry& entry);
    void requeue(const Key& key, Entry& entry);
    // Waits, with `lock` on `mutex_`, until something is posted or woken, or
    // until `wakeAt` (TimePoint::max(): no time limit).
    void waitForChangeLocked(std::unique_lock<std::mutex>& lock, TimePoint wakeAt);

    const std::string name_;
    const Clock clock_;
    const bool reportTaskErrors_;
    std::weak_ptr<TaskQueue> owner_;

    mutable std::mutex mutex_;
    std::condition_variable cv_;
    Map tasks_;
    std::uint64_t generation_ = 0;  // bumped by every post and wake
    bool closed_ = false;
};

}  // namespace platform
