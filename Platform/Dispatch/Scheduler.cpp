#include "Platform/Dispatch/Scheduler.h"

#include "Platform/Dispatch/RealScheduler.h"

#include <mutex>

namespace platform {

namespace {
struct Slot {
    std::mutex mutex;
    std::shared_ptr<Scheduler> installed;
    std::shared_ptr<Scheduler> fallback;
    std::shared_ptr<const Scheduler::ErrorHandler> errorHandler;
};
// Never destroyed: worker threads of the real scheduler may still run a task
// while the process exits, and a task that asks for the current scheduler
// then must not find one that static destruction has taken down.
Slot& slot() {
    static Slot* s = new Slot;
    return *s;
}
}  // namespace

Scheduler::~Scheduler() = default;

std::shared_ptr<Scheduler> Scheduler::current() {
    Slot& s = slot();
    std::lock_guard lock(s.mutex);
    if (s.installed) return s.installed;
    if (!s.fallback) s.fallback = std::make_shared<RealScheduler>();
    return s.fallback;
}

void Scheduler::setCurrent(std::shared_ptr<Scheduler> scheduler) {
    std::shared_ptr<Scheduler> previous;  // released outside the lock: its queues may post on the way out
    Slot& s = slot();
    std::lock_guard lock(s.mutex);
    previous = std::exchange(s.installed, std::move(scheduler));
}

void Scheduler::setErrorHandler(ErrorHandler handler) {
    Slot& s = slot();
    std::lock_guard lock(s.mutex);
    s.errorHandler = handler ? std::make_shared<const ErrorHandler>(std::move(handler)) : nullptr;
}

void Scheduler::reportError(const SchedulerError& error) {
    std::shared_ptr<const ErrorHandler> handler;
    {
        Slot& s = slot();
        std::lock_guard lock(s.mutex);
        handler = s.errorHandler;
    }
    if (handler) (*handler)(error);
}

}  // namespace platform
