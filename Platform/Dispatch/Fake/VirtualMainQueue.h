// The main queue of the virtual-time scheduler: its drive calls drive the
// whole simulated world (see VirtualScheduler). Outside of any task, the
// thread that made the scheduler counts as the main thread.
//
// Owned by VirtualScheduler; once that is gone, drive calls do nothing.
#pragma once

#include "Platform/Dispatch/MainQueue.h"

#include <atomic>

namespace platform {

class VirtualScheduler;

class VirtualMainQueue : public MainQueue {
public:
    VirtualMainQueue(std::shared_ptr<TaskList> list, VirtualScheduler* scheduler);

    bool isCurrent() const override;
    std::size_t runOnce(Duration maxWait) override;
    void runFor(Duration duration) override;
    bool runUntil(std::function<bool()> condition, Duration timeout) override;
    void run() override;
    void stop() override;

private:
    friend class VirtualScheduler;
    VirtualScheduler* scheduler_;  // cleared by the scheduler's destructor
    std::atomic<bool> stopRequested_{false};
};

}  // namespace platform
