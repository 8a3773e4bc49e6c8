/*
 * Cancels and queries a task through shared state that refers to its list only weakly, so a handle
 * never keeps the list alive.
 */
#include "Platform/Dispatch/TaskHandle.h"

#include "Platform/Dispatch/TaskList.h"

namespace platform {

void TaskHandle::cancel() {
    if (!state_) return;
    // Only the first cancel goes on to search the list.
    if (state_->cancelled.exchange(true)) return;
    if (auto list = state_->list.lock()) list->remove(state_.get());
}

bool TaskHandle::isPending() const {
    if (!state_ || state_->cancelled || state_->finished) return false;
    auto list = state_->list.lock();
    return list && !list->isClosed();
}

}  // namespace platform
