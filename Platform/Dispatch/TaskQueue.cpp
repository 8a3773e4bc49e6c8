/*
 * Hands posting, cancelling and counting on to the shared TaskList, which holds the tasks; what is
 * decided here is the argument checks, single or repeating runs, and immediate or delayed posting.
 */
#include "Platform/Dispatch/TaskQueue.h"

#include "Platform/Dispatch/Scheduler.h"
#include "Platform/Dispatch/TaskList.h"

namespace platform {

TaskQueue::TaskQueue(std::shared_ptr<TaskList> list) : list_(std::move(list)) {}

TaskQueue::~TaskQueue() = default;

const std::string& TaskQueue::name() const { return list_->name(); }

bool TaskQueue::isCurrent() const { return TaskList::current() == list_.get(); }

void TaskQueue::post(Task task) { list_->post(std::move(task)); }

TaskHandle TaskQueue::postAfter(Duration delay, Task task) {
    return list_->schedule(delay, Duration::zero(), std::move(task));
}

TaskHandle TaskQueue::postRepeating(Duration interval, Task task) {
    // A zero second argument to schedule() is how postAfter asks for a single run, so a zero
    // interval must not get that far.
    if (interval <= Duration::zero()) return TaskHandle();
    return list_->schedule(interval, interval, std::move(task));
}

std::size_t TaskQueue::cancelDelayedTasks(const void* target) {
    // A delayed named task posted through an expired weak pointer is tagged with a null target, so
    // null identifies no one object to cancel for.
    if (!target) return 0;
    return list_->cancelDelayed(target, std::nullopt);
}

std::size_t TaskQueue::cancelDelayedTask(const void* target, std::string_view taskName) {
    if (!target) return 0;
    return list_->cancelDelayed(target, taskName);
}

std::size_t TaskQueue::pendingTaskCount() const { return list_->size(); }

void TaskQueue::refuse(std::string_view taskName) const {
    Scheduler::reportError(SchedulerError{SchedulerError::Code::UnknownTaskName, name(), std::string(taskName)});
}

void TaskQueue::postTagged(Duration delay, bool delayed, const void* target, std::string_view tagName, Task task) {
    // Only the delayed branch passes on the target and tag that cancelling matches.
    if (delayed)
        list_->schedule(delay, Duration::zero(), std::move(task), target, tagName);
    else
        list_->post(std::move(task));
}

}  // namespace platform
