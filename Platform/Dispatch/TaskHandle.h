// The caller's hold on one delayed task or repeating timer: it can cancel it
// and ask whether it is still to come. Copies share the same task. Any thread;
// cancelling is safe from inside the task itself (a repeating timer then
// stops after this run) and after the task ran (nothing happens).
//
// Dropping a handle does not cancel its task.
#pragma once

#include <atomic>
#include <memory>

namespace platform {

class TaskList;

class TaskHandle {
public:
    TaskHandle() = default;

    // Cancels the task: a one-shot task that has not started never runs, a
    // repeating timer fires no more. The queue lets go of the task at once.
    void cancel();

    // True while the task is still to run (a repeating timer until it is
    // cancelled or its queue goes away).
    bool isPending() const;

    // False for a default-made handle.
    bool valid() const { return state_ != nullptr; }

private:
    friend class TaskList;
    struct State {
        std::atomic<bool> cancelled{false};
        std::atomic<bool> finished{false};
        std::weak_ptr<TaskList> list;
    };
    explicit TaskHandle(std::shared_ptr<State> state) : state_(std::move(state)) {}

    std::shared_ptr<State> state_;
};

}  // namespace platform
