#include "Platform/Dispatch/RealTaskQueue.h"

#include "Platform/Dispatch/RealScheduler.h"
#include "Platform/Dispatch/TaskList.h"

#include <pthread.h>

namespace platform {

RealTaskQueue::RealTaskQueue(std::shared_ptr<TaskList> list) : TaskQueue(std::move(list)) {}

std::shared_ptr<RealTaskQueue> RealTaskQueue::start(std::string name) {
    auto list = std::make_shared<TaskList>(std::move(name), TaskList::Clock{}, true);
    std::shared_ptr<RealTaskQueue> queue(new RealTaskQueue(list));
    list->setOwner(queue);
    // The thread holds the list, not the queue, so that it can outlive a
    // queue released from one of its own tasks.
    queue->thread_ = std::thread([list] {
        const std::string threadName = list->name().substr(0, 15);
        pthread_setname_np(pthread_self(), threadName.c_str());
        TaskList::CurrentScope scope(list.get());
        list->runLoop(std::nullopt, nullptr, nullptr, RealScheduler::kPollInterval);
    });
    return queue;
}

RealTaskQueue::~RealTaskQueue() {
    list()->close();
    if (!thread_.joinable()) return;
    if (thread_.get_id() == std::this_thread::get_id())
        thread_.detach();
    else
        thread_.join();
}

}  // namespace platform
