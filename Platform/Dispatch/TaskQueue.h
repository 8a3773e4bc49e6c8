// A serial queue of work: every task posted here runs on this queue, one at a
// time, in order of due time and then of posting. The main queue, the serial
// queues and the threads with run loops all are TaskQueues, made by the
// current `Scheduler`; with the real scheduler each non-main queue has a
// thread of its own, with the virtual-time scheduler every queue runs on the
// test's thread on one simulated clock.
//
// Posting, cancelling and asking are safe from any thread. Whoever makes a
// queue owns it (shared); when the last owner lets go, the queue stops and its
// pending tasks are dropped (a task already running finishes).
//
// Named tasks: work posted to a queue by the name of one of the target's
// operations, as the reader channel posts work to its threads. The target
// class lists the names it accepts in its `NamedTaskTable`, and only those
// names are ever run; any other name is refused (false, and a report to the
// scheduler's error handler). Two ways to name the target:
//   - `T&`: the caller guarantees that the target outlives every task queued
//     for it (the process-wide controllers, which live until the process ends);
//   - `std::shared_ptr<T>` / `std::weak_ptr<T>`: the task holds the target
//     weakly and is dropped silently when the target is gone.
// Delayed tasks (named or not) can be cancelled; the named ones also by target
// (all of one target, or one name of one target), like cancelling a target's
// previous perform requests. Immediate tasks cannot be cancelled.
#pragma once

#include "Platform/Dispatch/NamedTaskTable.h"
#include "Platform/Dispatch/SchedulerTime.h"
#include "Platform/Dispatch/TaskHandle.h"
#include "Platform/Records/Value.h"

#include <memory>
#include <string>
#include <string_view>

namespace platform {

class TaskList;

class TaskQueue {
public:
    explicit TaskQueue(std::shared_ptr<TaskList> list);
    virtual ~TaskQueue();
    TaskQueue(const TaskQueue&) = delete;
    TaskQueue& operator=(const TaskQueue&) = delete;

    const std::string& name() const;

    // True when the calling code runs as a task of this queue (for the main
    // queue: on the thread that drives it). Classes assert their queue with it.
    virtual bool isCurrent() const;

    void post(Task task);
    // Runs `task` once, `delay` from now (zero: as soon as its turn comes).
    TaskHandle postAfter(Duration delay, Task task);
    // Runs `task` every `interval`, the first time `interval` from now, until
    // the handle cancels it. A run that comes late does not make up the runs it
    // missed. An interval of zero or less posts nothing (invalid handle).
    TaskHandle postRepeating(Duration interval, Task task);

    template <NamedTaskTarget T>
    bool postNamed(T& target, std::string_view taskName, Value data = {});
    template <NamedTaskTarget T>
    bool postNamed(const std::shared_ptr<T>& target, std::string_view taskName, Value data = {});
    template <NamedTaskTarget T>
    bool postNamed(const std::weak_ptr<T>& target, std::string_view taskName, Value data = {});

    template <NamedTaskTarget T>
    bool postNamedAfter(Duration delay, T& target, std::string_view taskName, Value data = {});
    template <NamedTaskTarget T>
    bool postNamedAfter(Duration delay, const std::shared_ptr<T>& target, std::string_view taskName,
                        Value data = {});
    template <NamedTaskTarget T>
    bool postNamedAfter(Duration delay, const std::weak_ptr<T>& target, std::string_view taskName,
                        Value data = {});

    // Cancels the delayed named tasks of `target` on this queue (pass `this`
    // or `ptr.get()`), all of them or those of one name. Answers how many.
    std::size_t cancelDelayedTasks(const void* target);
    std::size_t cancelDelayedTask(const void* target, std::string_view taskName);

    // Tasks waiting on this queue (immediate, delayed and timers).
    std::size_t pendingTaskCount() const;

protected:
    const std::shared_ptr<TaskList>& list() const { return list_; }

private:
    template <class T, class Holder>
    bool postNamedEntry(Duration delay, bool delayed, const void* targetId, Holder holder,
                        std::string_view taskName, Value data);
    void refuse(std::string_view taskName) const;
    void postTagged(Duration delay, bool delayed, const void* target, std::string_view tagName, Task task);

    std::shared_ptr<TaskList> list_;
};

// ---------------------------------------------------------------------------

template <class T, class Holder>
bool TaskQueue::postNamedEntry(Duration delay, bool delayed, const void* targetId, Holder holder,
                               std::string_view taskName, Value data) {
    const typename NamedTaskTable<T>::Entry* entry = T::namedTasks().find(taskName);
    if (!entry) {
        refuse(taskName);
        return false;
    }
    // `entry` points into the target class's static table, so the tag name
    // and the member stay valid for as long as the task waits.
    postTagged(delay, delayed, targetId, entry->name(),
               [holder = std::move(holder), entry, data = std::move(data)] {
                   if constexpr (std::is_pointer_v<Holder>) {
                       entry->invoke(*holder, data);
                   } else if (auto strong = holder.lock()) {
                       entry->invoke(*strong, data);
                   }
               });
    return true;
}

template <NamedTaskTarget T>
bool TaskQueue::postNamed(T& target, std::string_view taskName, Value data) {
    return postNamedEntry<T>(Duration::zero(), false, &target, &target, taskName, std::move(data));
}
template <NamedTaskTarget T>
bool TaskQueue::postNamed(const std::shared_ptr<T>& target, std::string_view taskName, Value data) {
    return postNamed(std::weak_ptr<T>(target), taskName, std::move(data));
}
template <NamedTaskTarget T>
bool TaskQueue::postNamed(const std::weak_ptr<T>& target, std::string_view taskName, Value data) {
    auto strong = target.lock();
    return postNamedEntry<T>(Duration::zero(), false, strong.get(), target, taskName, std::move(data));
}

template <NamedTaskTarget T>
bool TaskQueue::postNamedAfter(Duration delay, T& target, std::string_view taskName, Value data) {
    return postNamedEntry<T>(delay, true, &target, &target, taskName, std::move(data));
}
template <NamedTaskTarget T>
bool TaskQueue::postNamedAfter(Duration delay, const std::shared_ptr<T>& target, std::string_view taskName,
                               Value data) {
    return postNamedAfter(delay, std::weak_ptr<T>(target), taskName, std::move(data));
}
template <NamedTaskTarget T>
bool TaskQueue::postNamedAfter(Duration delay, const std::weak_ptr<T>& target, std::string_view taskName,
                               Value data) {
    auto strong = target.lock();
    return postNamedEntry<T>(delay, true, strong.get(), target, taskName, std::move(data));
}

}  // namespace platform
