// A queue of the real scheduler with a thread of its own that runs its tasks
// forever: the serial queues and the threads with run loops. The thread is
// named after the queue (first 15 bytes). A task that throws is reported to
// the scheduler's error handler and the thread goes on.
//
// Made by RealScheduler; owned by whoever asked for it. The last owner's
// release closes the queue (pending tasks are dropped) and joins the thread;
// when that release happens on the queue's own thread, the thread finishes
// its task and ends by itself.
#pragma once

#include "Platform/Dispatch/TaskQueue.h"

#include <memory>
#include <string>
#include <thread>

namespace platform {

class RealTaskQueue : public TaskQueue {
public:
    static std::shared_ptr<RealTaskQueue> start(std::string name);
    ~RealTaskQueue() override;

private:
    explicit RealTaskQueue(std::shared_ptr<TaskList> list);
    std::thread thread_;
};

}  // namespace platform
