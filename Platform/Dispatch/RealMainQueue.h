// The main queue of the real scheduler: a run loop on the steady clock that
// the host app drives from the thread of its choice (see MainQueue). Tasks
// that throw leave the drive call to the host app.
//
// Owned by RealScheduler.
#pragma once

#include "Platform/Dispatch/MainQueue.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

namespace platform {

class RealMainQueue : public MainQueue {
public:
    static std::shared_ptr<RealMainQueue> make();

    bool isCurrent() const override;
    std::size_t runOnce(Duration maxWait) override;
    void runFor(Duration duration) override;
    bool runUntil(std::function<bool()> condition, Duration timeout) override;
    void run() override;
    void stop() override;

private:
    explicit RealMainQueue(std::shared_ptr<TaskList> list);
    class Drive;

    std::atomic<std::thread::id> owner_;
    std::mutex driveMutex_;
    std::thread::id driver_;  // guarded by driveMutex_
    int depth_ = 0;           // guarded by driveMutex_
    std::atomic<bool> stopRequested_{false};
};

}  // namespace platform
