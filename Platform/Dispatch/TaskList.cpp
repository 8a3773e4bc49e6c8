/*
 * Keeps a queue's tasks in a map sorted by due time and sequence number, and runs them from the
 * front. Posting inserts under the mutex and wakes a waiting loop if the new task comes first. A
 * loop extracts the first node, releases the mutex, runs the task and, for a repeating timer,
 * inserts it again under a new key. Dropped tasks are moved to a local map that outlives the lock,
 * so their destructors can call back into the list. Waiting loops watch a generation counter,
 * which tells a real change from a spurious wakeup.
 */
#include "Platform/Dispatch/TaskList.h"

#include "Platform/Dispatch/Scheduler.h"

#include <exception>

namespace platform {

namespace {
std::atomic<std::uint64_t> g_seq{1};
thread_local TaskList* t_current = nullptr;
}  // namespace

std::uint64_t TaskList::nextSeq() { return g_seq.fetch_add(1, std::memory_order_relaxed); }
std::uint64_t TaskList::peekSeq() { return g_seq.load(std::memory_order_relaxed); }

TaskList* TaskList::current() { return t_current; }

// Remembers the previous list so that nested scopes on one thread unwind in order.
TaskList::CurrentScope::CurrentScope(TaskList* list) : previous_(t_current) { t_current = list; }
TaskList::CurrentScope::~CurrentScope() { t_current = previous_; }

TaskList::TaskList(std::string name, Clock clock, bool reportTaskErrors)
    : name_(std::move(name)), clock_(std::move(clock)), reportTaskErrors_(reportTaskErrors) {}

// The caller holds mutex_. Sequence numbers are unique, so the key cannot already be in the map
// and emplace() does insert.
bool TaskList::insertLocked(Key key, Entry entry) {
    const auto placed = tasks_.emplace(key, std::move(entry)).first;
    ++generation_;
    // A waiting loop wakes by then for the task that was first before this
    // one; it needs waking only when this one comes first.
    return placed == tasks_.begin();
}

void TaskList::post(Task task) {
    if (!task) return;
    bool first = false;
    {
        std::lock_guard lock(mutex_);
        if (closed_) return;
        // The clock is read under the lock so that immediate tasks keep the
        // order in which they entered the list, whichever thread posted them.
        first = insertLocked(Key{now(), nextSeq()}, Entry{std::move(task), nullptr, nullptr, {}, {}});
        // Woken under the lock: once it is let go, the woken loop may run the
        // task that drops the last owner of this list.
        if (first) cv_.notify_one();
    }
}

TaskHandle TaskList::schedule(Duration delay, Duration interval, Task task, const void* target,
                              std::string_view tagName) {
    auto state = std::make_shared<TaskHandle::State>();
    state->list = weak_from_this();
    if (!task) {
        // An empty task is never queued; its handle is valid but not pending.
        state->finished = true;
        return TaskHandle(state);
    }
    bool first = false;
    {
        std::lock_guard lock(mutex_);
        if (closed_) {
            state->cancelled = true;
            return TaskHandle(state);
        }
        // Clock and sequence number are both read under the lock, so equal delays on one list keep
        // their posting order.
        const Key key{saturatingAdd(now(), delay), nextSeq()};
        first = insertLocked(
            key, Entry{std::move(task), state, target, tagName, interval > Duration::zero() ? interval : Duration{}});
        if (first) cv_.notify_one();
    }
    return TaskHandle(state);
}

std::size_t TaskList::cancelDelayed(const void* target, std::optional<std::string_view> tagName) {
    Map dropped;  // destroyed after the lock is released: captures may post or cancel
    std::size_t count = 0;
    {
        std::lock_guard lock(mutex_);
        for (auto it = tasks_.begin(); it != tasks_.end();) {
            const Entry& e = it->second;
            // Immediate tasks have no state, so the first test keeps them from matching a null
            // target.
            if (e.state && e.target == target && (!tagName || e.tagName == *tagName)) {
                e.state->cancelled = true;
                // The iterator moves on before extract() takes its node out, which would otherwise
                // invalidate it.
                dropped.insert(tasks_.extract(it++));
                ++count;
            } else {
                ++it;
            }
        }
    }
    return count;
}

// Finds the task by the identity of its state, in a linear search. A task that is running has
// already left the map, so nothing is found and its cancelled flag alone stops a repeat.
void TaskList::remove(const TaskHandle::State* state) {
    Map dropped;
    std::lock_guard lock(mutex_);
    for (auto it = tasks_.begin(); it != tasks_.end(); ++it) {
        if (it->second.state.get() == state) {
            dropped.insert(tasks_.extract(it));
            return;
        }
    }
}

// Entries are not marked cancelled here; their handles stop answering pending because they also
// ask whether the list is closed.
void TaskList::close() {
    Map dropped;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        dropped.swap(tasks_);
        ++generation_;
        cv_.notify_all();
    }
}

void TaskList::clear() {
    Map dropped;  // destroyed outside the lock: a task's captures may post on the way out
    std::lock_guard lock(mutex_);
    for (auto& [key, entry] : tasks_)
        if (entry.state) entry.state->cancelled = true;  // their handles no longer answer pending
    dropped.swap(tasks_);
    ++generation_;
}

bool TaskList::isClosed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

std::size_t TaskList::size() const {
    std::lock_guard lock(mutex_);
    return tasks_.size();
}

void TaskList::wake() {
    std::lock_guard lock(mutex_);
    // Without this bump the waiting loop's predicate would stay false and it would go back to
    // sleep.
    ++generation_;
    cv_.notify_all();
}

std::optional<TaskList::Key> TaskList::frontKey() const {
    std::lock_guard lock(mutex_);
    if (tasks_.empty()) return std::nullopt;
    return tasks_.begin()->first;
}

bool TaskList::runFront() {
    std::unique_lock lock(mutex_);
    if (tasks_.empty()) return false;
    auto node = tasks_.extract(tasks_.begin());
    lock.unlock();
    runEntry(node.key(), node.mapped());
    return true;
}

// Ends a one-shot task or puts a repeating timer back. It runs after the task, so a timer never
// overlaps itself and a cancel made inside the task is seen here.
void TaskList::requeue(const Key& key, Entry& entry) {
    if (entry.interval <= Duration::zero() || !entry.state) {
        if (entry.state) entry.state->finished = true;
        return;
    }
    bool first = false;
    {
        std::lock_guard lock(mutex_);
        if (closed_ || entry.state->cancelled) return;
        // The next run keeps the timer's rhythm; runs missed while the thread
        // was busy are skipped rather than run back to back.
        TimePoint due = saturatingAdd(key.due, entry.interval);
        const TimePoint n = now();
        if (due <= n) {
            // With a run due at 100 ms, an interval of 10 ms and the time now 135 ms, due starts
            // at 110, behind is 25 / 10 + 1 = 3, and the next run is at 140 ms.
            const auto behind = (n - due) / entry.interval + 1;
            due = saturatingAdd(due, entry.interval * behind);
        }
        first = insertLocked(Key{due, nextSeq()}, std::move(entry));
        if (first) cv_.notify_one();
    }
}

void TaskList::runEntry(const Key& key, Entry& entry) {
    // Catches a cancel that arrived after the node left the map but before the task started.
    if (entry.state && entry.state->cancelled) return;
    try {
        entry.task();
    } catch (const std::exception& e) {
        if (!reportTaskErrors_) {
            // Requeued before the exception leaves, so a repeating timer survives a throwing run.
            requeue(key, entry);
            throw;
        }
        Scheduler::reportError(SchedulerError{SchedulerError::Code::TaskThrew, name_, e.what()});
    } catch (...) {
        if (!reportTaskErrors_) {
            requeue(key, entry);
            throw;
        }
        Scheduler::reportError(SchedulerError{SchedulerError::Code::TaskThrew, name_, "unknown exception"});
    }
    requeue(key, entry);
}

void TaskList::waitForChangeLocked(std::unique_lock<std::mutex>& lock, TimePoint wakeAt) {
    // The caller has held the lock since it last looked at the map, so no post can slip in between
    // that look and this reading.
    const std::uint64_t seen = generation_;
    auto changed = [&] { return generation_ != seen; };
    if (wakeAt == TimePoint::max())
        cv_.wait(lock, changed);
    else
        cv_.wait_until(lock, wakeAt, changed);
}

bool TaskList::runLoop(std::optional<TimePoint> deadline, const std::function<bool()>* until,
                       const std::atomic<bool>* stop, Duration poll) {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (until) {
            // The condition is the caller's code and may post to this list, which would deadlock
            // with the lock held.
            lock.unlock();
            const bool holds = (*until)();
            lock.lock();
            if (holds) return true;
        }
        if (closed_ || (stop && stop->load())) return false;
        const TimePoint n = now();
        if (!tasks_.empty() && tasks_.begin()->first.due <= n) {
            auto node = tasks_.extract(tasks_.begin());
            lock.unlock();
            runEntry(node.key(), node.mapped());
            node = {};  // the task's captures go before the lock is taken again
            lock.lock();
            continue;
        }
        // Tested only when no task is due, so a wait with zero timeout still runs the tasks
        // already due.
        if (deadline && n >= *deadline) return false;

        TimePoint wakeAt = deadline.value_or(TimePoint::max());
        if (!tasks_.empty()) wakeAt = std::min(wakeAt, tasks_.begin()->first.due);
        // The condition may come true without a post or wake, so the sleep is capped at one poll
        // interval.
        if (until) wakeAt = std::min(wakeAt, saturatingAdd(n, poll));
        waitForChangeLocked(lock, wakeAt);
    }
}

std::size_t TaskList::runOnce(Duration maxWait) {
    std::unique_lock lock(mutex_);
    const TimePoint deadline = saturatingAdd(now(), maxWait);
    std::size_t ran = 0;
    for (;;) {
        const TimePoint n = now();
        // Bounds the pass. If the next sequence number is 7, a task due exactly at n with number 6
        // runs, while one posted during the pass gets 7 or higher and is due no earlier than n, so
        // it waits for another call.
        const Key limit{n, peekSeq()};
        while (!closed_ && !tasks_.empty() && tasks_.begin()->first < limit) {
            auto node = tasks_.extract(tasks_.begin());
            lock.unlock();
            runEntry(node.key(), node.mapped());
            node = {};
            lock.lock();
            ++ran;
        }
        // Returns after one pass that ran something; otherwise the loop sleeps and takes a fresh
        // limit, so that a task arriving meanwhile falls inside it.
        if (ran > 0 || closed_ || n >= deadline) return ran;
        TimePoint wakeAt = deadline;
        if (!tasks_.empty()) wakeAt = std::min(wakeAt, tasks_.begin()->first.due);
        waitForChangeLocked(lock, wakeAt);
    }
}

}  // namespace platform
