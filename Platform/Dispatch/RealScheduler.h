// The production scheduler: real threads and the steady clock. Each serial
// queue and each thread with a run loop gets a thread of its own; the main
// queue runs on whichever thread the host app drives it from.
//
// Usually reached through `Scheduler::current()`, which makes one on first
// use. Thread-safe.
#pragma once

#include "Platform/Dispatch/Scheduler.h"

#include <memory>

namespace platform {

class RealMainQueue;

class RealScheduler : public Scheduler {
public:
    // How often a wait re-checks its condition when nothing wakes it.
    static constexpr Duration kPollInterval = std::chrono::milliseconds(2);

    RealScheduler();
    ~RealScheduler() override;

    TimePoint now() const override;
    MainQueue& mainQueue() override;
    std::shared_ptr<TaskQueue> makeSerialQueue(std::string name) override;
    std::shared_ptr<TaskQueue> makeRunLoopThread(std::string name) override;
    std::shared_ptr<TaskQueue> currentQueue() override;
    bool waitUntil(std::function<bool()> condition, Duration timeout) override;

private:
    std::shared_ptr<RealMainQueue> main_;
};

}  // namespace platform
